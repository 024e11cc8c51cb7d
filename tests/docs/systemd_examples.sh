#!/usr/bin/env bash
# Checks the example units tallymon.service and tallymon.timer with systemd-analyze verify.
#
#   systemd_examples.sh EXAMPLES_DIR TALLYMON MANUAL_PAGE
#
# The units are verified as shipped but for the program's path: ExecStart= names
# /usr/bin/tallymon, which is checked as TALLYMON (the program a package would install there), and
# Documentation= finds MANUAL_PAGE (tallymon.1, or tallymon.1.gz). Exits with 77 (skipped) where
# systemd-analyze is not installed.
set -euo pipefail

examples=$1
tallymon=$2
manual_page=$3
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "systemd-analyze is not installed: the systemd examples are not verified"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
grep -qx 'ExecStart=/usr/bin/tallymon' "$examples/tallymon.service"
sed "s|^ExecStart=/usr/bin/tallymon\$|ExecStart=$tallymon|" "$examples/tallymon.service" \
  >"$scratch/tallymon.service"
cp "$examples/tallymon.timer" "$scratch/tallymon.timer"
mkdir -p "$scratch/man/man1"
cp "$manual_page" "$scratch/man/man1/"
MANPATH=$scratch/man systemd-analyze verify "$scratch/tallymon.service" "$scratch/tallymon.timer"
echo "the systemd examples verify"
