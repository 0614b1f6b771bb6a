#!/usr/bin/env bash
# Builds the property-stream fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time.
#   run_property_stream_fuzz.sh [build-folder] [seconds]
# The seconds default to QV_FUZZ_SECONDS, else 60. Exits non-zero when the fuzzer
# finds a crash, a sanitizer report, a leak or a wrong answer.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/fuzz}
seconds=${2:-${QV_FUZZ_SECONDS:-60}}
cxx=${CLANGXX:-clang++}
if ! command -v "$cxx" >/dev/null; then
  echo "run_property_stream_fuzz: $cxx not found (Debian: clang, libclang-rt-14-dev)" >&2
  exit 1
fi
mkdir -p "$out/property_stream_corpus"

sources=(
  "$root/tests/fuzz/property_stream_fuzz.cpp"
  "$root/foundation/property.cpp"
  "$root/foundation/property_stream.cpp"
  "$root/foundation/handles.cpp"
  "$root/foundation/digests.cpp"
)
"$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" "${sources[@]}" -lz -o "$out/property_stream_fuzz"

# Seeds: a version record, an object with children, the older variant, long fields.
seed() { printf "$2" > "$out/property_stream_corpus/$1"; }
seed version '\x04\xfd\x02\x00\x02'
seed tree '\x04\xfd\x02\x00\x02\x04\xfa\x02\x00\xc8\x04\x03\x02\x00\x07\x02\xfb\x00\x04\xfa\x02\x00\xc8\x06\x04\x03\x00\x01\x00\x00\x0a\x06\x0c\x00\x01\x00\x02\x00\x03\x00\x04\x02\xfc\x00\x02\xff\x00'
seed older '\x03\xfa\x00\xc8\x03\x05\x12\x34'
seed long '\x00\x00\x00\x00\x0a\x00\x00\x00\x01\x2c\x08hello\x05\x05\x07\x03abc\x03\x26\x02\x03\xa4'

exec "$out/property_stream_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 "$out/property_stream_corpus"
