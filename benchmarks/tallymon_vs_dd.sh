#!/usr/bin/env bash
# Times tallymon on a USERS.DAT of 200,000 users against dd reading the same file with the same
# record size (one 1567-byte read per record), alternating the two, and reports the median of
# several runs of each. Then measures tallymon's peak memory (maximum resident set size) for
# 1,000 and for 200,000 users: it should not grow with the file.
#
#   benchmarks/tallymon_vs_dd.sh [runs]      (default 9 runs of each)
#
# Builds the bench preset (Release) first. The data goes to a temporary directory that is
# removed at the end; the file is read once before timing so both programs read from the cache.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-9}
scripts/require-packages time
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
build=$PWD/build/bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds, with nanoseconds, of one run of the command given.
seconds_of() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 </dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Peak resident memory in kilobytes of tallymon run in directory $1.
peak_kb() {
  (cd "$1" && /usr/bin/time -f %M "$build/tallymon/tallymon" 2>&1 >/dev/null </dev/null | tail -1)
}

run_tallymon() { (cd "$work/large" && "$build/tallymon/tallymon"); }
run_dd() { dd if="$work/large/USERS.DAT" of=/dev/null bs=1567; }

mkdir "$work/small" "$work/large"
"$build/tools/make_sample_data" "$work/small" 1000 >/dev/null
"$build/tools/make_sample_data" "$work/large" 200000 >/dev/null
size=$(stat -c %s "$work/large/USERS.DAT")
cat "$work/large/USERS.DAT" >/dev/null  # into the page cache
run_tallymon >/dev/null 2>&1 </dev/null  # and a first run of each, not counted
run_dd >/dev/null 2>&1

: >"$work/tallymon.times"
: >"$work/dd.times"
for ((i = 1; i <= runs; i++)); do
  seconds_of run_tallymon >>"$work/tallymon.times"
  seconds_of run_dd >>"$work/dd.times"
done

tallymon_median=$(median <"$work/tallymon.times")
dd_median=$(median <"$work/dd.times")
echo "USERS.DAT of 200,000 users: $size bytes, $runs runs of each, alternating"
echo "  tallymon   median $tallymon_median s   (runs: $(tr '\n' ' ' <"$work/tallymon.times"))"
echo "  dd bs=1567 median $dd_median s   (runs: $(tr '\n' ' ' <"$work/dd.times"))"
echo "  tallymon / dd: $(awk -v t="$tallymon_median" -v d="$dd_median" 'BEGIN { printf "%.2f", t / d }')"
echo "Peak memory of tallymon (maximum resident set size):"
echo "  1,000 users:   $(peak_kb "$work/small") KB"
echo "  200,000 users: $(peak_kb "$work/large") KB"
