#!/usr/bin/env bash
# The menus: the tree's own at the pointer with the actions it offers there, and the menu of
# its own (F9) with the strategies and Quit, worked by keys and the mouse and closed with
# Escape; and the form laid out again when the terminal changes size.
source "$(dirname "$0")/lib.sh"

# Presses and releases the right button on a 0-based cell.
right_click_at() {
    raw $'\e'"[<2;$(($1 + 1));$(($2 + 1))M"
    raw $'\e'"[<2;$(($1 + 1));$(($2 + 1))m"
}

start_demo --db "$WORK/sample.db"
wait_for "All customers" tree
keys Right
wait_for "Café Lumière" tree
pos=$(locate "Café Lumière")
right_click_at ${pos% *} ${pos#* }
wait_for "Check / uncheck"
wait_for "Lyon" panel
[ "$(locate "Expand")" = "$(( ${pos% *} + 3 )) $(( ${pos#* } + 1 ))" ] || fail "the menu is not at the pointer"
keys Escape
wait_gone "Check / uncheck"
pass "a right click selects the node and opens its actions at the pointer; Escape closes it"

keys F9
wait_for "Strategy: multi on last level"
keys Down Down Down Down Enter
wait_gone "Strategy: multi on last level"
wait_for "strategy: multi on last level"
pass "keys pick an entry of the menu of its own"

keys F9
wait_for "Quit"
item=$(locate "Strategy: one select")
click_at $(( ${item% *} + 2 )) "${item#* }"
wait_for "strategy: one select"
pass "a click picks a menu entry"

tm resize-window -t e2e -x 70 -y 16
wait_for "F1 keys  F9 menu  q quit"
[ "$(screen | wc -l)" -le 16 ] || fail "the screen did not shrink"
status_line=$(screen | tail -n 1)
[ "${#status_line}" -le 70 ] || fail "the status line is wider than the terminal"
pass "a smaller terminal lays the form out again, the keys still in view"

keys F9
wait_for "Quit"
item=$(locate "Quit")
click_at $(( ${item% *} + 1 )) "${item#* }"
[ "$(wait_exit)" = 0 ] || fail "quitting from the menu did not end the demo cleanly"
pass "Quit in the menu ends the demo"
