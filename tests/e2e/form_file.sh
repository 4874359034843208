#!/usr/bin/env bash
# The demo built from its shipped form file: it browses the sample as the default start does, a
# form file that cannot be read is refused before the terminal is taken over, and the shipped
# file is what --write-form writes.
source "$(dirname "$0")/lib.sh"
FORM=${2:?the shipped form file}

start_demo --form "$FORM" --db "$WORK/sample.db"
wait_for "All customers" tree
wait_for "strategy: multi select"
keys Right
wait_for "Alder & Finch Books" tree
keys Down Down Down Down
wait_for "Delgado Hermanos" panel
keys Right
wait_for "SO-1009" tree
wait_for "SO-1035" tree
pass "the form file's chain: expanding a customer shows its orders"

keys Down
wait_for "2026-01-27" panel
keys Right Down
wait_for "Ceramic tiles, 30x30, box" panel
pass "the data panel follows an order and its items"

keys q
[ "$(wait_exit)" = 0 ] || fail "the demo did not end cleanly"
tm kill-session -t e2e

# A form file cut short: the reader's message with its line, a non-zero exit, and no screen.
head -n 20 "$FORM" >"$WORK/cut.form"
status=0
"$DEMO" --form "$WORK/cut.form" --db "$WORK/sample.db" >"$WORK/out" 2>&1 </dev/null || status=$?
[ "$status" = 1 ] || fail "a broken form file exited $status, not 1"
grep -q "^ramelo-demo: $WORK/cut.form: Line [0-9]*: " "$WORK/out" || { cat "$WORK/out" >&2; fail "no message with the line"; }
pass "a form file cut short is refused with its line"

# The shipped file is what the demo writes for its default start.
mkdir "$WORK/written"
demo=$(realpath "$DEMO")
(cd "$WORK/written" && "$demo" --db sample.db --write-form sample.form </dev/null) || fail "--write-form failed"
cmp -s "$WORK/written/sample.form" "$FORM" || fail "the shipped form file is not what --write-form writes"
pass "--write-form writes the shipped form file for the default start"
