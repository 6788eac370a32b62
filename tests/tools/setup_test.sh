#!/usr/bin/env bash
# tools/setup --check names what a group lacks and the part left out, and
# fails only when the build itself cannot go on: here on a PATH without the
# build tools, so that cmake, g++ and clang++ are missing whatever the machine has.
#   usage: setup_test.sh TOOLS_DIR
set -u
setup=$1/setup
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
for command in bash dirname cat sed tail mktemp rm; do ln -s "$(command -v "$command")" "$bin/$command"; done
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

err=$(PATH=$bin "$setup" --check build 2>&1 >/dev/null)
status=$?
[ "$status" -eq 1 ] || fail "build without cmake: status $status, not 1"
for package in cmake g++ clang; do
  grep -qx "setup: missing $package: left out: .*" <<<"$err" || fail "build without cmake: no line for $package in: $err"
done
grep -q "installing" <<<"$err" && fail "--check installed something: $err"

err=$(PATH=$bin "$setup" --check pictures 2>&1 >/dev/null)
status=$?
[ "$status" -eq 0 ] || fail "pictures without gnuplot: status $status, not 0 (the build can go on)"
grep -qx "setup: missing gnuplot-nox: left out: the pictures .*" <<<"$err" || fail "pictures without gnuplot: $err"
grep -q "cmake" <<<"$err" && fail "pictures named a package of another group: $err"

[ "$failures" -eq 0 ] || exit 1
echo "setup: --check names the missing packages of the groups asked for and their parts"
