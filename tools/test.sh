#!/usr/bin/env bash
# Builds the program and runs every test:
#   1. the C++ tests and the window tests (ctest, real window under Xvfb,
#      and under a headless sway natively and on XWayland);
#   2. the core's tests again under AddressSanitizer and UBSan, and the
#      request handler's fuzzer for 30 s;
#   3. the browser tests of the UI document and the game, the checks of the
#      pictures against their sources, and of the demo videos (node --test).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

echo "== build (Release)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"

echo "== C++ and window tests"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 300)

echo "== core under AddressSanitizer and UBSan"
CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANE_SANITIZE=ON -DORVANE_FUZZ=ON -DORVANE_SHELL=OFF -DORVANE_BENCH=OFF
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest --output-on-failure -j"$jobs" --timeout 300)

echo "== fuzzing the request handler for 30 s"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp tests/fuzz/corpus/* "$corpus"/
timeout 120 build-asan/tests/request_handler_fuzz -max_total_time=30 -max_len=1024 \
  -print_final_stats=1 "$corpus" 2>&1 | tail -n 4

echo "== browser tests"
ORVANE_BUILD_DIR="$PWD/build" node --test --test-concurrency="$(( jobs < 4 ? jobs : 4 ))" tests/ui/ tools/pictures/ tools/videos/
