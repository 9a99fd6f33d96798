#!/usr/bin/env bash
# Builds the fuzz driver and runs each fuzz target (saved game, story script, promotion
# response, frame list, particle file) for a while, headless.
#   scripts/fuzz.sh                 300 s per target, optimised build in build/
#   scripts/fuzz.sh 60              60 s per target
#   scripts/fuzz.sh --sanitize 60   under AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/)
# A fault stops the run and writes the case to build*/fuzz/fuzz-crash-<target>-<seed>.bin;
# `sorvel_fuzz --target T --replay FILE` runs it again. SORVEL_FUZZ_SEED picks the seed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh"

build="$root/build"
config=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [[ "${1:-}" == "--sanitize" ]]; then
  shift
  build="$root/build-asan"
  config=(-DCMAKE_BUILD_TYPE=Debug -DSORVEL_SANITIZE=ON)
fi
seconds="${1:-300}"
seed="${SORVEL_FUZZ_SEED:-$(date +%s)}"

cmake -S "$root" -B "$build" -G Ninja "${config[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target sorvel_fuzz

export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
artifacts="$build/fuzz"
mkdir -p "$artifacts"
status=0
for target in save story promo frames particles; do
  # The decoders' own complaints about broken pictures go to stderr by the thousand: they are
  # kept in a file, and shown only when the run finds a fault.
  errors="$artifacts/$target.stderr.txt"
  if ! "$build/tests/fuzz/sorvel_fuzz" --target "$target" --seconds "$seconds" --seed "$seed" \
    --artifact-dir "$artifacts" 2>"$errors"; then
    status=1
    echo "fuzz: $target found a fault (seed $seed); the end of its output:"
    tail -n 20 "$errors"
  fi
done
exit "$status"
