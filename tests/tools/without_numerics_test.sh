#!/usr/bin/env bash
# The Python tools answer --help on a machine without numpy and scipy, and a
# run that needs them ends with one line naming the Debian package, status 1.
# A folder on PYTHONPATH holds stand-ins whose import fails, as a missing
# package's would.
#   usage: without_numerics_test.sh SOURCE_DIR
set -u
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/none/scipy" "$work/no-scipy/scipy" "$work/run"
for stand_in in "$work/none/numpy.py" "$work/none/scipy/__init__.py" "$work/no-scipy/scipy/__init__.py"; do
  echo 'raise ImportError("not installed")' >"$stand_in"
done

# Every Python tool, so that a new one is held to it too.
tools=()
for file in "$root"/tools/* "$root"/data/examples/make-synthetic; do
  [ -f "$file" ] && [ -x "$file" ] && head -n 1 "$file" | grep -q python && tools+=("$file")
done
[ "${#tools[@]}" -ge 3 ] || fail "found only ${#tools[@]} Python tools: ${tools[*]}"
for tool in "${tools[@]}"; do
  PYTHONPATH=$work/none "$tool" --help >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 0 ] && grep -qi usage "$work/out" ||
    fail "$tool --help without numpy and scipy: status $status: $(tail -n 3 "$work/err")"
done

printf '170 10 1\n175 100 10\n180 300 30\n' >"$work/run/data.dat"
while IFS='|' read -r path arguments expected; do
  read -ra words <<<"$arguments"
  (cd "$work/run" && PYTHONPATH=$work/$path "$root/${words[0]}" "${words[@]:1}" >"$work/out" 2>"$work/err")
  status=$?
  [ "$status" -eq 1 ] && [ "$(cat "$work/err")" = "$expected" ] && [ ! -s "$work/out" ] ||
    fail "${words[*]} with PYTHONPATH=$path: status $status, standard error: $(cat "$work/err")"
done <<TABLE
none|tools/fit data.dat 48 20 208 82|fit: needs numpy: apt-get install python3-numpy
no-scipy|tools/fit data.dat 48 20 208 82|fit: needs scipy: apt-get install python3-scipy
none|data/examples/make-synthetic|make-synthetic: needs numpy: apt-get install python3-numpy
TABLE
[ "$(ls -A "$work/run")" = data.dat ] || fail "files left behind: $(ls -A "$work/run")"

[ "$failures" -eq 0 ] || exit 1
echo "without numerics: ${#tools[@]} Python tools answer --help; fit and make-synthetic name the missing package"
