#!/usr/bin/env bash
# Times tallymon against the floor (benchmarks/floor.cc: the least a program must do for the same
# job) on USERS.DAT files of 1,000, 20,000 and 200,000 users, with cat and dd bs=1567 reading the
# same file for reference. The four programs run alternately, warm cache, at least 11 runs each;
# each line gives the medians, the spread of the runs (lowest to highest, in percent of the
# median) and the ratio tallymon / floor.
#
#   benchmarks/tallymon_vs_floor.sh [runs]        (default 15 runs of each, at least 11)
#
# PIN_CPU=n runs every program on CPU n (taskset), which steadies the figures on a busy machine.
# Builds the bench preset (Release) first; the data goes to a temporary directory removed at the
# end. Before timing, both programs are run once on the same data and must write bulletins of
# the same sizes.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-15}
if ((runs < 11)); then runs=11; fi
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
build=$PWD/build/bench
tallymon=$build/tallymon/tallymon
floor=$build/benchmarks/floor
pin=()
if [[ -n ${PIN_CPU:-} ]]; then pin=(taskset -c "$PIN_CPU"); fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Microseconds of one run of the command given, from bash's own clock (no process for timing).
micros_of() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 </dev/null
  local end=$EPOCHREALTIME
  echo $((${end/./} - ${start/./}))
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# "median ms (spread)" of the times in file $1.
summary() {
  local m
  m=$(median <"$1")
  sort -n "$1" | awk -v m="$m" 'NR == 1 { lo = $1 } { hi = $1 }
    END { printf "%8.2f ms (-%2.0f%% +%3.0f%%)", m / 1000, (m - lo) * 100 / m, (hi - m) * 100 / m }'
}

run_tallymon() { "${pin[@]}" "$tallymon"; }
run_floor() { "${pin[@]}" "$floor" USERS.DAT 3 floor.ans "$ans_size" floor.asc "$asc_size"; }
run_cat() { "${pin[@]}" cat USERS.DAT; }
run_dd() { "${pin[@]}" dd if=USERS.DAT of=/dev/null bs=1567; }

echo "$runs runs of each, alternating, warm cache${PIN_CPU:+, on CPU $PIN_CPU}; median (spread)"
for users in 1000 20000 200000; do
  dir=$work/$users
  mkdir "$dir"
  "$build/tools/make_sample_data" "$dir" "$users" >/dev/null
  cd "$dir"
  "$tallymon" >/dev/null 2>&1 </dev/null
  ans_size=$(stat -c %s average.ans)
  asc_size=$(stat -c %s average.asc)
  counted=$(run_floor)
  if [[ $(stat -c %s floor.ans) != "$ans_size" || $(stat -c %s floor.asc) != "$asc_size" ]]; then
    echo "floor and tallymon wrote bulletins of different sizes for $users users" >&2
    exit 1
  fi
  if [[ $counted != $((users - 1)) ]]; then
    echo "floor counted $counted users of $users (the SysOp left out)" >&2
    exit 1
  fi
  cat USERS.DAT >/dev/null
  for name in tallymon floor cat dd; do : >"$work/$name.times"; done
  for ((i = 1; i <= runs; i++)); do
    for name in tallymon floor cat dd; do micros_of "run_$name" >>"$work/$name.times"; done
  done
  ratio=$(awk -v t="$(median <"$work/tallymon.times")" -v f="$(median <"$work/floor.times")" \
    'BEGIN { printf "%.2f", t / f }')
  printf '%6d users: tallymon %s  floor %s  cat %s  dd %s  tallymon/floor %s\n' "$users" \
    "$(summary "$work/tallymon.times")" "$(summary "$work/floor.times")" \
    "$(summary "$work/cat.times")" "$(summary "$work/dd.times")" "$ratio"
  cd - >/dev/null
done
