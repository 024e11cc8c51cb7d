#!/usr/bin/env bash
# Times tallymon against the true floor of its job (benchmarks/floor.cc: the same required work
# and no more, linked statically) on USERS.DAT files of 1,000, 20,000 and 200,000 users, warm
# cache. Both programs are started directly and the same way by benchmarks/spawn_rounds.cc
# (posix_spawn, no shell on either side), interleaved, the order rotating from round to round.
# Each line gives the median times and the median of the per-round ratio tallymon / floor, with
# its 10th and 90th percentiles, first unpinned, then with both programs on one CPU; and
# tallymon's peak memory (maximum resident set size), which should not grow with the file.
# Two more lines per size, unpinned, split that ratio in two: the same floor linked as the Debian
# package links tallymon (floor_dynamic: the C library loaded by the dynamic loader) against the
# static one, the share of a run that is the dynamic loader's, which tallymon as packaged cannot
# go below; and tallymon against floor_dynamic, tallymon's own cost above the floor.
#
#   benchmarks/tallymon_vs_floor.sh [rounds]        (default 41 rounds, at least 11)
#
# PIN_CPU=n pins on CPU n (default: the last CPU); PIN_CPU=none leaves out the pinned runs.
# Builds the bench preset first: Release, linked as the Debian package is (dynamically, against
# the system's libc); TALLYMON=path times another build of tallymon instead (a static one, say). The data goes to a temporary directory removed at the end. Before timing,
# both programs run once on the same data and must write files of the same sizes and count the
# same users.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-41}
if ((rounds < 11)); then rounds=11; fi
pin_cpu=${PIN_CPU:-$(($(nproc) - 1))}
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
build=$PWD/build/bench
tallymon=${TALLYMON:-$build/tallymon/tallymon}
floor=$build/benchmarks/floor
floor_dynamic=$build/benchmarks/floor_dynamic
spawn_rounds=$build/benchmarks/spawn_rounds

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "median (p10-p90)" of the numbers on standard input.
percentiles() {
  sort -g | awk '{ v[NR] = $1 }
    function at(p,  i) { i = int(p * (NR - 1) + 1.5); return v[i < 1 ? 1 : i > NR ? NR : i] }
    END { printf "%.3f (p10-p90 %.3f-%.3f)", at(0.5), at(0.1), at(0.9) }'
}

median_ms() {
  sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1000 }'
}

# One line for the data in the current directory; the arguments go before spawn_rounds.
measure() {
  local label=$1
  shift
  "$@" "$spawn_rounds" "$rounds" "$tallymon" -- "$floor" "$ans_size" "$asc_size" >"$work/rounds"
  printf '%7d users, %-14s tallymon %7s ms  floor %7s ms  tallymon/floor %s  %s KB\n' \
    "$users" "$label" "$(awk '{ print $1 }' "$work/rounds" | median_ms)" \
    "$(awk '{ print $2 }' "$work/rounds" | median_ms)" \
    "$(awk '{ print $1 / $2 }' "$work/rounds" | percentiles)" \
    "$(awk '$3 > m { m = $3 } END { print m }' "$work/rounds")"
}

echo "$rounds rounds, interleaved, the order rotating, warm cache: median times, median (p10-p90)"
echo "of the per-round ratio, tallymon's peak memory"
for users in 1000 20000 200000; do
  dir=$work/$users
  mkdir "$dir"
  "$build/tools/make_sample_data" "$dir" "$users" >/dev/null
  cd "$dir"
  "$tallymon" >/dev/null 2>&1 </dev/null
  ans_size=$(stat -c %s average.ans)
  asc_size=$(stat -c %s average.asc)
  counted=$("$floor" "$ans_size" "$asc_size" --count 2>&1 >/dev/null </dev/null)
  if [[ $(stat -c %s average-floor.ans) != "$ans_size" ||
    $(stat -c %s average-floor.asc) != "$asc_size" ]]; then
    echo "floor and tallymon wrote files of different sizes for $users users" >&2
    exit 1
  fi
  if [[ $counted != $((users - 1)) ]]; then
    echo "floor counted $counted users of $users (the SysOp left out)" >&2
    exit 1
  fi
  cat USERS.DAT >/dev/null
  measure unpinned:
  if [[ $pin_cpu != none ]]; then measure "on CPU $pin_cpu:" taskset -c "$pin_cpu"; fi
  "$spawn_rounds" "$rounds" "$floor_dynamic" "$ans_size" "$asc_size" -- \
    "$floor" "$ans_size" "$asc_size" >"$work/rounds"
  printf '%7d users, %-14s floor linked as the package / floor     %s\n' "$users" "unpinned:" \
    "$(awk '{ print $1 / $2 }' "$work/rounds" | percentiles)"
  "$spawn_rounds" "$rounds" "$tallymon" -- "$floor_dynamic" "$ans_size" "$asc_size" >"$work/rounds"
  printf '%7d users, %-14s tallymon / floor linked as the package  %s\n' "$users" "unpinned:" \
    "$(awk '{ print $1 / $2 }' "$work/rounds" | percentiles)"
  cd - >/dev/null
done
