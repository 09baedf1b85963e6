#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the normal build, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build (skip it with KJ_SKIP_SANITIZE=1), and the fuzz
# targets are compiled with clang (not run; skip it with KJ_SKIP_FUZZ_BUILD=1).
# JOBS sets the number of parallel jobs (default: every core). KJ_PRUNE_BUILDS=1 removes each build
# folder once its tests have passed, so that the three never fill the disk together (CI sets it).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
source scripts/build-settings.sh
# A build folder whose tests have passed, removed when KJ_PRUNE_BUILDS=1.
prune() { if [ "${KJ_PRUNE_BUILDS:-0}" = 1 ]; then rm -rf "$1"; fi; }

cmake -S . -B build "${build_options[@]}"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
prune build

if [ "${KJ_SKIP_SANITIZE:-0}" != 1 ]; then
    cmake -S . -B build-asan "${sanitize_options[@]}"
    cmake --build build-asan -j "$jobs"
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
    prune build-asan
fi

if [ "${KJ_SKIP_FUZZ_BUILD:-0}" != 1 ]; then
    cmake -S . -B build-fuzz-check "${fuzz_options[@]}"
    cmake --build build-fuzz-check -j "$jobs" --target fuzzers
    prune build-fuzz-check
fi
