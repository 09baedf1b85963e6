#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer into build-fuzz/ (or the folder given) and
# prints how to run them. Needs clang and its compiler-rt (Debian: clang, libclang-rt-dev).
# -rss_limit_mb and -malloc_limit_mb make an allocation the input cannot justify a finding.
# Undefined behaviour aborts the input (-fno-sanitize-recover), and the sanitizers report on
# standard error, so leave it open.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/build-fuzz"}
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS=-Wno-unknown-warning-option -DKJ_FUZZ=ON -DKJ_BUILD_TESTS=OFF -DKJ_BUILD_BENCH=OFF
cmake --build "$out" --target fuzzers
for fuzzer in "$out"/bin/*_fuzzer; do
    target=$(basename "$fuzzer" _fuzzer)
    dict=""
    [ -f "$root/fuzz/$target.dict" ] && dict=" -dict=$root/fuzz/$target.dict"
    echo "Run: $fuzzer -max_len=65536 -max_total_time=300 -rss_limit_mb=1024 -malloc_limit_mb=256$dict <work corpus> $root/fuzz/regressions/$target"
done
