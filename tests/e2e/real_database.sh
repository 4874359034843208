#!/usr/bin/env bash
# The demo on a database of the user's own, as a user meets it: the chains its foreign keys
# form offered to pick from, a column list and an order per level, a table met twice on the
# chain, type-ahead on names beyond ASCII, the keys on F1, and a file that cannot be written
# browsed without a change to its bytes.
source "$(dirname "$0")/lib.sh"
command -v sqlite3 >/dev/null || fail "the sqlite3 tool is needed (scripts/setup installs it)"

db="$WORK/music.db"
sqlite3 "$db" <<'SQL'
CREATE TABLE artists(ArtistId INTEGER PRIMARY KEY, Name TEXT NOT NULL);
CREATE TABLE albums(AlbumId INTEGER PRIMARY KEY, Title TEXT NOT NULL, ArtistId INTEGER NOT NULL REFERENCES artists(ArtistId));
CREATE TABLE tracks(TrackId INTEGER PRIMARY KEY, Name TEXT NOT NULL, AlbumId INTEGER REFERENCES albums(AlbumId),
                    Composer TEXT, Milliseconds INTEGER);
CREATE TABLE playlists(PlaylistId INTEGER PRIMARY KEY, Name TEXT);
CREATE TABLE playlist_track(PlaylistId INTEGER REFERENCES playlists(PlaylistId), TrackId INTEGER REFERENCES tracks(TrackId),
                            PRIMARY KEY (PlaylistId, TrackId));
CREATE TABLE employees(EmployeeId INTEGER PRIMARY KEY, LastName TEXT, FirstName TEXT, ReportsTo INTEGER REFERENCES employees(EmployeeId));
CREATE VIEW long_tracks AS SELECT * FROM tracks WHERE Milliseconds > 300000;
INSERT INTO artists VALUES (1, 'Zoé'), (2, 'Łódź Quartet'), (3, 'AC/DC'), (4, 'Björk'), (5, '東京事変'), (6, 'Motörhead');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 18)
INSERT INTO albums SELECT i, 'Album ' || i, (i - 1) % 6 + 1 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
INSERT INTO tracks SELECT i, 'Song ' || char(0x41 + (i * 7) % 26) || ' ' || i, (i - 1) % 18 + 1,
                          CASE (i / 18) % 3 WHEN 0 THEN NULL WHEN 1 THEN 'Åsa Öberg' ELSE 'J. Smith' END, 100000 + i * 1000 FROM n;
INSERT INTO playlists VALUES (1, 'Favourites');
INSERT INTO playlist_track SELECT 1, TrackId FROM tracks WHERE TrackId % 10 = 0;
INSERT INTO employees VALUES (1, 'Adams', 'Andrew', NULL), (2, 'Edwards', 'Nancy', 1), (3, 'Peacock', 'Jane', 2);
SQL
# Copies for the runs at the end, as the user made them.
for mode in unwritable asked writable; do cp "$db" "$WORK/$mode.db"; done
cp "$db" "$WORK/before.db"

start_demo --open "$db"
wait_for "form these chains"
wait_for "1. artists > albums(ArtistId) > tracks(AlbumId) > playlist_track(TrackId)"
wait_for "3. employees > employees(ReportsTo)"
keys 3 Enter
wait_for "All employees" tree
keys Right Right Down Right
wait_for "Edwards Nancy" tree
wait_for "employees (2)" panel
line_with "Edwards Nancy" | grep -qF "E  Edwards" || fail "no glyph on the first employee level"
line_with "└" | grep -qF "M  Peacock Jane" || fail "the second employee level does not have a glyph of its own"
keys q
[ "$(wait_exit)" = 0 ] || fail "the demo did not end cleanly"
tm kill-session -t e2e
pass "without --chain the chains of the foreign keys are offered, and a table met twice is told apart"

start_demo --open "$db" --chain "artists order Name > albums(ArtistId){Title} > tracks(AlbumId){Name, Composer} order Name"
wait_for "All artists" tree
keys Right
wait_for "東京事変" tree
first=$(tree | sed -n 3p)
[[ $first == *"AC/DC"* ]] || fail "artists are not in name order: $first"
keys Down Right Down Right
wait_for "Song" tree
songs=$(tree | grep -o "Song [A-Z] [0-9]*" | sed 's/ [0-9]*$//')
[ "$songs" = "$(sort <<<"$songs")" ] || fail "the tracks are not in name order"
rows=$(tree)
grep -q "Song [A-Z] [0-9]* J. Smith" <<<"$rows" || fail "a track's composer is not in its text"
! grep -q "Song [A-Z] [0-9]*  *[^ ]" <<<"$(grep -v "Smith\|Öberg" <<<"$rows")" || fail "a track without a composer shows more than its name"
! grep -q "[0-9]\{6\}" <<<"$rows" || fail "a column left out of the list is shown"
pass "a column list and an order per level shape the rows"

keys Home Right ł
wait_for "Łódź Quartet" panel
keys q
sleep 0.3
[[ $(screen) == *"All artists"* && $(screen) != *"[exit "* ]] || fail "q in the middle of a search quit"
# Escape alone: a letter right behind it would read as Alt and that letter.
keys Escape
sleep 0.2
keys q
[ "$(wait_exit)" = 0 ] || fail "q did not quit once the search had ended"
tm kill-session -t e2e
pass "type-ahead finds a name beyond ASCII, q searches on, and quits after Escape"

start_demo --open "$db" --chain "artists > albums(ArtistId)"
wait_for "All artists" tree
keys F1
wait_for "these keys"
wait_for "Shift-click to check a range"
keys Escape
wait_gone "these keys"
keys Right
wait_for "Zoé" tree
keys q
[ "$(wait_exit)" = 0 ] || fail "the demo did not end cleanly"
tm kill-session -t e2e
pass "F1 shows the keys until the next key"

# A file nobody may write, a writable one asked for read-only, and one browsed as it is:
# browsing works, and the bytes (the journal mode among them) stay as they were.
for mode in unwritable asked writable; do
    copy="$WORK/$mode.db"
    args=(--open "$copy" --chain "artists > albums(ArtistId) > tracks(AlbumId)")
    case $mode in
        unwritable) chmod 0444 "$copy" ;;
        asked) args+=(--read-only) ;;
    esac
    start_demo "${args[@]}"
    wait_for "All artists"
    [ $mode = writable ] || wait_for "read-only"
    keys Right Down Right Down Right Down Space
    wait_for "1 checked"
    keys q
    [ "$(wait_exit)" = 0 ] || fail "the demo did not end cleanly on the $mode file"
    tm kill-session -t e2e
    cmp -s "$copy" "$WORK/before.db" || fail "the $mode file changed"
    [ ! -e "$copy-wal" ] && [ ! -e "$copy-shm" ] || fail "journal files beside the $mode file"
    pass "a database ($mode) browses and keeps its bytes"
done
