#!/usr/bin/env bash
# The demo's command line as a user meets it: help, bad arguments and files that are not
# databases give a clear message and a non-zero exit, and leave the terminal as it was.
source "$(dirname "$0")/lib.sh"

# Runs the demo outside a terminal; prints its exit status, then its output.
run() {
    local status=0
    "$DEMO" "$@" >"$WORK/out" 2>&1 </dev/null || status=$?
    echo "$status"
    cat "$WORK/out"
}

expect_run() {
    local want_status=$1 want_text=$2 output
    shift 2
    output=$(run "$@")
    [ "${output%%$'\n'*}" = "$want_status" ] || { echo "$output" >&2; fail "ramelo-demo $* exited ${output%%$'\n'*}, not $want_status"; }
    [[ $output == *"$want_text"* ]] || { echo "$output" >&2; fail "ramelo-demo $* did not say '$want_text'"; }
    pass "ramelo-demo $* -> $want_status: $want_text"
}

printf 'a text file, not a database, long enough for a header check...\n' >"$WORK/notes.txt"
mkdir -p "$WORK/data"

expect_run 0 "Usage: ramelo-demo" --help
expect_run 0 "--chain CHAIN" --help
expect_run 2 "unknown option '--bogus'" --bogus
expect_run 2 "Try 'ramelo-demo --help'" --bogus
expect_run 2 "needs its link fields" --open "$WORK/notes.txt" --chain "a > b"
expect_run 1 "not a database" --open "$WORK/notes.txt" --chain "customers"
expect_run 1 "no such file" --open "$WORK/missing.db" --chain "customers"
expect_run 1 "must be a terminal" --db "$WORK/data/sample.db"
expect_run 1 "Table 'invoices' does not exist; its tables are customers, orders, items" --open "$WORK/data/sample.db" --chain "customers > invoices(customer_id)"

# What the path is, when it is no database file.
mkfifo "$WORK/pipe"
expect_run 1 "is a folder, not a database file" --open "$WORK" --chain customers
expect_run 1 "is a FIFO, not a database file" --open "$WORK/pipe" --chain customers
expect_run 1 "/dev/null: is a device, not a database file" --open /dev/null --chain customers
expect_run 1 "is a folder, not a database file" --db "$WORK"

# Chains that do not fit the database: the table lacking a field, the key a link misses.
sample="$WORK/data/sample.db"
expect_run 1 "table 'orders' has no field 'client_id' (a link field)" --open "$sample" --chain "customers > orders(client_id)"
expect_run 1 "table 'orders' has no field 'client_id' (a link field)" --open "$sample" --chain "customers > orders(client_id)" --query
expect_run 1 "table 'items' has no field 'prodcut'" --open "$sample" --chain "customers > orders(customer_id) > items(order_id){prodcut}"
expect_run 1 "as in orders(customer_id=id)" --open "$sample" --chain "customers > orders(customer_id, status)"
sqlite3 "$WORK/music.db" "CREATE TABLE artists(id INTEGER PRIMARY KEY, name TEXT);
                          CREATE TABLE albums(id INTEGER PRIMARY KEY, artist_id INTEGER REFERENCES artists, title TEXT)"
expect_run 1 "use --open $WORK/music.db" --db "$WORK/music.db"
expect_run 1 "1. artists > albums(artist_id)" --open "$WORK/music.db"
expect_run 1 "name one of the chains above with --chain" --open "$WORK/music.db"

# A name that would steer the terminal is printed escaped.
expect_run 1 "x\\e[2Jy: no such file" --open "$WORK/x"$'\e'"[2Jy" --chain customers

# In a terminal: the message is readable on the terminal the demo leaves behind.
start_demo --open "$WORK/notes.txt" --chain customers
status=$(wait_exit)
[ "$status" = 1 ] || fail "exit status $status, not 1"
wait_for "not a database"
[ "$(tm display-message -p -t e2e '#{alternate_on}#{mouse_any_flag}')" = 00 ] || fail "terminal left in full-screen or mouse mode"
pass "a file that is not a database, in a terminal"
