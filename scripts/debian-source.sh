#!/usr/bin/env bash
# Fetches Debian source packages (unpacked, with Debian's patches applied) into a folder, through
# a private deb-src list made from the machine's own Debian apt sources. The machine's apt
# configuration is left alone and no package host is named here.
#   debian-source.sh DEST_FOLDER PACKAGE...
# A package already unpacked in DEST_FOLDER (a folder named PACKAGE-VERSION) is not fetched again.
set -euo pipefail
dest=${1:?usage: debian-source.sh DEST_FOLDER PACKAGE...}
shift
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

wanted=()
for p in "$@"; do
  compgen -G "$dest/$p-[0-9]*/" >/dev/null || wanted+=("$p")
done
[ ${#wanted[@]} -eq 0 ] && exit 0

apt_dir="$dest/.apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/parts"
# Debian's own entries only (those signed with the Debian archive key), turned into deb-src.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  awk -v RS= -v ORS='\n\n' '/debian-archive-keyring/' "$f" |
    sed -e 's/^Types:.*$/Types: deb-src/' > "$apt_dir/parts/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n -e '/debian/s/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" > "$apt_dir/parts/$(basename "$f" .list)-src.list"
done
opts=(-o Dir::Etc::sourcelist=/dev/null -o "Dir::Etc::sourceparts=$apt_dir/parts"
      -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache::archives=$apt_dir/archives")
mkdir -p "$apt_dir/archives/partial"
# The private lists are refreshed when they are more than a day old.
if [ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -mtime -1 -print -quit)" ]; then
  apt-get "${opts[@]}" update -qq
fi
cd "$dest"
# One package at a time; when the newest version's files cannot be had (a mirror may carry only
# some), the older versions the lists name are tried in turn.
for p in "${wanted[@]}"; do
  apt-get "${opts[@]}" source -qq "$p" && continue
  fetched=""
  for v in $(apt-cache "${opts[@]}" showsrc "$p" 2>/dev/null | sed -n 's/^Version: //p' | sort -u -r -V | tail -n +2); do
    if apt-get "${opts[@]}" source -qq "$p=$v"; then fetched=$v; break; fi
  done
  [ -n "$fetched" ] || { echo "debian-source: cannot fetch the source of $p" >&2; exit 1; }
done
