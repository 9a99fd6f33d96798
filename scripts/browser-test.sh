#!/usr/bin/env bash
# Builds the browser version (scripts/web.sh --build) and runs its tests in headless Chromium
# with phone emulation (web/tests/browser_test.py; -k NAME runs only the tests named so).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/web.sh" --build
cmake --build "$root/build" --target sorvel  # the desktop's screenshots to compare with
exec python3 "$root/web/tests/browser_test.py" --site "$root/build-web/site" \
  --native "$root/build/sorvel" "$@"
