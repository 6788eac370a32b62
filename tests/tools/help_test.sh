#!/usr/bin/env bash
# A command's --help answers with a usage text and an example, exits 0 and
# leaves the folder it runs in empty; an unknown option is a usage error: one
# line on standard error, status 2, the folder still empty. Standard input
# carries a reaction, so a command that ignores --help and runs, or reads its
# input, shows it by its output or the files it leaves.
#   usage: help_test.sh COMMAND [ARGUMENT...]
set -u
[ $# -ge 1 ] || { echo "usage: help_test.sh COMMAND [ARGUMENT...]" >&2; exit 2; }
command=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: ${command[*]}: $*"; failures=$((failures + 1)); }

run_in_empty_folder() {  # arguments...: sets status; output in $work/out and $work/err
  local folder=$work/folder
  rm -rf "$folder" && mkdir "$folder"
  (cd "$folder" && "${command[@]}" "$@" >"$work/out" 2>"$work/err" <<<"48 20 208 82")
  status=$?
  local left
  left=$(ls -A "$folder")
  [ -z "$left" ] || fail "$* left files behind: $(tr '\n' ' ' <<<"$left")"
}

run_in_empty_folder --help
[ "$status" -eq 0 ] || fail "--help exited with status $status: $(head -n 3 "$work/err")"
grep -qi 'usage' "$work/out" || fail "--help printed no usage line"
grep -qi 'example' "$work/out" || fail "--help shows no example"

run_in_empty_folder --no-such-option
[ "$status" -eq 2 ] || fail "--no-such-option exited with status $status, not 2"
[ "$(wc -l <"$work/err")" -eq 1 ] ||
  fail "--no-such-option wrote $(wc -l <"$work/err") lines on standard error, not one: $(head -n 5 "$work/err")"

[ "$failures" -eq 0 ] || exit 1
echo "help: ${command[*]} answers --help and refuses an unknown option, leaving no file"
