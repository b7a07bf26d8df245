#!/usr/bin/env bash
# The Debian package of a built tree: `cpack -G DEB` makes it in <build>/package, its Depends name
# the libraries the program links and those it opens late, and the program unpacked from it packs a
# folder on its own: it reads the assets installed beside it, and its desktop file and icon agree.
# Usage: deb_package_test.sh <build folder>. Runs as root or not (dpkg -x needs no rights).
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -f "$build"/package/parcelon-fast_*.deb
if ! (cd "$build" && cpack -G DEB -B "$build/package") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
fi
debs=("$build"/package/parcelon-fast_*.deb)
[ -f "${debs[0]}" ] || fail "no parcelon-fast_*.deb in $build/package"
deb=${debs[0]}
dpkg-deb --info "$deb"

# The package names of a field, one a line, without versions and alternatives apart.
names() { dpkg-deb --field "$deb" "$1" | sed 's/ *([^)]*)//g; s/ *[,|] */\n/g'; }
# Depends: from dpkg-shlibdeps (libc6, libglfw3, ...) and the libraries opened with dlopen.
depends=$(names Depends)
for package in libc6 libstdc++6 libglfw3 libcurl4 libonig5 libtiff6 librsvg2-2 libcairo2 \
  libglib2.0-0; do
  grep -qxF "$package" <<<"$depends" || fail "Depends lacks $package"
done
for package in zenity xclip xdg-utils; do
  grep -qxF "$package" <<<"$(names Recommends)" || fail "Recommends lacks $package"
done

root=$work/root
dpkg -x "$deb" "$root"
program=$root/usr/bin/parcelon-fast
[ -x "$program" ] || fail "usr/bin/parcelon-fast is not in the package"
[ -f "$root/usr/share/parcelon-fast/assets/fits-in-square-area.png" ] || fail "assets missing"

desktop=$root/usr/share/applications/zarovadav2.desktop
[ -f "$desktop" ] || fail "usr/share/applications/zarovadav2.desktop is not in the package"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$root/usr/bin/${exec_line%% *}" ] || fail "Exec=$exec_line names no installed program"
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
icons=("$root"/usr/share/icons/hicolor/*/apps/"$icon_name".png)
[ -f "${icons[0]}" ] || fail "no hicolor icon named $icon_name.png"
size=$(file -b "${icons[0]}" | sed -n 's/^PNG image data, \([0-9]*\) x \([0-9]*\),.*/\1x\2/p')
[ "$(basename "$(dirname "$(dirname "${icons[0]}")")")" = "$size" ] ||
  fail "${icons[0]#"$root"/} is $size pixels"

# The installed program reads <prefix>/share/parcelon-fast/assets before the source folder's: a
# name written there shows in its first log line.
echo "Parcelon Packaged" >"$root/usr/share/parcelon-fast/assets/app_name.txt"
mkdir "$work/project"
printf 'print("hello")\n' >"$work/project/hello.py"
if ! SPDLOG_LEVEL=info "$program" pack "$work/project" >"$work/pack.log" 2>&1; then
  cat "$work/pack.log" >&2
  fail "the unpacked program failed to pack a folder"
fi
grep -q "Starting Parcelon Packaged v" "$work/pack.log" ||
  { cat "$work/pack.log" >&2; fail "the unpacked program did not read its installed assets"; }
grep -q 'hello.py' "$work/project/.prcl/context_block.md" || fail "the block lacks hello.py"
echo "deb package: $(basename "$deb") packs a folder"
