#!/usr/bin/env bash
# Runs a test of tests/browser with a Python that has what the test needs.
#   run.sh [--selenium] SCRIPT ARGS...
# With --selenium the Python must import selenium (Debian: python3-selenium,
# which installs for the system's /usr/bin/python3, so that one is tried
# first). Exits 77, which ctest counts as skipped, with the reason when there
# is no such Python.
set -u
need_selenium=0
if [ "${1:-}" = "--selenium" ]; then
  need_selenium=1
  shift
fi
here=$(cd "$(dirname "$0")" && pwd)
script=$1
shift
for python in /usr/bin/python3 "$(command -v python3 2>/dev/null)"; do
  [ -n "$python" ] && [ -x "$python" ] || continue
  if [ $need_selenium -eq 0 ] || "$python" -c "import selenium" >/dev/null 2>&1; then
    # -B: no bytecode files in the source tree.
    exec "$python" -B "$here/$script" "$@"
  fi
done
if [ $need_selenium -eq 1 ]; then
  echo "skipped: no python3 that imports selenium (Debian: apt-get install python3-selenium)"
else
  echo "skipped: python3 is not installed"
fi
exit 77
