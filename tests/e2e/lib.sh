# Shared functions of the end-to-end tests: run the demo in a private tmux server with a fixed
# terminal size, type keys and mouse reports into it, and read the screen with bounded waits.
# Sourced by the test scripts; the demo's path is their first argument.

set -euo pipefail
export LC_ALL=C.UTF-8

DEMO=${1:?the demo program}
E2E_TIMEOUT=${E2E_TIMEOUT:-8}
COLUMNS_=100
ROWS_=30
WORK=$(mktemp -d "${TMPDIR:-/tmp}/ramelo-e2e.XXXXXX")
SOCKET="$WORK/tmux.sock"

tm() { tmux -u -S "$SOCKET" -f /dev/null "$@"; }

cleanup() {
    tm kill-server >/dev/null 2>&1 || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- screen ---" >&2
    screen >&2 || true
    echo "--------------" >&2
    exit 1
}

# Starts the demo with the given arguments in a fresh pane, from a shell that shows its exit
# status afterwards and keeps the pane open, so that the terminal it leaves can be read.
start_demo() {
    # A session of its own keeps the server up between demos: a server whose last session was
    # killed may still be exiting when the next client connects, which then fails.
    tm has-session -t keep 2>/dev/null || tm new-session -d -s keep sleep 3600
    tm new-session -d -s e2e -x "$COLUMNS_" -y "$ROWS_" -e LC_ALL=C.UTF-8 -e XDG_DATA_HOME="$WORK/data" \
        bash -c '"$@"; echo "[exit $?]"; exec sleep 3600' demo "$DEMO" "$@"
}

# The process id of the running demo (the pane's shell is its parent).
demo_pid() { pgrep -P "$(tm display-message -p -t e2e '#{pane_pid}')" -x ramelo-demo; }

screen() { tm capture-pane -p -t e2e; }

# The left part of the screen, where the tree is.
tree() { screen | while IFS= read -r line; do printf '%s\n' "${line:0:60}"; done; }

# The right part of the screen, where the data panel is.
panel() { screen | while IFS= read -r line; do printf '%s\n' "${line:60}"; done; }

# Polls until the screen (or the output of another reader) contains Text; fails after a while.
wait_for() {
    local text=$1 reader=${2:-screen} deadline=$((SECONDS + E2E_TIMEOUT))
    while [[ $("$reader") != *"$text"* ]]; do
        ((SECONDS < deadline)) || fail "waited ${E2E_TIMEOUT}s for '$text' (in $reader)"
        sleep 0.05
    done
}

wait_gone() {
    local text=$1 reader=${2:-screen} deadline=$((SECONDS + E2E_TIMEOUT))
    while [[ $("$reader") == *"$text"* ]]; do
        ((SECONDS < deadline)) || fail "waited ${E2E_TIMEOUT}s for '$text' to go (in $reader)"
        sleep 0.05
    done
}

# Waits for the demo to end; prints its exit status.
wait_exit() {
    wait_for "[exit "
    local s
    s=$(screen)
    s=${s##*"[exit "}
    echo "${s%%"]"*}"
}

keys() { tm send-keys -t e2e "$@"; }

# Sends bytes exactly as a terminal would.
raw() {
    local hex
    hex=$(printf '%s' "$1" | od -An -tx1 -v)
    # shellcheck disable=SC2086
    tm send-keys -t e2e -H $hex
}

# The 0-based column and row where Text first appears in what Source prints (tree or
# screen), counted in characters.
locate_in() {
    local source=$1 text=$2 row=0 line prefix
    while IFS= read -r line; do
        if [[ $line == *"$text"* ]]; then
            prefix=${line%%"$text"*}
            echo "${#prefix} $row"
            return 0
        fi
        row=$((row + 1))
    done < <($source)
    fail "'$text' is not in the $source"
}

# Where Text first appears in the tree; on the whole screen (dialogs, menus).
locate() { locate_in tree "$1"; }
locate_on_screen() { locate_in screen "$1"; }

# Drags with the left button from where Text starts in the tree down or up to the row of
# Target, with optional modifier bits held throughout (16: Ctrl).
drag_text() {
    local from to mods=${3:-0} column row end
    from=$(locate "$1")
    to=$(locate "$2")
    column=$(( ${from% *} + 2 )) row=${from#* } end=${to#* }
    raw $'\e'"[<${mods};$((column + 1));$((row + 1))M"
    while [ "$row" != "$end" ]; do
        if [ "$row" -lt "$end" ]; then row=$((row + 1)); else row=$((row - 1)); fi
        raw $'\e'"[<$((32 + mods));$((column + 1));$((row + 1))M"
    done
    raw $'\e'"[<${mods};$((column + 1));$((row + 1))m"
}

# Presses and releases the left button on a 0-based cell, with optional modifier bits of the
# SGR report (4 Shift, 16 Ctrl).
click_at() {
    local column=$1 row=$2 mods=${3:-0}
    raw $'\e'"[<${mods};$((column + 1));$((row + 1))M"
    raw $'\e'"[<${mods};$((column + 1));$((row + 1))m"
}

# Clicks DX cells right (negative: left) of where Text starts.
click_text() {
    local text=$1 dx=${2:-0} mods=${3:-0} pos
    pos=$(locate "$text")
    click_at $(( ${pos% *} + dx )) "${pos#* }" "$mods"
}

# How often Text appears in the tree.
count_in_tree() {
    local s
    s=$(tree)
    grep -oF -- "$1" <<<"$s" | wc -l
}

# The row of the tree that holds Text.
line_with() {
    local s
    s=$(tree)
    grep -F -m 1 -- "$1" <<<"$s" || true
}

# Answers the dialog on screen by clicking its button.
answer() {
    wait_for "[ $1 ]"
    local pos
    pos=$(locate_on_screen "[ $1 ]")
    click_at $(( ${pos% *} + 2 )) "${pos#* }"
    wait_gone "[ $1 ]"
}

pass() { echo "PASS: $*"; }

# Checks the two records below the selected one, cuts them, and pastes them under order
# SO-1014 of the sample, answering the confirmation.
cut_two_and_paste_under_so1014() {
    keys Down Space Down Space
    wait_for "2 checked"
    keys C-x
    wait_for "cut: Ctrl-V moves"
    click_text "SO-1014"
    wait_for "SO-1014" panel
    keys C-v
    wait_for 'Move 2 records under "SO-1014 2026-02-19 shipped"?'
    answer Yes
    wait_for "moved 2"
}
