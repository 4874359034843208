#!/usr/bin/env bash
# The terminal comes back as it was however the demo ends: quitting, or being killed by a signal.
source "$(dirname "$0")/lib.sh"

for signal in TERM HUP INT; do
    start_demo --db "$WORK/sample.db"
    wait_for "All customers"
    [ "$(tm display-message -p -t e2e '#{alternate_on}#{mouse_any_flag}')" = 11 ] || fail "not in full-screen mouse mode"
    kill -s "$signal" "$(demo_pid)"
    status=$(wait_exit)
    [ "$status" -gt 128 ] || fail "exit status $status after SIG$signal"
    wait_gone "All customers"
    [ "$(tm display-message -p -t e2e '#{alternate_on}#{mouse_any_flag}')" = 00 ] || fail "terminal left in full-screen or mouse mode after SIG$signal"
    tm kill-session -t e2e
    pass "SIG$signal gives the terminal back"
done
