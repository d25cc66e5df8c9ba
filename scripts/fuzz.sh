#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [WORKERS] [TARGET...]
# Targets (all when none is named): convert, publish, passes, reader_control, reader_pattern,
# reader_source.
# Each target's log is kept in build-fuzz/logs/; after each run the script prints the target's
# executions and their rate. Findings (crash-*, leak-*, timeout-*, oom-*) are left in
# build-fuzz/findings/<target>/; keep the ones that show a fault under tests/crashers/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
workers=${2:-1}
shift $(($# < 2 ? $# : 2))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(convert publish passes reader_control reader_pattern reader_source)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOLVAR_BUILD_FUZZ=ON -DKOLVAR_BUILD_FRONTEND=OFF -DKOLVAR_BUILD_BENCH=OFF \
  -DKOLVAR_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz
mkdir -p build-fuzz/corpus build-fuzz/findings build-fuzz/logs
./build-fuzz/fuzz/make_fuzz_seeds build-fuzz/corpus
summary=()
for target in "${targets[@]}"; do
  echo "fuzzing ${target} for ${seconds}s with ${workers} worker(s)"
  kept=()
  [ -d tests/crashers/${target} ] && kept=(tests/crashers/${target})
  mkdir -p build-fuzz/findings/${target}
  log=build-fuzz/logs/${target}.log
  # A reader's work grows with the file: kolvar-inspect's targets search files of up to 8 KiB
  # (64 rows of the two-system layout), and favour the inputs that read quickly (a pattern of a
  # few bytes can claim 65535 lines, which every output then goes through).
  limits=()
  [[ ${target} == reader_* ]] && limits=(-max_len=8192 -entropic_scale_per_exec_time=1)
  status=0
  ./build-fuzz/fuzz/${target}_fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    "${limits[@]}" \
    -fork="$workers" -ignore_crashes=0 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/findings/${target}/ -close_fd_mask=1 \
    build-fuzz/corpus/${target} "${kept[@]}" >"$log" 2>&1 || status=$?
  tail -n 12 "$log"
  # The last status line of the fork mode counts every job's executions: "#N: ... time: Ts".
  line=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1 || true)
  execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$line")
  took=$(sed -nE 's/.* time: ([0-9]+)s.*/\1/p' <<<"$line")
  if [ -n "$execs" ] && [ -n "$took" ] && [ "$took" -gt 0 ]; then
    summary+=("${target}: ${execs} executions in ${took}s, $((execs / took)) per second")
  else
    summary+=("${target}: no executions counted (see ${log})")
  fi
  echo "${summary[-1]}"
  if [ "$status" -ne 0 ]; then
    echo "fuzz target ${target} found something (exit ${status}): see build-fuzz/findings/${target}/"
    exit "$status"
  fi
done
printf '%s\n' "${summary[@]}"
