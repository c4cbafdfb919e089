#!/usr/bin/env bash
# Builds the program and runs every test:
#   1. the C++ tests and the window tests (ctest, real window under Xvfb,
#      and under a headless sway natively and on XWayland);
#   2. the core's tests again under AddressSanitizer and UBSan, and every
#      fuzz target for 30 s, side by side (tools/fuzz.sh);
#   3. the browser tests of the UI document and the game, the checks of the
#      pictures against their sources, and of the demo videos (node --test).
# A stage that fails does not stop the ones after it that do not need it; the
# script ends with each stage's counts and fails if any stage failed.
# ORVANE_CTEST_EXCLUDE (a ctest regular expression) leaves tests out of the
# first stage, and the summary names it.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
started=$(date +%s)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# The system and the versions that decide how the program builds and behaves.
versions() {
  local name
  name=$(. /etc/os-release && echo "${PRETTY_NAME:-unknown system}")
  echo "$name ($(cat /etc/debian_version 2>/dev/null || echo '?')):" \
    "GTK $(pkg-config --modversion gtk4 2>/dev/null || echo '?')," \
    "WebKitGTK $(pkg-config --modversion webkitgtk-6.0 2>/dev/null || echo '?')," \
    "GStreamer $(pkg-config --modversion gstreamer-1.0 2>/dev/null || echo '?')," \
    "gcc $(gcc -dumpfullversion 2>/dev/null || echo '?')," \
    "clang $(clang -dumpversion 2>/dev/null || echo '?')," \
    "cmake $(cmake --version 2>/dev/null | sed -n '1s/^cmake version //p')," \
    "node $(node --version 2>/dev/null || echo '?')," \
    "$(chromium --version 2>/dev/null || echo 'no chromium')"
}

summary=()
passed=0 failed=0 skipped=0 stages_failed=0

# Adds a stage's line to the summary: name, status, then its counts if any.
record() {
  local name=$1 status=$2 pass=${3:-} fail=${4:-} skip=${5:-0} note=${6:-}
  if [ -z "$pass" ]; then
    summary+=("$name: no count, exited with $status${note:+ ($note)}")
    stages_failed=$((stages_failed + 1))
    return
  fi
  passed=$((passed + pass)) failed=$((failed + fail)) skipped=$((skipped + skip))
  [ "$status" -eq 0 ] && [ "$fail" -eq 0 ] || stages_failed=$((stages_failed + 1))
  summary+=("$name: $pass passed, $fail failed, $skip skipped${note:+ ($note)}")
}

# Runs a command, showing its output and keeping it in $logs/$1.log; returns its status.
run() {
  local log=$1; shift
  "$@" 2>&1 | tee "$logs/$log.log"
}

# ctest's counts: its closing line "N% tests passed, F tests failed out of T",
# less the tests it lists as skipped or disabled.
ctest_stage() {
  local name=$1 dir=$2 status=0
  local exclude=()
  [ -z "${ORVANE_CTEST_EXCLUDE:-}" ] || [ "$dir" != build ] || exclude=(-E "$ORVANE_CTEST_EXCLUDE")
  # The browser and media tests (labels ui and media) run in the last stage,
  # where node counts each of their cases.
  run "$dir" ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300 -LE '^(ui|media)$' \
    "${exclude[@]}" || status=$?
  local line total fail skip
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$logs/$dir.log" | tail -n 1 || true)
  if [ -z "$line" ]; then record "$name" "$status"; return; fi
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  fail=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  # ctest lists them after a tab, some with their labels after.
  skip=$(grep -cE '^[[:space:]]*[0-9]+ - .* \((Skipped|Disabled)\)([[:space:]].*)?$' "$logs/$dir.log" || true)
  record "$name" "$status" $((total - fail - skip)) "$fail" "$skip" \
    "${exclude[*]:+left out: $ORVANE_CTEST_EXCLUDE}"
}

echo "== system"
versions

echo "== build (Release)"
built=0
run build bash -c "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j$jobs" && built=1
[ "$built" -eq 1 ] || summary+=("build (Release): failed")
[ "$built" -eq 1 ] || stages_failed=$((stages_failed + 1))

if [ "$built" -eq 1 ]; then
  echo "== C++ and window tests"
  ctest_stage "C++ and window tests (ctest)" build
fi

echo "== core under AddressSanitizer and UBSan"
sanitized=0
run build-asan bash -c "CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANE_SANITIZE=ON -DORVANE_FUZZ=ON -DORVANE_SHELL=OFF -DORVANE_BENCH=OFF &&
  cmake --build build-asan -j$jobs" && sanitized=1
if [ "$sanitized" -eq 1 ]; then
  ctest_stage "core under ASan and UBSan (ctest)" build-asan
else
  summary+=("build (ASan and UBSan): failed")
  stages_failed=$((stages_failed + 1))
fi

if [ "$sanitized" -eq 1 ]; then
  echo "== fuzzing every parser of outside bytes for 30 s, side by side"
  status=0
  run fuzz tools/fuzz.sh 30 "$logs/fuzz-work" || status=$?
  # Each target's line: "NAME: RUNS inputs, cov EDGES, ... (exit STATUS)".
  lines=$(grep -E '^[a-z_]+_fuzz: ' "$logs/fuzz.log" || true)
  total=$(grep -c . <<<"$lines" || true)
  fail=$(grep -vcE ' 0 crashes \(exit 0\)$' <<<"$lines" || true)
  note=$(sed -E 's/^([a-z_]+)_fuzz: ([^ ]+) inputs, cov ([^,]+),.*/\1 \2 inputs cov \3/' <<<"$lines" |
    paste -sd ';' - | sed 's/;/; /g')
  if [ "$total" -gt 0 ]; then
    record "fuzzers, 30 s each" "$status" $((total - fail)) "$fail" 0 "$note"
  else
    record "fuzzers, 30 s each" "$status"
  fi
fi

if [ "$built" -eq 1 ]; then
  echo "== browser tests"
  status=0
  ORVANE_BUILD_DIR="$PWD/build" run node node --test --test-reporter=tap \
    --test-concurrency="$(( jobs < 4 ? jobs : 4 ))" tests/ui/ tools/pictures/ tools/videos/ || status=$?
  count() { sed -n "s/^# $1 \([0-9]*\)$/\1/p" "$logs/node.log" | tail -n 1; }
  pass=$(count pass) fail=$(count fail) cancelled=$(count cancelled) skip=$(count skipped) todo=$(count todo)
  if [ -n "$pass" ]; then
    record "browser tests (node --test)" "$status" "$pass" $((fail + cancelled)) $((skip + todo))
  else
    record "browser tests (node --test)" "$status"
  fi
fi

seconds=$(( $(date +%s) - started ))
echo "== summary, after $(( seconds / 60 )) min $(( seconds % 60 )) s"
versions
printf '%s\n' "${summary[@]}"
echo "all: $passed passed, $failed failed, $skipped skipped"
[ "$stages_failed" -eq 0 ]
