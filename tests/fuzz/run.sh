#!/usr/bin/env bash
# Runs each libFuzzer target for a while on its seed corpus (tests/fuzz/corpus/<target>).
#   tests/fuzz/run.sh [seconds per target=30] [build folder=build-fuzz]
# The build folder is configured with -DTELLARO_FUZZ=ON and clang; the targets are built
# here. New inputs the fuzzer finds go to <build>/fuzz-corpus/<target>, never into the seed
# corpus; an input that fails is written to <build>/fuzz-findings/ and the run stops with
# its stack.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-30}"
build="${2:-$root/build-fuzz}"
targets=(jet_dialect connection_string)

cmake -S "$root" -B "$build" -DTELLARO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p "$build/fuzz-findings"
for t in "${targets[@]}"; do
  mkdir -p "$build/fuzz-corpus/$t"
  echo "== fuzz_$t for ${seconds}s"
  # The fuzzer's own exit status decides; the filter only thins out its progress lines.
  set +e
  "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-findings/$t-" \
    "$build/fuzz-corpus/$t" "$root/tests/fuzz/corpus/$t" 2>&1 | { grep -v '^#[0-9]*.*\(NEW\|REDUCE\|pulse\)' || true; }
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    echo "fuzz_$t found a failing input: see $build/fuzz-findings/"
    exit 1
  fi
done
