#!/usr/bin/env bash
# Builds every fuzz target (tests/fuzz/<name>_fuzz.cpp), linked with libFuzzer
# against the project's libraries, then fuzzes the targets within one budget, as
# many at a time as there are build jobs (QV_JOBS or the number of processors).
#   run_fuzz.sh [build-folder]
# The build folder is the sanitized build made by clang (tools/test's build, whose
# libraries carry the fuzzers' coverage feedback), or a folder this script
# configures so when it has no build yet.
# QV_FUZZ_BUDGET  total seconds of fuzzing shared by all targets (default 600): each
#                 target gets its share whatever the number run at a time
# QV_FUZZ_ONLY    fuzz only the target of this name
# Each target starts from its corpus (tests/fuzz/corpus/<name>/) and the inputs
# found by earlier runs in this build folder. An input that fails is kept in
# <build-folder>/findings/<name>/: once fixed, add it to the corpus, where the
# ordinary tests replay it. Exits non-zero when any target failed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tools/common.sh"
out=${1:-$root/build/fuzz}
mkdir -p "$out"
out=$(cd "$out" && pwd)
budget=${QV_FUZZ_BUDGET:-600}
# Targets that draw text start fontconfig and cairo, whose caches live as long as
# the process: their leak reports are not ours (tools/lsan.supp), also when this
# script runs outside tools/test.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp:print_suppressions=0}"

if [ ! -f "$out/build.ninja" ]; then
  if ! command -v clang++ >/dev/null; then
    echo "run_fuzz: clang++ not found (Debian: clang, libclang-rt-14-dev)" >&2
    exit 1
  fi
  CC=clang CXX=clang++ cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_SANITIZE=ON -DQV_FUZZ=ON -DQV_BUILD_BENCH=OFF
fi
cmake --build "$out" -j "$jobs" -t qv_fuzz_targets

names=()
for source in "$root"/tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" _fuzz.cpp)
  if [ -z "${QV_FUZZ_ONLY:-}" ] || [ "$QV_FUZZ_ONLY" = "$name" ]; then names+=("$name"); fi
done
[ ${#names[@]} -gt 0 ] || { echo "run_fuzz: no targets" >&2; exit 1; }
seconds=$(( budget / ${#names[@]} ))
[ "$seconds" -ge 5 ] || seconds=5

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# fuzz_one <name>: fuzzes one target for its share of the budget; its output goes to
# <build-folder>/logs/<name>.log, shown once it ends so that targets run side by side
# do not mix their lines.
fuzz_one() {
  local name=$1 work="$out/corpus-work/$1" findings="$out/findings/$1" seeds=()
  mkdir -p "$work" "$findings"
  [ -d "$root/tests/fuzz/corpus/$name" ] && seeds=("$root/tests/fuzz/corpus/$name")
  (cd "$work" && "$out/fuzz/${name}_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 \
     -timeout=25 -print_final_stats=1 -artifact_prefix="$findings/" "$work" "${seeds[@]}") \
     >"$out/logs/$name.log" 2>&1
}
rm -rf "$out/logs"
mkdir -p "$out/logs"
declare -A pid_name=()
failed=()
# reap: waits for one running target, shows its output and notes a failure.
reap() {
  local pid status=0
  wait -n -p pid || status=$?
  local name=${pid_name[$pid]}
  unset "pid_name[$pid]"
  echo "=== $name: $seconds s"
  cat "$out/logs/$name.log"
  [ "$status" -eq 0 ] || failed+=("$name")
}
for name in "${names[@]}"; do
  while [ ${#pid_name[@]} -ge "$jobs" ]; do reap; done
  fuzz_one "$name" &
  pid_name[$!]=$name
done
while [ ${#pid_name[@]} -gt 0 ]; do reap; done
if [ ${#failed[@]} -gt 0 ]; then
  echo "run_fuzz: failed: ${failed[*]} (inputs in $out/findings/)" >&2
  exit 1
fi
