#!/usr/bin/env bash
# A tree longer than its window scrolls with the mouse wheel and follows the keyboard.
source "$(dirname "$0")/lib.sh"
ROWS_=12

start_demo --db "$WORK/sample.db"
wait_for "All customers" tree
keys Right
wait_for "Alder & Finch Books" tree
wait_gone "Lindqvist Design" tree
pos=$(locate "Alder & Finch Books")
raw $'\e'"[<65;$(( ${pos% *} + 1 ));$(( ${pos#* } + 1 ))M"
wait_gone "All customers" tree
raw $'\e'"[<64;$(( ${pos% *} + 1 ));$(( ${pos#* } + 1 ))M"
wait_for "All customers" tree
pass "the wheel scrolls the tree"

keys End
wait_for "Lindqvist Design" tree
wait_for "Turku" panel
pass "the selection stays in view"
