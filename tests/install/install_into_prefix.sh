#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets:
# every built program in bin/ with a desktop entry and an icon, the parameter
# templates beside the processing program, and that program processing a
# survey in batch mode from there.
set -euo pipefail
build="$1"
toolsim="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

for program in brantholm corvell fenwray dellmoor; do
  [ -x "$build/bin/$program" ] || continue
  [ -x "$prefix/bin/$program" ] || fail "$program not installed"
  entry="$prefix/share/applications/$program.desktop"
  [ -f "$entry" ] || fail "no desktop entry for $program"
  # The firmware loader takes no file on its command line: its entry hands it none.
  argument=" %f"
  [ "$program" = fenwray ] && argument=""
  grep -qx "Exec=$prefix/bin/$program$argument" "$entry" || fail "Exec line of $entry: $(grep Exec "$entry")"
  grep -qx "Icon=$program" "$entry" || fail "Icon line of $entry"
  grep -q "^Name=." "$entry" || fail "Name line of $entry"
  if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
  fi
  icon="$prefix/share/icons/hicolor/scalable/apps/$program.svg"
  [ -s "$icon" ] && grep -q "<svg" "$icon" || fail "no icon for $program"
done
ls "$prefix/bin/CommonCopy/"ProcessMiningDecim_R7.ini > /dev/null || fail "parameter templates not installed"

# The installed program processes a survey from the prefix.
root="$work/root"
survey="$root/surveys"
mkdir -p "$survey" "$root/appdata/Tarnwick/Vortrel"
"$toolsim" gen --preset r7 --out "$survey" > /dev/null
cp "$survey"/*.cal "$root/appdata/Tarnwick/Vortrel/"
dth=$(ls "$survey"/*.dth | head -n 1)
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM VORTREL_ROOT="$root" "$prefix/bin/brantholm" /QP "$dth" || status=$?
[ "$status" -eq 0 ] || fail "installed brantholm /QP exit code $status"
ls "$survey"/*.txt "$survey"/*.csv > /dev/null || fail "no result files"
"$prefix/bin/brantholm" --version | grep -q "^Brantholm " || fail "--version"
