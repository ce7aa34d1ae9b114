#!/usr/bin/env bash
# Installs the build into a fresh prefix and plays the installed game from
# elsewhere: install_check.sh BUILD_DIR REPLAY
set -euo pipefail
build=$1 replay=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
# As after `tools/play`, which builds only the game: the icon is not drawn yet,
# and the install must draw it rather than fail on the missing file.
rm -f "$build/tools/install/selkora.png"
cmake --install "$build" --prefix "$prefix" > "$work/install.log"
status=0
for f in bin/selkora share/selkora/assets/Mainscreen_char.png share/selkora/assets/bg.mp3 \
         share/applications/selkora.desktop share/icons/hicolor/256x256/apps/selkora.png; do
  [ -s "$prefix/$f" ] || { echo "not installed: $f"; status=1; }
done
# Only the game's files go with it, not the build's.
if find "$prefix/share/selkora" -name '*.cmake' -o -name CMakeFiles | grep -q .; then
  echo "build files installed:"; find "$prefix/share/selkora" -name '*.cmake' -o -name CMakeFiles
  status=1
fi
grep -qx "Exec=selkora" "$prefix/share/applications/selkora.desktop" || { echo "desktop entry runs something else"; status=1; }
grep -qx "Icon=selkora" "$prefix/share/applications/selkora.desktop" || { echo "desktop entry names another icon"; status=1; }
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$prefix/share/applications/selkora.desktop" || status=1
fi
version=$("$prefix/bin/selkora" --version)
[[ $version =~ ^selkora\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "--version says: $version"; status=1; }
# The installed binary must not lean on the build tree: it carries no path of
# it, and finds its assets from a working folder far from both.
if grep -qF "$(cd "$build" && pwd)/assets" "$prefix/bin/selkora"; then
  echo "the installed binary holds the build's asset path"; status=1
fi
mkdir "$work/run"
(cd "$work/run" && "$prefix/bin/selkora" --data-dir "$work/data" --log "$work/log.txt" --replay "$replay") ||
  { echo "the installed game failed to play $replay"; status=1; }
if grep -q "cannot load" "$work/log.txt"; then
  echo "the installed game misses assets:"; grep "cannot load" "$work/log.txt" | head; status=1
fi
grep -q "image: \|view: " "$work/log.txt" || { echo "the installed game logged nothing"; status=1; }
exit $status
