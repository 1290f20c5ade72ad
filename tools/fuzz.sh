#!/usr/bin/env bash
# Fuzzes every reader of outside input (tests/fuzz/) for SECONDS each, one after the other, with
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer (clang). Installs clang and its
# runtimes through the set-up when they are missing, builds in build/fuzz/build, keeps the growing
# corpus of each target in build/fuzz/corpus/TARGET and what breaks it in build/fuzz/crashes/TARGET.
# Prints one line per target; exits 1 on any crash, hang, sanitizer report or broken invariant,
# naming the target and the input that reproduces it (copy that file into
# tests/fuzz/reproducers/TARGET/ once mended, so that ./test -L fuzz replays it for good).
#
# usage: tools/fuzz.sh SECONDS [TARGET...]    (targets: the folders of tests/fuzz/corpus)
set -euo pipefail

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fuzz_dir="$root_dir/build/fuzz"
sources="$root_dir/tests/fuzz"

if ! [[ "${1:-}" =~ ^[0-9]+$ ]] || [ "$1" -eq 0 ]; then
  echo "usage: $0 SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for corpus in "$sources"/corpus/*/; do
    targets+=("$(basename "$corpus")")
  done
fi

"$root_dir/tools/setup.sh" fuzz

# Everything the targets link is instrumented for coverage and checked by both sanitizers; any
# report ends the run (no recovering), so that libFuzzer keeps the input.
sanitizers="address,undefined"
cmake -S "$root_dir" -B "$fuzz_dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DMOGURA_FUZZ=ON -DMOGURA_BUILD_TESTS=OFF -DMOGURA_SPEECH_CACHE=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,$sanitizers -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitizers" >/dev/null
cmake --build "$fuzz_dir/build" --target fuzz_targets -j"$(nproc)" >"$fuzz_dir/build.log" 2>&1 \
  || { tail -n 30 "$fuzz_dir/build.log" >&2; echo "fuzz: the build failed (see $fuzz_dir/build.log)" >&2; exit 1; }

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root_dir/tools/sanitize/lsan.supp:print_suppressions=0"

scratch_parent() {
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    echo /dev/shm
  else
    mkdir -p "$fuzz_dir/tmp" && echo "$fuzz_dir/tmp"
  fi
}

# One target: its line on stdout, its log in build/fuzz/logs. Fails when libFuzzer found anything.
fuzz_one() {
  local target=$1
  local program="$fuzz_dir/build/tests/fuzz/fuzz_$target"
  local corpus="$fuzz_dir/corpus/$target" crashes="$fuzz_dir/crashes/$target" log="$fuzz_dir/logs/$target.log"
  # The targets make their temporary folders under TMPDIR: in memory where the machine has a tmpfs,
  # since the files' atomic saves sync to disk. One that a crash left behind goes with scratch.
  local scratch
  scratch=$(mktemp -d "$(scratch_parent)/mogura-fuzz-$target-XXXXXX")
  if [ ! -x "$program" ]; then
    echo "fuzz: $target: no such target (see tests/fuzz/CMakeLists.txt)"
    return 1
  fi
  mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
  local seeds=("$sources/corpus/$target")
  [ -d "$sources/reproducers/$target" ] && seeds+=("$sources/reproducers/$target")
  # A dictionary of the words the reader knows, where the target has one.
  local words=()
  [ -f "$sources/dictionaries/$target.dict" ] && words=(-dict="$sources/dictionaries/$target.dict")
  # New inputs go to the first folder: the tree's seed corpus stays as it is. Leaks are looked for
  # when the run ends, not after every input that allocates more than it frees: Qt's caches make
  # that most inputs, and the look costs more than the input (35 instead of 500 runs a second).
  local status=0
  TMPDIR="$scratch" "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -detect_leaks=0 \
    -artifact_prefix="$crashes/" -print_final_stats=1 "${words[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
  rm -rf "$scratch"
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ "$status" -ne 0 ]; then
    local reproducer what
    reproducer=$(sed -n 's/.*Test unit written to //p' "$log" | tail -n 1)
    what=$(grep -m 1 -E '^==[0-9]+==ERROR|runtime error|invariant broken|ALARM|out-of-memory|deadly signal' "$log" || true)
    echo "fuzz: $target: FAILED after ${runs:-?} runs: ${what:-libFuzzer ended with status $status}"
    echo "fuzz: $target: reproducer: ${reproducer:-none written}; log: $log"
    return 1
  fi
  echo "fuzz: $target: ${runs:-?} runs in ${seconds} s, no failure ($(find "$corpus" -type f | wc -l) inputs in its corpus)"
}

failed=0
for target in "${targets[@]}"; do
  fuzz_one "$target" || failed=1
done
exit "$failed"
