#!/usr/bin/env bash
# The demo on a PostgreSQL server as a user meets it: the sample loaded into an empty server
# database, browsed three levels deep and two items cut and pasted under another order (checked
# against the server with psql), then the same database opened with a chain and a record
# checked; the title names the database but never the password in its URI. Skips without the
# throwaway server of the tests (RAMELO_TEST_PGHOST).
source "$(dirname "$0")/lib.sh"

[ -n "${RAMELO_TEST_PGHOST:-}" ] || { echo "SKIP: no PostgreSQL server for the tests"; exit 77; }
command -v psql >/dev/null || fail "the psql tool is needed (scripts/setup installs it with the server)"
DB=ramelo_e2e_$$
server_uri() { echo "postgresql:///$1?${2:-}host=$RAMELO_TEST_PGHOST&port=5432&user=postgres"; }
admin() { psql -qX -v ON_ERROR_STOP=1 "$(server_uri postgres)" -c "$1" >/dev/null; }
sq() { psql -qXAt -v ON_ERROR_STOP=1 "$(server_uri "$DB")" -c "$1"; }
admin "CREATE DATABASE $DB"
drop_database() {
    cleanup
    admin "DROP DATABASE IF EXISTS $DB WITH (FORCE)" || true
}
trap drop_database EXIT
# The server trusts the socket and ignores the password; the demo must still not show it. It
# comes first, so that a title cut at the screen's edge would still show it.
URI=$(server_uri "$DB" "password=not-for-the-screen&")

start_demo --db "$URI"
wait_for "All customers" tree
keys Right
wait_for "Alder & Finch Books" tree
keys Down Right
wait_for "SO-1001" tree
keys Down Right
wait_for "Archival paper A4" tree
wait_for "Bookbinding thread" tree
[[ $(screen) != *"not-for-the-screen"* ]] || fail "the password is on the screen"
pass "the sample is loaded into an empty server database and browsed to its items"

cut_two_and_paste_under_so1014
[ "$(sq "SELECT string_agg(CAST(id AS text), ',' ORDER BY id) FROM items WHERE order_id = 102")" = "1,2,3" ] ||
    fail "the items were not moved under SO-1014 on the server"
pass "two checked items cut and pasted under another order are moved there on the server"

keys q
wait_for "[exit 0]"
tm kill-session -t e2e
start_demo --open "$URI" --chain "customers(id) > orders(customer_id) > items(order_id=id)"
wait_for "All customers" tree
keys Right
wait_for "Lindqvist Design" tree
keys Down Space
wait_for "1 checked"
[[ $(screen) != *"not-for-the-screen"* ]] || fail "the password is on the screen"
pass "the server database opens with a chain and its records take check marks"
keys q
wait_for "[exit 0]"
