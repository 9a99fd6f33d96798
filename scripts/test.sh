#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
#   scripts/test.sh              optimised build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
# The optimised run also runs the browser tests (scripts/browser-test.sh) once in each browser
# engine installed here (Chromium, Firefox, WebKitGTK) and names the engines it skipped.
# Extra arguments after -- go to ctest (for example -- -R DataManager).
# SORVEL_WERROR=ON in the environment makes warnings errors (CI does).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh"

build="$root/build"
config=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
browser=1
if [[ "${1:-}" == "--sanitize" ]]; then
  shift
  browser=0
  build="$root/build-asan"
  config=(-DCMAKE_BUILD_TYPE=Debug -DSORVEL_SANITIZE=ON)
fi
if [[ "${1:-}" == "--" ]]; then
  shift
fi
if [[ -n "${SORVEL_WERROR:-}" ]]; then
  config+=(-DSORVEL_WERROR="$SORVEL_WERROR")
fi

jobs=$(nproc)
cmake -S "$root" -B "$build" -G Ninja "${config[@]}" >/dev/null
cmake --build "$build" --parallel "$jobs"

export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" "$@"
if ((browser)) && [[ $# -eq 0 ]]; then
  "$root/scripts/browser-test.sh"
fi
