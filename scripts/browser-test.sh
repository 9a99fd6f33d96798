#!/usr/bin/env bash
# Builds the browser version (scripts/web.sh --build) and runs its tests
# (web/tests/browser_test.py) once in each browser engine installed here:
#   blink   Debian's chromium (headless, DevTools protocol)
#   gecko   Debian's firefox-esr (headless, WebDriver BiDi; under Xvfb for WebGL, PulseAudio
#           with a null sink for audio)
#   webkit  Debian's webkit2gtk-driver (MiniBrowser over W3C WebDriver, under Xvfb)
# Options:
#   --install         first install every engine's Debian packages that are missing
#   --install-only    only that
#   --engine NAME     only this engine (repeatable)
#   -k NAME           only the tests whose name contains NAME
# Engines run side by side on a machine with 6 or more cores, one after another otherwise.
# The exit status is 0 when every engine that ran passed; it names the engines run and the
# engines skipped because they are not installed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
engines=() install=0 pass=()
while (($#)); do
  case $1 in
    --install) install=1 ;;
    --install-only) install=2 ;;
    --engine) engines+=("$2"); shift ;;
    -k) pass+=(-k "$2"); shift ;;
    *) echo "browser-test.sh: unknown option $1 (--install, --engine NAME, -k NAME)" >&2; exit 2 ;;
  esac
  shift
done
((${#engines[@]})) || engines=(blink gecko webkit)

declare -A packages=([blink]="chromium" [gecko]="firefox-esr xvfb pulseaudio"
                     [webkit]="webkit2gtk-driver xvfb")
declare -A binary=([blink]=/usr/bin/chromium [gecko]=/usr/bin/firefox-esr
                   [webkit]=/usr/bin/WebKitWebDriver)
if ((install)); then
  missing=()
  for e in "${engines[@]}"; do
    for p in ${packages[$e]}; do
      [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) == "install ok installed" ]] ||
        missing+=("$p")
    done
  done
  if ((${#missing[@]})); then
    echo "browser-test: installing ${missing[*]}"
    sudo=""; [[ $(id -u) -ne 0 ]] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" </dev/null >/dev/null
  fi
  ((install == 1)) || exit 0
fi
run=() skipped=()
for e in "${engines[@]}"; do
  [[ -n ${binary[$e]:-} ]] || { echo "browser-test.sh: no engine $e (blink, gecko, webkit)" >&2; exit 2; }
  if [[ -x ${binary[$e]} ]]; then run+=("$e"); else skipped+=("$e"); fi
done
if ((${#run[@]} == 0)); then
  echo "browser tests: no engine installed (skipped: ${skipped[*]}; scripts/browser-test.sh --install)"
  exit 0
fi

"$root/scripts/web.sh" --build
cmake --build "$root/build" --target sorvel  # the desktop's screenshots to compare with

one() {  # one ENGINE: its tests, each line marked with the engine's name
  local t0=$SECONDS status=0
  python3 -u "$root/web/tests/browser_test.py" --engine "$1" --site "$root/build-web/site" \
    --native "$root/build/sorvel" "${pass[@]}" 2>&1 | sed -u "s/^/[$1] /" || status=$?
  echo "[$1] took $((SECONDS - t0)) s"
  return $status
}
declare -A result
if (($(nproc) >= 6)); then
  declare -A pid
  for e in "${run[@]}"; do one "$e" & pid[$e]=$!; done
  for e in "${run[@]}"; do if wait "${pid[$e]}"; then result[$e]=passed; else result[$e]=FAILED; fi; done
else
  for e in "${run[@]}"; do if one "$e"; then result[$e]=passed; else result[$e]=FAILED; fi; done
fi
summary="" failed=0
for e in "${run[@]}"; do
  summary+="${summary:+, }$e ${result[$e]}"
  [[ ${result[$e]} == passed ]] || failed=1
done
echo "browser tests: ran $summary; skipped (not installed): ${skipped[*]:-none}"
exit $failed
