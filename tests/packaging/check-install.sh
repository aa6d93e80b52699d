#!/usr/bin/env bash
# An installed copy, as `cmake --install --strip` makes it in an empty prefix: the desktop layout,
# files the desktop's own validators accept, and an executable that still reads its version block
# after stripping and answers its options with no display at all.
#   check-install.sh <build folder> <project version> <module probe>
set -euo pipefail
build=$1
version=$2
probe=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" --strip >/dev/null

id=com.kestrova.Voxtrel
desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
for f in bin/voxtrel share/voxtrel/license.txt share/voxtrel/Languages/LanguageCodes.csv \
    share/voxtrel/Languages/German.lang.txt "${desktop#"$prefix/"}" \
    share/icons/hicolor/scalable/apps/$id.svg "${metainfo#"$prefix/"}" share/man/man1/voxtrel.1.gz \
    share/doc/voxtrel/copyright share/doc/voxtrel/changelog.gz; do
    [[ -f $prefix/$f ]] || fail "$f is not installed"
done
# The installed executable must find its files under share/voxtrel, not beside it.
[[ $(ls "$prefix/bin") == voxtrel ]] || fail "bin/ holds more than voxtrel: $(ls "$prefix/bin")"

desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $id.desktop"
appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli rejects $id.metainfo.xml"
release=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | cut -d '"' -f 2)
[[ $release == "$version" ]] || fail "the newest release in the metainfo is '$release', the project is $version"

newest=$(gzip -dc "$prefix/share/doc/voxtrel/changelog.gz" | head -n 1)
[[ $newest == "voxtrel ($version) "* ]] || fail "the changelog's newest entry is '$newest', the project is $version"
gzip -dc "$prefix/share/man/man1/voxtrel.1.gz" | grep -q "\"Voxtrel $version\"" ||
    fail "the manual page does not name version $version"

exe=$prefix/bin/voxtrel
! readelf -S "$exe" | grep -q '\.symtab' || fail "bin/voxtrel is not stripped"
noscreen=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

answer=$("${noscreen[@]}" "$exe" --version) || fail "--version failed"
[[ $answer == "Voxtrel $version" ]] || fail "--version said '$answer'"

answer=$("${noscreen[@]}" "$exe" --help) || fail "--help failed"
[[ $answer == "Usage: voxtrel [FILE...]"* ]] || fail "--help said '$answer'"

status=0
complaint=$("${noscreen[@]}" "$exe" --verbose 2>&1 >/dev/null) || status=$?
[[ $status -eq 2 && $complaint == *"unknown option '--verbose'"* ]] ||
    fail "--verbose ended with $status: '$complaint'"
# The modules, loaded on first use, are where the executable looks for them.
for module in http microphone; do
    [[ -f $prefix/lib/voxtrel/libvoxtrel-$module.so ]] || fail "lib/voxtrel/libvoxtrel-$module.so is not installed"
done
cp "$probe" "$prefix/bin/"
"$prefix/bin/$(basename "$probe")" || fail "an installed program cannot load the modules"

echo "installed copy checked"
