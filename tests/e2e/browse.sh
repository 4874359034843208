#!/usr/bin/env bash
# Browsing the sample database as a user does: expanding with keys and the mouse, the data
# panel following the selection, check marks by click, Shift-click and Space with their count,
# and collapsing that drops the marks.
source "$(dirname "$0")/lib.sh"

# On a row, the check box lies four cells left of the label's text (label margin, node image,
# the box's own two cells), the expand button just left of the box.
BOX=-5
BUTTON=-6

start_demo --db "$WORK/sample.db"
wait_for "All customers" tree
wait_for "0 checked"
wait_for "F1 keys"
wait_for "strategy: multi select"
pass "the root, the status line and the keys are shown"

keys Right
wait_for "Alder & Finch Books" tree
for name in "Bergström Verktyg AB" "Café Lumière" "Greenleaf Grocers" "Lindqvist Design"; do wait_for "$name" tree; done
[ "$(count_in_tree "☐")" = 12 ] || fail "expected an empty box on each of the 12 customers"
pass "expanding the root shows every customer with a check box"

# The data panel follows the selection: the first customer, then the fourth.
keys Down
wait_for "Bristol" panel
keys Down Down Down
wait_for "Valencia" panel
wait_for "compras@delgado.example" panel
pass "the data panel follows the selected customer"

keys Right
wait_for "SO-1009" tree
wait_for "SO-1035" tree
keys Down
wait_for "cancelled" panel
wait_for "2026-01-27" panel
keys Down
wait_for "SO-1018" panel
[[ $(panel) != *"Ceramic tiles"* ]] || fail "the items block shows a record while an order is selected"
keys Right Down
wait_for "Ceramic tiles, 30x30, box" panel
keys Left Left
wait_gone "Ceramic tiles" tree
pass "expanding a customer shows its orders; the panel follows an order, and its items once one is selected"

keys Left
wait_for "Delgado Hermanos" panel
keys Left
wait_gone "SO-1009" tree
keys Enter
wait_for "SO-1009" tree
keys Enter
wait_gone "SO-1009" tree
pass "collapsing a customer with the keyboard; Enter expands and collapses"

# Mouse: a click on the expand button, a double click on a label.
click_text "Bergström Verktyg AB" "$BUTTON"
wait_for "SO-1003" tree
click_text "Halvorsen Marine"
wait_for "Bergen" panel
click_text "Bergström Verktyg AB" "$BUTTON"
wait_gone "SO-1003" tree
# Two presses on one cell in quick succession.
click_text "Istituto Rinaldi"
click_text "Istituto Rinaldi"
wait_for "SO-1005" tree
wait_for "Bologna" panel
click_text "Istituto Rinaldi" "$BUTTON"
wait_gone "SO-1005" tree
pass "expanding and collapsing with the mouse"

# Check marks.
click_text "Alder & Finch Books" "$BOX"
wait_for "1 checked"
line_with "Alder & Finch Books" | grep -qF "☒" || fail "no mark on the clicked customer"
click_text "Delgado Hermanos" "$BOX" 4
wait_for "4 checked"
for name in "Alder & Finch Books" "Bergström Verktyg AB" "Café Lumière" "Delgado Hermanos"; do
    line_with "$name" | grep -qF "☒" || fail "Shift-click left '$name' unchecked"
done
line_with "Eastgate Dental Clinic" | grep -qF "☐" || fail "Shift-click went past its end"
pass "a click and a Shift-click on the boxes check a range of customers"

click_text "Kowalski Print Studio"
wait_for "Kraków" panel
keys Space
wait_for "5 checked"
line_with "Kowalski Print Studio" | grep -qF "☒" || fail "Space did not check the selected customer"
keys Space
wait_for "4 checked"
keys Space
wait_for "5 checked"
[ "$(count_in_tree "☒")" = 5 ] || fail "expected 5 marks"
pass "Space toggles the selected customer"

keys Home Left
wait_for "0 checked"
wait_gone "Alder & Finch Books" tree
keys Right
wait_for "Alder & Finch Books" tree
[ "$(count_in_tree "☒")" = 0 ] || fail "marks came back after collapsing"
pass "collapsing drops the marks"

keys F2
wait_for "strategy: multi on tag"
keys q
[ "$(wait_exit)" = 0 ] || fail "the demo did not end cleanly"
wait_gone "All customers"
[ "$(tm display-message -p -t e2e '#{alternate_on}#{mouse_any_flag}')" = 00 ] || fail "terminal left in full-screen or mouse mode"
pass "F2 switches the strategy, q quits and gives the terminal back"
