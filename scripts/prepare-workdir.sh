#!/usr/bin/env bash
# Makes a folder ready for velmo: a default velmo.txt, an empty corpus cache file and font.ttf.
# Files already there are kept as they are, so a user's configuration is never overwritten.
set -euo pipefail
dir=${1:?usage: prepare-workdir.sh FOLDER}
mkdir -p "$dir"
cd "$dir"
if [ ! -e velmo.txt ]; then
  cat > velmo.txt <<'JSON'
{
  "translation": "bing",
  "sleep_seconds": 0.5,
  "offset": 0,
  "font_size": 9,
  "qq_key": "",
  "split": 0,
  "qq_secret": "",
  "baidu_key": "",
  "baidu_secret": "",
  "deepl_key": ""
}
JSON
fi
# The corpus cache file holding the empty key id.
[ -e corpus ] || printf '\x80\x03\x58\x00\x00\x00\x00\x71\x00\x2e' > corpus
if [ ! -e font.ttf ]; then
  font=/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf
  [ -f "$font" ] || { echo "missing $font (package fonts-droid-fallback)" >&2; exit 1; }
  cp "$font" font.ttf
fi
