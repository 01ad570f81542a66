#!/usr/bin/env bash
# Runs the programs installed under PREFIX as a user would: from a folder of their own, with
# a fresh home and XDG folders, no build folder on any path. They must list the catalogue's
# profiles and convert a clip with a text mark, which loads the installed Qt effects module.
#   tests/install/run_installed.sh PREFIX WORK_FOLDER
set -euo pipefail
prefix=$(realpath "$1")
work=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

home=$work/home
mkdir -p "$home" "$work/out"
ffmpeg -v error -nostdin -f lavfi -i testsrc=size=160x120:rate=10:duration=1 \
  -f lavfi -i sine=frequency=440:duration=1 -c:v mpeg4 -c:a mp2 "$work/clip.avi"

installed() {
  (cd "$work" && env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" QT_QPA_PLATFORM=offscreen "$@")
}

profiles=$(installed "$prefix/bin/kestrel-cli" profiles) || fail "kestrel-cli profiles failed"
grep -q "2604  .*AVI" <<<"$profiles" || fail "profile 2604 not listed: $profiles"
if grep -q "not in the catalogue" <<<"$profiles"; then fail "the catalogue was not found"; fi

# The dynamic loader names every object it opens: the effects module must be the installed one.
installed env LD_DEBUG=files "$prefix/bin/kestrel-cli" convert --profile 2604 \
  --output-dir "$work/out" --text Kestrel "$work/clip.avi" >"$work/convert.log" 2>&1 ||
  fail "kestrel-cli convert failed: $(grep -v '^ *[0-9]*:' "$work/convert.log")"
loaded=$(grep -o "file=[^ ]*libkestrel_effects_qt.so" "$work/convert.log" | sort -u)
[[ "$loaded" == "file=$prefix/lib/kestrel/libkestrel_effects_qt.so" ]] ||
  fail "effects module loaded from '${loaded:-nowhere}', not from $prefix/lib/kestrel"
streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$work/out/clip_(new).avi") ||
  fail "no readable output"
[[ "$(sort <<<"$streams" | tr '\n' ' ')" == "audio video " ]] || fail "output streams: $streams"

