#!/usr/bin/env bash
# Builds the game and its tests with AddressSanitizer (LeakSanitizer included) and
# UndefinedBehaviorSanitizer in build-sanitize/, then runs the unit suite, the fuzz replays and the
# end-to-end tests that do not time the game. Every report stops the process that made it
# (halt_on_error) and is written to build-sanitize/sanitizer-logs/, where the end-to-end tests'
# programs, whose output the harness does not keep, leave theirs too. Exits 1 when a test fails or
# any report was written. Extra arguments go to ctest (e.g. -R scores).
#
# Left out: the package test (it builds its own package), the screen-reader test and the tests
# that time the game (the journeys, the liveness guards): a sanitized program is two to three
# times slower, and they would fail for that alone.
set -euo pipefail

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$root_dir/build-sanitize"
logs="$build_dir/sanitizer-logs"

"$root_dir/tools/setup.sh" sanitize

sanitizers="address,undefined"
cmake -S "$root_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOGURA_BUILD_TESTS=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=$sanitizers -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitizers" >/dev/null

rm -rf "$logs"
mkdir -p "$logs"
# The build runs sanitized programs too (the speech cache's maker, the tests' discovery).
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:log_path=$logs/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$logs/ubsan"
export LSAN_OPTIONS="suppressions=$root_dir/tools/sanitize/lsan.supp:print_suppressions=0"
export MOGURA_REQUIRE_SPEECH=1

started=$SECONDS
status=0
cmake --build "$build_dir" -j"$(nproc)" >"$build_dir/build.log" 2>&1 \
  || { tail -n 30 "$build_dir/build.log" >&2; echo "sanitize: the build failed (see $build_dir/build.log)" >&2; status=1; }
if [ "$status" -eq 0 ]; then
  ctest --test-dir "$build_dir" --output-on-failure --parallel "${CTEST_PARALLEL_LEVEL:-2}" \
    --label-exclude 'package|orca' --exclude-regex '^(e2e\.journey|faults\.guard)\.' "$@" || status=1
fi

reports=$(find "$logs" -type f | sort)
if [ -n "$reports" ]; then
  for report in $reports; do
    echo "=== $report" >&2
    cat "$report" >&2
  done
  echo "sanitize: $(wc -l <<<"$reports") sanitizer reports (above)" >&2
  status=1
fi
echo "sanitize: $([ "$status" -eq 0 ] && echo "no report, every test passed" || echo FAILED)" \
  "in $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s"
exit "$status"
