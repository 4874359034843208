#!/usr/bin/env bash
# The user's database file after the demo: no journal files left behind however the demo ends
# (quitting, a signal, the terminal killed), and a read-only file browsed without a change.
source "$(dirname "$0")/lib.sh"

db="$WORK/sample.db"

no_journal_files() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while [ -e "$db-wal" ] || [ -e "$db-shm" ] || [ -e "$db-journal" ]; do
        ((SECONDS < deadline)) || { ls -la "$WORK" >&2; fail "journal files left beside the database $1"; }
        sleep 0.05
    done
}

for signal in TERM HUP INT; do
    start_demo --db "$db"
    wait_for "All customers"
    keys Right
    wait_for "Alder & Finch Books" tree
    kill -s "$signal" "$(demo_pid)"
    status=$(wait_exit)
    [ "$status" = $((128 + $(kill -l "$signal"))) ] || fail "exit status $status after SIG$signal"
    no_journal_files "after SIG$signal"
    tm kill-session -t e2e
    pass "SIG$signal closes the database before the demo ends"
done

# Asked to only read the sample (a WAL file), the demo leaves no journal files either.
cp "$db" "$WORK/before.db"
start_demo --db "$db" --read-only
wait_for "read-only"
keys Right
wait_for "Alder & Finch Books" tree
keys q
[ "$(wait_exit)" = 0 ] || fail "the demo did not end cleanly"
no_journal_files "after a read-only run"
cmp -s "$db" "$WORK/before.db" || fail "the read-only run changed the file"
tm kill-session -t e2e
pass "a read-only run on a WAL file leaves it and no journal files"

# Hang-ups come twice when a terminal goes away; the demo still closes the database first.
start_demo --db "$db"
wait_for "All customers"
pid=$(demo_pid)
kill -s HUP "$pid"
kill -s HUP "$pid"
status=$(wait_exit)
[ "$status" = $((128 + $(kill -l HUP))) ] || fail "exit status $status after two hang-ups"
no_journal_files "after two hang-ups"
tm kill-session -t e2e
pass "a second hang-up does not cut the closing short"

# The terminal itself goes away: tmux hangs up on the demo.
start_demo --db "$db"
wait_for "All customers"
pid=$(demo_pid)
tm kill-session -t e2e
deadline=$((SECONDS + E2E_TIMEOUT))
while kill -0 "$pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the demo outlived its terminal"
    sleep 0.05
done
no_journal_files "after the terminal was killed"
pass "killing the terminal closes the database"
