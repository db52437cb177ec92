#!/usr/bin/env bash
# Installs what is missing, builds the release and starts the tools window.
# Extra arguments are passed to the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAND_TESTS=OFF -DVAND_BENCH=OFF
cmake --build build/release -j "$(nproc)"
if [ -x build/release/tools/vandrel_tools ]; then
  cd build/release/tools
  exec ./vandrel_tools "$@"
fi
echo "The tools window is not built yet; the library and rinfill are in build/release."
