#!/usr/bin/env bash
# Serves the sample promotion information and pictures on 127.0.0.1 so that the promotion
# buttons of the title and the main scene can be seen:
#   scripts/serve-promo-sample.sh [PORT]     (default 8765; build first)
#   build/sorvel --promo-url http://127.0.0.1:8765/sorvelg/info.php
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
port="${1:-8765}"
assets="$root/build/assets"
if [[ ! -d "$assets" ]]; then
  echo "serve-promo-sample: build first (scripts/test.sh or scripts/play.sh)" >&2
  exit 1
fi
site="$(mktemp -d)"
trap 'rm -rf "$site"' EXIT
mkdir -p "$site/sorvelg" "$site/img"
sed "s|@BASE@|http://127.0.0.1:$port|g" "$root/promo/sample/info.json" > "$site/sorvelg/info.php"
# Placeholder pictures from the generated pack stand in for the adverts' artwork.
cp "$assets/common/button_sns_t.png" "$site/img/sample_ad_first.png"
cp "$assets/common/button_sns_f.png" "$site/img/sample_ad_second.png"
cp "$assets/common/button_sns_l.png" "$site/img/sample_ad_third.png"
echo "serving the sample promotion on http://127.0.0.1:$port/sorvelg/info.php"
cd "$site"
exec python3 -m http.server "$port" --bind 127.0.0.1
