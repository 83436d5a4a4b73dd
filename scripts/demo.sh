#!/usr/bin/env bash
# Builds the release deliverables and runs the main job: the stand-in console host loads the modules.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTR_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"
"$build/bin/vdcoreconsole" "$@"
