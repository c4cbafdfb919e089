#!/usr/bin/env bash
# Runs every libFuzzer target at once, each for SECONDS on a core of its own,
# with its committed corpus and dictionary, and prints for each the inputs
# it ran, the coverage it reached and the crashes it found:
#   tools/fuzz.sh SECONDS [WORK]
# New corpus entries, crash inputs and the logs go to WORK (a new temporary
# folder if none is given, named at the end), never to the committed corpus:
# a new entry worth keeping is copied there by hand. The targets are built in
# ORVANE_FUZZ_BUILD (build-asan by default), configured as tools/test.sh does
# when it is not yet. Fails if any target crashed or stopped without its
# final statistics.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]] || [ "$1" -eq 0 ]; then
  echo "usage: tools/fuzz.sh SECONDS [WORK]" >&2
  exit 2
fi
seconds=$1
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/orvane-fuzz.XXXXXX")}
mkdir -p "$work"
build=${ORVANE_FUZZ_BUILD:-build-asan}

# name, corpus, dictionary ("-" for none), longest input.
targets=(
  "request_handler_fuzz tests/fuzz/corpus tests/fuzz/request_handler.dict 1024"
  "byte_range_fuzz tests/fuzz/byte_range_corpus tests/fuzz/byte_range.dict 1024"
  "http_request_fuzz tests/fuzz/http_request_corpus tests/fuzz/http_request.dict 8192"
  "pack_document_fuzz tests/fuzz/pack_document_corpus tests/fuzz/pack_document.dict 8192"
  "asset_table_fuzz tests/fuzz/asset_table_corpus - 4096"
)
names=()
for target in "${targets[@]}"; do names+=("${target%% *}"); done

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANE_SANITIZE=ON -DORVANE_FUZZ=ON -DORVANE_SHELL=OFF -DORVANE_BENCH=OFF >"$work/build.log" 2>&1 ||
    { tail -n 30 "$work/build.log"; exit 1; }
fi
cmake --build "$build" -j"$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target "${names[@]}" >>"$work/build.log" 2>&1 ||
  { tail -n 30 "$work/build.log"; exit 1; }

pids=()
for target in "${targets[@]}"; do
  read -r name corpus dict max_len <<<"$target"
  mkdir -p "$work/$name-new" "$work/$name-crashes"
  options=(-max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048
           -print_final_stats=1 -artifact_prefix="$work/$name-crashes/")
  [ "$dict" = - ] || options+=(-dict="$dict")
  # The first folder takes the new entries; the committed one is only read.
  timeout $((seconds + 120)) "$build/tests/fuzz/$name" "${options[@]}" "$work/$name-new" "$corpus" \
    >"$work/$name.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  read -r name corpus _ <<<"${targets[$i]}"
  status=0
  wait "${pids[$i]}" || status=$?
  log="$work/$name.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  cov=$(grep -oE ' cov: [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+' || true)
  ft=$(grep -oE ' ft: [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+' || true)
  seeds=$(find "$corpus" -type f | wc -l)
  new=$(find "$work/$name-new" -type f | wc -l)
  crashes=$(find "$work/$name-crashes" -type f | wc -l)
  echo "$name: ${runs:-no} inputs, cov ${cov:-?}, ft ${ft:-?}, $seeds seeds, $new new inputs," \
    "$crashes crashes (exit $status)"
  if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ] || [ -z "$runs" ]; then
    failed=$((failed + 1))
    find "$work/$name-crashes" -type f -printf '  input: %p\n'
    grep -E '_fuzz: |^==[0-9]+==ERROR|^SUMMARY' "$log" | head -n 10 | sed 's/^/  /' || true
  fi
done
echo "fuzz: ${#targets[@]} targets, $seconds s each: $(( ${#targets[@]} - failed )) passed, $failed failed" \
  "(logs, new inputs and crashes in $work)"
[ "$failed" -eq 0 ]
