#!/bin/sh
# run.sh -- the whole-engine fight bench: the engine run headless (drawing
# offscreen, no sound device) for 300 frames, closed by its input file, once
# with N Ravens of two teams fighting (default 1000) and once with the same
# scene and no units; prints both times (wall and cpu seconds). SPACING sets
# how far apart the fighters start (250 by default; 100 gives a denser
# fight, guns and missiles within reach from the start).
#
#   bench/engine/run.sh [BUILD_FOLDER [N [SPACING]]]   (default build, 1000, 250)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
count=${2:-1000}
spacing=${3:-250}
case "$spacing" in
  ''|*[!0-9.]*) echo "run.sh: SPACING is a number of units, not '$spacing'" >&2; exit 1 ;;
esac
work=$(mktemp -d /tmp/tkw4-fight-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
ln -s "$here/../../games/Demo" "$work/Demo"
[ -f "$build/run/ZadAzorad.pac" ] && ln -s "$build/run/ZadAzorad.pac" "$work/ZadAzorad.pac"
cp "$here/fight.rsp" "$work/"
printf 'at 300 close\n' > "$work/drive.txt"
for n in "$count" 0; do
  sed -e "s/^int kFighters = [0-9]*;/int kFighters = $n;/" -e "s/^float kSpacing = [0-9.]*;/float kSpacing = $spacing;/" \
    "$here/fight.script" > "$work/fight.script"
  cd "$work"
  start=$(date +%s.%N)
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy TKW4_INPUT_SCRIPT=drive.txt \
    /usr/bin/time -f "%U %S" -o "$work/cpu.txt" "$build/tkw4" fight.rsp > "$work/out.txt" 2>&1 || true
  end=$(date +%s.%N)
  placed=$(grep -o 'fight bench: [0-9]* fighters placed' "$work/out.txt" || echo "no fighters line")
  echo "$n fighters, $spacing apart ($placed): $(echo "$end - $start" | bc) s wall, $(awk '{print $1 + $2}' "$work/cpu.txt") s cpu"
done
