#!/usr/bin/env bash
# Installs a build folder into a fresh prefix, runs the installed programs there, and checks
# the desktop entry, the AppStream metainfo and the icons.
#   tests/install/installed_layout.sh BUILD_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
"$here/run_installed.sh" "$prefix" "$work/run"
# An installed program keeps its settings in the XDG folders, never beside itself.
for file in "$prefix"/bin/*; do
  case ${file##*/} in
    kestrel | kestrel-cli | kestrel-player) ;;
    *) fail "$file was written beside the programs" ;;
  esac
done

share=$prefix/share
desktop-file-validate "$share/applications/org.kestrel.Kestrel.desktop" ||
  fail "desktop entry rejected"
appstreamcli validate --no-net "$share/metainfo/org.kestrel.Kestrel.metainfo.xml" >"$work/as.log" ||
  fail "metainfo rejected: $(cat "$work/as.log")"
groff -man -ww -z "$share/man/man1/kestrel-cli.1" 2>&1 | grep . && fail "man page warnings"

# Each picture of the icon is a PNG of its folder's size (width and height from its header).
pngs=("$share"/icons/hicolor/*x*/apps/org.kestrel.Kestrel.png)
((${#pngs[@]} >= 4)) || fail "icon pictures: ${pngs[*]}"
for png in "${pngs[@]}"; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  read -r -d '' -a header < <(od -An -tu1 -N24 "$png") || true
  [[ "${header[*]:1:3}" == "80 78 71" ]] || fail "$png is not a PNG"
  width=$(((header[18] << 8) | header[19]))
  height=$(((header[22] << 8) | header[23]))
  [[ "${width}x${height}" == "$size" ]] || fail "$png is ${width}x${height}"
done
[[ -s "$share/icons/hicolor/scalable/apps/org.kestrel.Kestrel.svg" ]] || fail "no scalable icon"
