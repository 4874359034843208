#!/usr/bin/env bash
# The record operations as a user works them, each checked against the database with the
# sqlite3 tool: cut and paste moves the checked items under another order, a Ctrl-drag copies,
# Delete removes after the confirmation and a No leaves everything, a trigger's refusal brings
# the error dialog whose Retry, Abort and Fail do what they say, the tree's menu offers what
# the tree reports and what can succeed there, and a read-only file refuses to be written.
source "$(dirname "$0")/lib.sh"
command -v sqlite3 >/dev/null || fail "the sqlite3 tool is needed (scripts/setup installs it)"

db="$WORK/sample.db"
sq() { sqlite3 "$db" "$1"; }
# Alder & Finch Books, its first order SO-1001 and that order's two items.
open_first_order() {
    wait_for "All customers" tree
    keys Right Down Right Down Right
    wait_for "Bookbinding thread" tree
}

start_demo --db "$db"
open_first_order
cut_two_and_paste_under_so1014
[ "$(sq "SELECT group_concat(id) FROM (SELECT id FROM items WHERE order_id = 102 ORDER BY id)")" = "1,2,3" ] ||
    fail "the items were not moved under SO-1014"
pass "two checked items cut and pasted under another order are moved there"

# SO-1014 is expanded now, its three items shown; copy the first under SO-1032 by Ctrl-drag.
line_with "Archival paper A4, 500 sheets 4" | grep -qF "☐" || fail "the moved item is not shown under its new order"
click_text "Archival paper A4, 500 sheets 4" -5
wait_for "1 checked"
drag_text "Archival paper A4, 500 sheets 4" "SO-1032" 16
wait_for 'Copy 1 record under "SO-1032 2026-04-02 open"?'
answer Yes
wait_for "copied 1"
[ "$(sq "SELECT count(*) FROM items WHERE order_id = 103 AND product = 'Archival paper A4, 500 sheets' AND quantity = 4")" = 1 ] ||
    fail "the Ctrl-drag did not copy the item"
[ "$(sq "SELECT order_id FROM items WHERE id = 1")" = 102 ] || fail "the copied item left its order"
pass "a Ctrl-drag copies the checked item"

click_text "Bookbinding thread, linen 10" -5
wait_for "1 checked"
before=$(sq "SELECT count(*) FROM items")
keys DC
wait_for "Delete 1 record?"
keys Enter
wait_gone "Delete 1 record?"
[ "$(sq "SELECT count(*) FROM items")" = "$before" ] || fail "No in the confirmation deleted"
# The dialog is modal: a click on the tree behind it does nothing; Escape closes it as No.
keys DC
wait_for "Delete 1 record?"
click_text "Bergström Verktyg AB"
sleep 0.2
[[ $(panel) != *"Uppsala"* ]] || fail "a click behind the dialog reached the tree"
keys Escape
wait_gone "Delete 1 record?"
[ "$(sq "SELECT count(*) FROM items")" = "$before" ] || fail "Escape in the confirmation deleted"
pass "No or Escape in the modal confirmation leaves the database as it was"
keys DC
wait_for "Delete 1 record?"
keys Left Enter
wait_for "deleted 1"
[ "$(sq "SELECT count(*) FROM items WHERE id = 2")" = 0 ] || fail "Delete did not delete the checked item"
[ "$(sq "SELECT count(*) FROM items")" = $((before - 1)) ] || fail "Delete deleted more than the checked item"
pass "Delete removes the checked record after the confirmation"

# The tree's menu: what the tree offers on an unchecked order while a cut is pending, on a
# checked item, and on the root.
click_text "Archival paper A4, 500 sheets 6" -5
keys C-x
wait_for "cut: Ctrl-V moves"
pos=$(locate "SO-1001")
raw $'\e'"[<2;$(( ${pos% *} + 3 ));$(( ${pos#* } + 1 ))M"
raw $'\e'"[<2;$(( ${pos% *} + 3 ));$(( ${pos#* } + 1 ))m"
wait_for "Paste here"
for item in "Expand" "Delete checked" "Cut checked" "Copy checked" "Paste here" "Check / uncheck" "Clear check marks" "Refresh checked"; do
    [[ $(screen) == *"$item"* ]] || fail "the menu lacks '$item'"
done
[[ $(screen) != *"Collapse"* ]] || fail "the menu offers Collapse on a collapsed node"
keys Escape
wait_gone "Paste here"
pos=$(locate "Archival paper A4, 500 sheets 6")
raw $'\e'"[<2;$(( ${pos% *} + 3 ));$(( ${pos#* } + 1 ))M"
raw $'\e'"[<2;$(( ${pos% *} + 3 ));$(( ${pos#* } + 1 ))m"
wait_for "Cut checked"
[[ $(screen) != *"Paste here"* ]] || fail "paste is offered on a checked node"
keys Escape
wait_gone "Cut checked"
pos=$(locate "All customers")
raw $'\e'"[<2;$(( ${pos% *} + 1 ));$(( ${pos#* } + 1 ))M"
raw $'\e'"[<2;$(( ${pos% *} + 1 ));$(( ${pos#* } + 1 ))m"
wait_for "Clear check marks"
for item in "Expand" "Delete checked" "Cut checked" "Paste here" "Check / uncheck"; do
    [[ $(screen) != *"$item"* ]] || fail "the root's menu offers '$item'"
done
[[ $(screen) == *"Collapse"* ]] || fail "the root's menu lacks Collapse"
keys Escape
wait_gone "Clear check marks"
pass "the tree's menu offers exactly the actions the tree reports at the pointer"
keys q
[ "$(wait_exit)" = 0 ] || fail "the demo did not end cleanly"
tm kill-session -t e2e

# A trigger refuses to move big items: the error dialog, and each of its answers.
sq "CREATE TRIGGER big_items_stay BEFORE UPDATE OF order_id ON items WHEN OLD.quantity > 5
    BEGIN SELECT RAISE(ABORT, 'big items stay with their order'); END;"
move_two_items_of_so1004() {
    wait_for "Bergström Verktyg AB" tree
    click_text "Bergström Verktyg AB"
    keys Right Down Right
    wait_for "Socket set" tree
    keys Down Space Down Space
    wait_for "2 checked"
    keys C-x
    click_text "SO-1021"
    keys C-v
    answer Yes
}
sq "UPDATE items SET quantity = 9 WHERE id = 8"   # Torque wrench 2, Socket set 9
start_demo --db "$db"
wait_for "All customers" tree
keys Right
move_two_items_of_so1004
wait_for "big items stay with their order"
wait_for "Retry: count it, and go on with the next record."
answer Retry
wait_for "moved 1, 1 error"
[ "$(sq "SELECT order_id FROM items WHERE id = 7") $(sq "SELECT order_id FROM items WHERE id = 8")" = "105 104" ] ||
    fail "Retry did not go on with the next record"
pass "Retry counts the error and goes on with the next record"
keys q
[ "$(wait_exit)" = 0 ] || fail "the demo did not end cleanly"
tm kill-session -t e2e

sq "UPDATE items SET order_id = 104 WHERE id = 7"
sq "UPDATE items SET quantity = 9 WHERE id = 7"   # both big now
for choice in Abort Fail; do
    start_demo --db "$db"
    wait_for "All customers" tree
    keys Right
    move_two_items_of_so1004
    wait_for "big items stay with their order"
    answer $choice
    if [ $choice = Fail ]; then
        wait_for "big items stay with their order"   # the error, shown by the host until a key
        keys Escape
    fi
    wait_gone "big items stay with their order"
    [ "$(sq "SELECT count(*) FROM items WHERE order_id = 104")" = 2 ] || fail "$choice moved a record"
    [[ $(screen) != *"moved 1"* ]] || fail "$choice went on"
    keys q
    [ "$(wait_exit)" = 0 ] || fail "the demo did not end cleanly after $choice"
    tm kill-session -t e2e
    pass "$choice stops the move at the first error"
done

# A read-only file: the operations say so and nothing is written.
cp "$db" "$WORK/before.db"
start_demo --db "$db" --read-only
wait_for "All customers" tree
keys Right Down Right Down Down Right
wait_for "Archival paper A4, 500 sheets 6" tree
keys Down Space
wait_for "1 checked"
keys DC
wait_for "The database is open read-only:"
wait_for "Its records cannot be deleted."
answer OK
keys C-x
wait_for "cannot be moved"
answer OK
click_text "SO-1032"
keys C-v
wait_for "nothing cut or copied"
# The tree's menu offers none of what would fail on it.
pos=$(locate "SO-1032")
raw $'\e'"[<2;$(( ${pos% *} + 3 ));$(( ${pos#* } + 1 ))M"
raw $'\e'"[<2;$(( ${pos% *} + 3 ));$(( ${pos#* } + 1 ))m"
wait_for "Check / uncheck"
for item in "Delete checked" "Cut checked" "Copy checked" "Paste here"; do
    [[ $(screen) != *"$item"* ]] || fail "the menu of a read-only database offers '$item'"
done
keys Escape
wait_gone "Check / uncheck"
keys q
[ "$(wait_exit)" = 0 ] || fail "the demo did not end cleanly"
cmp -s "$db" "$WORK/before.db" || fail "the read-only database changed"
pass "a read-only database refuses to be written and keeps its bytes"
