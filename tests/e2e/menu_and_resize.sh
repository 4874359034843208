#!/usr/bin/env bash
# The popup menu at the pointer, worked by keys and the mouse and closed with Escape; and the
# form laid out again when the terminal changes size.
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
wait_for "Strategy: one select"
wait_for "Lyon" panel
[ "$(locate "Strategy: one select")" = "$(( ${pos% *} + 3 )) $(( ${pos#* } + 1 ))" ] || fail "the menu is not at the pointer"
keys Escape
wait_gone "Strategy: one select"
pass "a right click selects the node and opens the menu at the pointer; Escape closes it"

right_click_at ${pos% *} ${pos#* }
wait_for "Strategy: multi on last level"
keys Down Down Down Down Enter
wait_gone "Strategy: multi on last level"
wait_for "strategy: multi on last level"
pass "keys pick a menu entry"

right_click_at ${pos% *} ${pos#* }
wait_for "Quit"
item=$(locate "Strategy: one select")
click_at $(( ${item% *} + 2 )) "${item#* }"
wait_for "strategy: one select"
pass "a click picks a menu entry"

tm resize-window -t e2e -x 70 -y 16
wait_for "F1 keys  q quit"
[ "$(screen | wc -l)" -le 16 ] || fail "the screen did not shrink"
status_line=$(screen | tail -n 1)
[ "${#status_line}" -le 70 ] || fail "the status line is wider than the terminal"
[[ $status_line == *"F1 keys  q quit"* ]] || fail "the keys went out of view"
pass "a smaller terminal lays the form out again"

right_click_at 5 3
wait_for "Quit"
item=$(locate "Quit")
click_at $(( ${item% *} + 1 )) "${item#* }"
[ "$(wait_exit)" = 0 ] || fail "quitting from the menu did not end the demo cleanly"
pass "Quit in the menu ends the demo"
