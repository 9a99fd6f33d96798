#!/usr/bin/env bash
# Builds the optimised tree in build/ and runs every benchmark program headless, then prints
# the table of figures against their goals and writes it to build/bench/summary.md.
#   scripts/bench.sh             every benchmark
#   scripts/bench.sh game lap    only bench_game and bench_lap (names without "bench_")
# Each program's whole output is kept in build/bench/<program>.txt.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh"

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# Every folder of bench/ with a CMakeLists.txt builds bench_<folder>.
programs=()
if (($# > 0)); then
  for name in "$@"; do
    programs+=("bench_${name#bench_}")
  done
else
  for list in "$root"/bench/*/CMakeLists.txt; do
    programs+=("bench_$(basename "$(dirname "$list")")")
  done
fi
cmake --build "$build" --parallel "$(nproc)" --target sorvel "${programs[@]}"

export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy

out="$build/bench"
mkdir -p "$out"
rows=()
failed=0
for program in "${programs[@]}"; do
  folder="${program#bench_}"
  binary="$out/$folder/$program"
  log="$out/$program.txt"
  echo "bench: $program"
  start=$SECONDS
  status=0
  "$binary" >"$log" 2>&1 || status=$?
  echo "bench: $program took $((SECONDS - start)) s (output in ${log#"$root"/})"
  if ((status != 0)); then
    failed=1
    rows+=("| $program | - | failed with exit status $status (see ${log#"$root"/}) | no |")
  fi
  while IFS= read -r line; do
    rows+=("| ${line#summary: } |")
  done < <(grep '^summary: ' "$log" || true)
done

table="$out/summary.md"
{
  echo "| figure | goal | measured (median) | met |"
  echo "|---|---|---|---|"
  for row in "${rows[@]}"; do
    echo "$row"
  done
} >"$table"
echo
cat "$table"
echo
echo "bench: table written to ${table#"$root"/}"
exit "$failed"
