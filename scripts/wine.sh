#!/usr/bin/env bash
# Runs a Windows program under Wine, as the Windows tests do: a Wine prefix of its own inside
# build-windows/ (WINEPREFIX overrides it), a Chinese system (code page 936) when the
# zh_CN.UTF-8 locale exists, no debug chatter and no offer to install Mono or Gecko.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build-windows/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win64
if [ -z "${VELMO_WINE_LANG:-}" ] && locale -a 2>/dev/null | grep -qix 'zh_CN.utf-\?8'; then
  VELMO_WINE_LANG=zh_CN.UTF-8
fi
export LANG=${VELMO_WINE_LANG:-C.UTF-8} LC_ALL=${VELMO_WINE_LANG:-C.UTF-8}
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
exec "$wine" "$@"
