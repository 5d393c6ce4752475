#!/usr/bin/env bash
# Regenerates assets/fonts/: the five static fonts of the interface (Archivo 400/800/900, Azeret
# Mono 400/700) taken from their npm packages and cut down with fontTools to the characters the
# interface shows, plus the fonts' OFL licences. Needs npm and pyftsubset (Debian: fonttools).
# The build does not run this: the subset fonts are committed.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v pyftsubset >/dev/null || { echo "pyftsubset is missing: apt-get install fonttools" >&2; exit 1; }
command -v npm >/dev/null || { echo "npm is missing" >&2; exit 1; }

archivo_package=@expo-google-fonts/archivo@0.4.2
azeret_package=@expo-google-fonts/azeret-mono@0.4.1

# Keep in step with the glyph ranges of src/screens/ui/fonts.cpp.
common="U+0020-007E,U+00A0-00FF,U+0102,U+0131,U+0152,U+0153,U+02C6,U+02DA,U+02DC"
common+=",U+0300,U+0301,U+0303,U+0304,U+0308"
common+=",U+2009,U+2013,U+2014,U+2018,U+2019,U+201A,U+201C,U+201D,U+201E,U+2022,U+2026"
common+=",U+2039,U+203A,U+2044,U+2074,U+20AC,U+2122,U+2191,U+2193,U+2212,U+2215,U+FEFF"
archivo_only="U+02BC,U+0309,U+0323,U+2032,U+2033"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "$archivo_package" "$azeret_package" >/dev/null)
mkdir -p "$work/archivo" "$work/azeret"
tar xzf "$work"/expo-google-fonts-archivo-*.tgz -C "$work/archivo"
tar xzf "$work"/expo-google-fonts-azeret-mono-*.tgz -C "$work/azeret"

out=assets/fonts
mkdir -p "$out"
subset() {  # source, target, code points
  pyftsubset "$1" --output-file="$2" --unicodes="$3" --layout-features='*' --notdef-outline
}
subset "$work/archivo/package/400Regular/Archivo_400Regular.ttf" "$out/Archivo-Regular.ttf" "$common,$archivo_only"
subset "$work/archivo/package/800ExtraBold/Archivo_800ExtraBold.ttf" "$out/Archivo-ExtraBold.ttf" "$common,$archivo_only"
subset "$work/archivo/package/900Black/Archivo_900Black.ttf" "$out/Archivo-Black.ttf" "$common,$archivo_only"
subset "$work/azeret/package/400Regular/AzeretMono_400Regular.ttf" "$out/AzeretMono-Regular.ttf" "$common"
subset "$work/azeret/package/700Bold/AzeretMono_700Bold.ttf" "$out/AzeretMono-Bold.ttf" "$common"
cp "$work/archivo/package/LICENSE_FONT" "$out/OFL-Archivo.txt"
cp "$work/azeret/package/LICENSE_FONT" "$out/OFL-AzeretMono.txt"
ls -l "$out"
