#!/usr/bin/env bash
# ramelo-designer: packages, palette and bitmap, a form shown and edited, and the refusals.
#   designer.sh DESIGNER PACKAGE ORPHAN-PACKAGE NOT-A-PACKAGE
set -uo pipefail
designer=$1 package=$2 orphan=$3 plain=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# expect STATUS PATTERN -- ARGS...: the designer exits with STATUS and prints PATTERN.
expect() {
  local status=$1 pattern=$2; shift 3
  local out rc
  out=$("$designer" "$@" 2>&1); rc=$?
  [ "$rc" = "$status" ] || fail "exit $rc, not $status: $*"$'\n'"$out"
  grep -qF -- "$pattern" <<<"$out" || fail "no '$pattern' from: $*"$'\n'"$out"
}

expect 0 'Package Pkgramelo: RameloView v1.53' -- --package "$package"
expect 0 'requires: VCL35, VCLDB35' -- --package "$package"
expect 0 'Palette page "Zelko Org.": TRameloView' -- --package "$package"
expect 0 'version: 1.0.0.0 (product 1.0.0.0)' -- --package "$package"
"$designer" --package "$package" | grep -qxF 'Palette page "Zelko Org.": TRameloView' ||
  fail "the palette holds TRameloView alone, with its bitmap"
expect 0 $'\e[38;2;128;128;0m' -- --package "$package" --bitmap TRameloView --bitmap-out "$work/tv.bmp"
[ "$(head -c 2 "$work/tv.bmp")" = BM ] && [ "$(stat -c %s "$work/tv.bmp")" = 406 ] || fail "bitmap file"

expect 1 'is not a package' -- --package "$plain"
echo 'not a library' >"$work/text.so"
expect 1 'Cannot load package' -- --package "$work/text.so"
expect 1 'requires package VCLX99, which is not loaded' -- --package "$orphan"
expect 2 'usage:' -- --frobnicate

cat >"$work/form.txt" <<'FORM'
object SalesForm: TForm
  Caption = 'Sales'#33
  object Orders: TDataSource
    Enabled = True
  end
  object Tree: TRameloView
    LastDataSource = Orders
    RootText = 'All orders'
    OnFireAction = TreeBusy
  end
end
FORM
cp "$work/form.txt" "$work/before.txt"
expect 0 'Tree: TRameloView' -- --package "$package" --form "$work/form.txt"
expect 0 "  RootText = 'All orders'" -- --package "$package" --form "$work/form.txt"
expect 0 '  SelectStrategy = tssOneSelect  (not in the file)' -- --package "$package" --form "$work/form.txt"
expect 0 '' -- --package "$package" --form "$work/form.txt" --set "Tree.RootText='Kunden – Aufträge'"
diff "$work/before.txt" "$work/form.txt" >"$work/diff"
[ "$(grep -c '^[<>]' "$work/diff")" = 2 ] && grep -qF ">     RootText = 'Kunden – Aufträge'" "$work/diff" ||
  fail "only RootText changes:"$'\n'"$(cat "$work/diff")"
expect 0 '' -- --package "$package" --form "$work/form.txt" --set "Tree.SelectStrategy=tssMultiSelect" --output "$work/new.txt"
grep -qxF '    SelectStrategy = tssMultiSelect' "$work/new.txt" &&
  [ "$(sed -n 9p "$work/new.txt")" = '    SelectStrategy = tssMultiSelect' ] || fail "a new property takes its declared place"$'\n'"$(cat "$work/new.txt")"
cp "$work/form.txt" "$work/kept.txt"
expect 1 'Invalid value for RootText' -- --package "$package" --form "$work/form.txt" --set "Tree.RootText=5"
expect 1 'Component Nowhere not found' -- --package "$package" --form "$work/form.txt" --set "Tree.LastDataSource=Nowhere"
cmp -s "$work/kept.txt" "$work/form.txt" || fail "a refused change leaves the file alone"
expect 1 'Class TRameloView not found' -- --form "$work/form.txt"

[ "$failures" = 0 ] && echo "designer: all passed"
exit $((failures > 0))
