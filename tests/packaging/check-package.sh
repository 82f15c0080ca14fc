#!/usr/bin/env bash
# Checks what a listener installs: the desktop entry and the AppStream metainfo validate, and the
# Debian package that CPack builds holds the program, its launcher, library, icons, desktop files,
# man page, copyright and changelog, with the fields and dependencies a desktop needs, passes
# lintian without errors or warnings, and its binaries carry the hardening the build was made
# with.
# Usage: check-package.sh BUILD-DIR APP-ID HARDENING
#   HARDENING: full (fortify, stack protector, relro, bindnow), unfortified (all but fortify: a
#   build without optimisation), or none.
set -euo pipefail
build_dir="$1"
app_id="$2"
hardening="$3"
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
[[ "$(field Recommends)" == *qt6-wayland* ]] || fail "Recommends lacks qt6-wayland: $(field Recommends)"
while IFS= read -r line; do
  ((${#line} < 80)) || fail "a description line has ${#line} characters: $line"
done < <(field Description)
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

# What the package runs when it is installed or removed: nothing. The presence library's folder
# is the program's own, not one of the dynamic linker's.
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm triggers; do
  [[ ! -e "$work/control/$script" ]] || fail "the package has a $script: $(cat "$work/control/$script")"
done

doc="$root/usr/share/doc/varnel-radio-player"
[[ -f "$root/usr/share/man/man1/varnel-radio-player.1.gz" ]] || fail "no man page for the launcher"
if [[ ! -f "$doc/changelog.Debian.gz" ]]; then
  fail "no changelog.Debian.gz"
else
  changelog_version="$(zcat "$doc/changelog.Debian.gz" | dpkg-parsechangelog -l - -S Version)"
  [[ "$changelog_version" == "$(field Version)" ]] \
    || fail "the changelog's latest entry is $changelog_version, the package is $(field Version)"
fi
# The copyright in the machine-readable form: the format line first, a Files paragraph with its
# copyright and licence, and the text of every licence named without one.
if [[ ! -f "$doc/copyright" ]]; then
  fail "no copyright"
else
  [[ "$(head -n 1 "$doc/copyright")" == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] \
    || fail "the copyright is not in the machine-readable form"
  awk -v RS= -F '\n' '
    {
      files = copyright = text = 0
      licence = ""
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^Files: /) files = 1
        if ($i ~ /^Copyright: /) copyright = 1
        if ($i ~ /^License: /) { licence = substr($i, 10); text = $(i + 1) ~ /^ / }
      }
      if (files) {
        ++files_paragraphs
        if (!copyright || licence == "") problems = problems " a Files paragraph lacks Copyright or License;"
      }
      if (licence != "") { if (text) written[licence] = 1; else named[licence] = 1 }
    }
    END {
      if (!files_paragraphs) problems = problems " no Files paragraph;"
      for (licence in named) if (!(licence in written)) problems = problems " no text of the licence " licence ";"
      if (problems) { print "copyright:" problems; exit 1 }
    }' "$doc/copyright" || fail "the copyright does not hold together"
fi

# lintian, as Debian's archive checks a package: no error, no warning. Its notes (I:) and
# pedantic remarks are shown, not held against the package, except those about hardening where
# the build was hardened.
lintian_status=0
lintian_output="$(lintian --fail-on error,warning --display-info --pedantic --tag-display-limit 0 "$deb" 2>&1)" \
  || lintian_status=$?
[[ -z "$lintian_output" ]] || echo "$lintian_output"
if ((lintian_status == 1)) || grep -qE '^[EW]: ' <<<"$lintian_output"; then
  fail "lintian reports errors or warnings"
elif ((lintian_status != 0)); then
  fail "lintian did not run (exit status $lintian_status)"
fi
if [[ "$hardening" != none ]]; then
  unmet="$(grep -E '^[A-Z]: .*hardening-' <<<"$lintian_output" || true)"
  [[ "$hardening" == full ]] || unmet="$(grep -v 'hardening-no-fortify-functions' <<<"$unmet" || true)"
  [[ -z "$unmet" ]] || fail "the binaries lack hardening: $unmet"
  # lintian has no word on the stack protector.
  for binary in "$libdir/varnel-radio-player" "$libdir/libdiscord-rpc.so"; do
    [[ "$(readelf --dyn-syms -W "$binary")" == *" __stack_chk_fail@"* ]] || fail "$(basename "$binary") has no stack protector"
  done
fi

if ((failures > 0)); then
  exit 1
fi
echo "package checks passed"
