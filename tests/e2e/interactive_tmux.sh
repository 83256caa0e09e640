#!/usr/bin/env bash
# Drives `merivo-host --interactive` in a terminal: a detached tmux session on
# a server of its own, commands typed with send-keys, the screen read with
# capture-pane. Checks that the open dialog is drawn readably (title, list
# table, status line), that commands change it, that a failed expectation is
# reported without ending the session, and that end of input ends it.
#   interactive_tmux.sh HOST MODULE PROJECT WORK [EMULATOR]
# EMULATOR (Wine) runs a host built for Windows. Exits 77 (skipped) when tmux
# is not installed, and under Wine after all but the end-of-input check, which
# Wine's console cannot give.
set -u
if [ $# -ne 4 ] && [ $# -ne 5 ]; then
  echo "usage: $0 HOST MODULE PROJECT WORK [EMULATOR]" >&2
  exit 2
fi
host=$1 module=$2 project=$3 work=$4 emulator=${5:-}
if ! command -v tmux >/dev/null 2>&1; then
  echo "skipped: runs only where tmux is installed (Debian: apt-get install tmux)"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work"
cp -R "$project" "$work/project"
socket="$work/tmux.socket"
session=merivo
t() { tmux -S "$socket" "$@"; }
cleanup() { t kill-server >/dev/null 2>&1; }
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "---- screen:"
  t capture-pane -p -t "$session" 2>/dev/null
  exit 1
}

# The host runs in the pane; its exit code is written into the pane when it ends.
printf -v command '%s%q --interactive --module %q --project %q; echo "merivo-host exited $?"; sleep 600' \
  "${emulator:+$(printf '%q ' "$emulator")}" "$host" "$module" "$work/project"
t new-session -d -x 120 -y 50 -s "$session" "$command" || fail "tmux new-session"

screen() { t capture-pane -p -t "$session"; }
# The screen from the last dialog header on (what the last rendering shows).
last_dialog() { screen | awk '/^== Dialog /{buf=""} {buf=buf $0 "\n"} END{printf "%s", buf}'; }

# Waits until the screen's last non-empty line is the prompt and the screen
# matches the pattern (extended regex), for up to 10 seconds.
wait_for() {
  local pattern=$1 i
  for i in $(seq 1 100); do
    local text
    text=$(screen)
    if printf '%s\n' "$text" | grep -v '^$' | tail -n 1 | grep -Eq '^merivo> ?$' &&
      printf '%s\n' "$text" | grep -Eq -- "$pattern"; then
      return 0
    fi
    sleep 0.1
  done
  fail "timed out waiting for /$pattern/ at the prompt"
}

type_line() { t send-keys -t "$session" -l -- "$1" && t send-keys -t "$session" Enter; }

expect_in() {
  local text=$1 pattern=$2 what=$3
  printf '%s\n' "$text" | grep -Eq -- "$pattern" || fail "$what: /$pattern/ not on the screen"
}

wait_for 'interactive session'
type_line 'service 1 dialog'
wait_for '^== Dialog 700: Probe ==$'
drawn=$(last_dialog)
expect_in "$drawn" '^== Dialog 700: Probe ==$' "title"
expect_in "$drawn" '^ +6 list +2 rows, 3 columns$' "list summary"
expect_in "$drawn" '^ +row \|column 1 +\|column 2 +\|column 3 +\|$' "list columns"
expect_in "$drawn" '^ +1 \|Wall +\|310 +\|2 +\|$' "list row 1"
expect_in "$drawn" '^ +\* 1 "First"$' "pop-up entries"
expect_in "$drawn" '^ +11 button +"Remove" \(disabled\)$' "disabled item"
expect_in "$drawn" '^status: 2 rows$' "status line"

# Commands change what is drawn: a new row, a selection, the status line.
type_line 'set-text 4 Roof'
wait_for '^status: name Roof$'
type_line 'click 5'
wait_for '^status: 3 rows$'
type_line 'select 6 3'
wait_for '^status: row 3 selected$'
drawn=$(last_dialog)
expect_in "$drawn" '^ +6 list +3 rows, 3 columns, row 3 selected$' "selection in the list summary"
expect_in "$drawn" '^ +> +3 \|Roof +\|999 +\|0 +\|$' "selected new row"
expect_in "$drawn" '^ +11 button +"Remove"$' "enabled item"

# A failed expectation is reported, the session goes on.
type_line 'expect status "2 rows"'
wait_for "^input line 5: expected status line '2 rows', found 'row 3 selected'$"
type_line 'click 1'
wait_for "HandleServiceCall -> 0, text 'dialog=1 rows=3 popup=1 flag=0 count=0 real=0 text=Roof'"
expect_in "$(screen | tail -n 3)" '^merivo> ?$' "prompt outside the dialog"
if screen | tail -n 4 | grep -q '^== Dialog'; then fail "a dialog is drawn after it closed"; fi

if [ -n "$emulator" ]; then
  echo "under $emulator the console gives no end of input (neither Ctrl-D nor Ctrl-Z Enter ends a read):" \
    "the end-of-input check is skipped; everything before it passed"
  exit 77
fi

# End of input (Ctrl-D) ends the session; the failed expectation makes it exit 1.
t send-keys -t "$session" C-d
for i in $(seq 1 100); do
  screen | grep -q '^merivo-host exited ' && break
  sleep 0.1
done
expect_in "$(screen)" '^UnloadAddOn -> 0$' "unload at end of input"
expect_in "$(screen)" '^merivo-host exited 1$' "exit code"
echo "interactive session in tmux: ok"
