#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it; arguments go to the game.
# JOBS sets the number of parallel build jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
source scripts/build-settings.sh
cmake -S . -B build "${build_options[@]}"
cmake --build build -j "$jobs" --target Trevinor
exec build/bin/Trevinor "$@"
