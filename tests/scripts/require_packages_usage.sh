#!/usr/bin/env bash
# The command line of scripts/require-packages: --help prints the usage with every group and ends
# with 0; a word that is neither a group nor a package, an unknown option and no argument at all
# are usage errors (status 2) that say what was wrong, and nothing is installed.
#
#   require_packages_usage.sh SCRIPT
set -uo pipefail

script=$1
failures=0
fail() {
  echo "$*" >&2
  failures=$((failures + 1))
}

output=$("$script" --help 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "--help ended with $status, not 0"
for group in build package windows fuzz bench; do
  grep -Eq "^  $group  " <<<"$output" || fail "--help does not list the group $group"
done
case $output in *"These packages are missing"* | *"Installing"*) fail "--help was taken for a package: $output" ;; esac

# expect_usage_error WHAT ARG...: status 2, and standard error names WHAT.
expect_usage_error() {
  local what=$1
  shift
  local error status
  error=$("$script" "$@" 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 2 ] || fail "require-packages $* ended with $status, not 2"
  case $error in
    *"$what"*) ;;
    *) fail "require-packages $* does not name '$what': $error" ;;
  esac
  case $error in *"These packages are missing"* | *"Installing"*) fail "require-packages $* went on: $error" ;; esac
}
expect_usage_error "'no-such-group-xyz' is neither a group" no-such-group-xyz
expect_usage_error "'no-such-group-xyz' is neither a group" build no-such-group-xyz
expect_usage_error "unknown option '--frobnicate'" --frobnicate
expect_usage_error "name a group"

[ "$failures" -eq 0 ] || exit 1
echo "require-packages: usage, groups and usage errors as documented"
