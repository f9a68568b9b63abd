#!/usr/bin/env bash
# Runs one end-to-end case: the built daq in a new temporary directory, the case's input as
# standard input, and its standard output (and any files it should write) compared byte for
# byte with the golden files.
#
# A case folder holds:
#   input           standard input
#   expected        the golden standard output
#   setup/          copied into the working directory first (optional)
#   expected_files/ files the run must leave, compared byte for byte (optional)
#   env             VAR=value lines for the run; $CASE is the case folder (optional)
#   filter          a sed script applied to the output before comparing, for addresses and
#                   memory figures that differ from run to run (optional)
#   status          the expected exit status (optional, default 0)
set -uo pipefail
daq=$1
CASE=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root" "$work/home"
[ -d "$CASE/setup" ] && cp -a "$CASE/setup/." "$work/"

# No window, even where there is a display, unless the case's env asks for one.
vars=(DAQ_ROOT="$work/root" HOME="$work/home" PAGER=cat TERM=dumb DAQ_DISPLAY=none)
if [ -f "$CASE/env" ]; then
  while IFS= read -r line || [ -n "$line" ]; do
    [ -z "$line" ] && continue
    line=${line//\$CASE/$CASE}
    vars+=("${line//\$WORK/$work}")
  done <"$CASE/env"
fi

cd "$work"
env "${vars[@]}" timeout 60 "$daq" <"$CASE/input" >"$work/.stdout" 2>"$work/.stderr"
status=$?
expected_status=0
[ -f "$CASE/status" ] && expected_status=$(cat "$CASE/status")

actual="$work/.stdout"
if [ -f "$CASE/filter" ]; then
  sed -E -f "$CASE/filter" "$work/.stdout" >"$work/.filtered"
  actual="$work/.filtered"
fi

failed=0
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"
  failed=1
fi
if ! cmp -s "$actual" "$CASE/expected"; then
  echo "standard output differs from $CASE/expected:"
  diff <(cat -A "$CASE/expected") <(cat -A "$actual") | head -40
  failed=1
fi
if [ -d "$CASE/expected_files" ]; then
  while IFS= read -r -d '' f; do
    rel=${f#"$CASE/expected_files/"}
    if ! cmp -s "$f" "$work/$rel"; then
      echo "file $rel differs from the golden one"
      failed=1
    fi
  done < <(find "$CASE/expected_files" -type f -print0)
fi
if [ $failed -ne 0 ]; then
  echo "--- stderr:"
  head -20 "$work/.stderr"
fi
exit $failed
