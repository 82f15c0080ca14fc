#!/usr/bin/env bash
# Checks what a listener installs: the desktop entry and the AppStream metainfo validate, and the
# Debian package that CPack builds holds the program, its launcher, library, icons and desktop
# files, with the fields and dependencies a desktop needs.
# Usage: check-package.sh BUILD-DIR APP-ID
set -euo pipefail
build_dir="$1"
app_id="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

desktop-file-validate "$build_dir/$app_id.desktop" || fail "desktop entry does not validate"
appstreamcli validate --no-net --pedantic "$build_dir/$app_id.metainfo.xml" || fail "metainfo does not validate"

(cd "$build_dir" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="$(ls "$work"/out/*.deb 2>/dev/null | head -n 1)"
[[ -n "$deb" ]] || { echo "FAIL: no package built" >&2; exit 1; }
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == varnel-radio-player ]] || fail "Package is $(field Package)"
[[ "$(field Section)" == sound ]] || fail "Section is $(field Section)"
depends="$(field Depends)"
echo "Depends: $depends"
for needed in libqt6core6 libgstreamer1.0-0 libqt6dbus6 gstreamer1.0-plugins-good gstreamer1.0-plugins-base \
  gstreamer1.0-libav glib-networking qt6-qpa-plugins fonts-roboto fonts-material-design-icons-iconfont; do
  grep -q "\b$needed\b" <<<"$depends" || fail "Depends lacks $needed"
done

dpkg-deb -x "$deb" "$work/root"
root="$work/root"
libdir="$(dirname "$(find "$root/usr/lib" -name varnel-radio-player -type f -perm -u+x | head -n 1)")"
[[ -d "$libdir" ]] || fail "no program under /usr/lib"
for file in varnel-radio-player libdiscord-rpc.so app_icon.ico; do
  [[ -f "$libdir/$file" ]] || fail "$file is not beside the program"
done
[[ -L "$root/usr/bin/varnel-radio-player" ]] || fail "no launcher in /usr/bin"
[[ "$(readlink -f "$root/usr/bin/varnel-radio-player")" == "$libdir/varnel-radio-player" ]] \
  || fail "the launcher points to $(readlink "$root/usr/bin/varnel-radio-player")"
[[ -f "$root/usr/share/applications/$app_id.desktop" ]] || fail "no desktop entry"
[[ -f "$root/usr/share/metainfo/$app_id.metainfo.xml" ]] || fail "no metainfo"
[[ -f "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg" ]] || fail "no scalable icon"
for size in 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  if [[ ! -f "$png" ]]; then
    fail "no ${size} px icon"
  elif [[ "$(identify -format '%wx%h' "$png")" != "${size}x${size}" ]]; then
    fail "the ${size} px icon is $(identify -format '%wx%h' "$png")"
  fi
done
grep -q "^Icon=$app_id$" "$root/usr/share/applications/$app_id.desktop" || fail "the desktop entry names another icon"

if ((failures > 0)); then
  exit 1
fi
echo "package checks passed"
