#!/usr/bin/env bash
# Installs what is missing, builds the game and its asset pack (not the tests and benchmarks:
# scripts/test.sh and scripts/bench.sh build those), and starts it.
# SORVEL_WERROR=ON in the environment makes warnings errors, as for scripts/test.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh"
build="$root/build"
config=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [[ -n "${SORVEL_WERROR:-}" ]]; then
  config+=(-DSORVEL_WERROR="$SORVEL_WERROR")
fi
cmake -S "$root" -B "$build" -G Ninja "${config[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target sorvel sorvel_asset_pack
exec "$build/sorvel" "$@"
