#!/bin/sh
# window-mode.sh FOLDER ENGINE -- sets "SCREEN" "MODE" to "WINDOW" in the
# settings file "tkw4.dat" of the engine's working folder FOLDER, so that
# the next run opens a window instead of taking the whole screen (the
# default). A folder without settings first gets the engine's own defaults:
# ENGINE runs the Demo headless and ends before its first frame, having
# written them. `make run WINDOW=1` calls it.
set -eu
folder=$1
engine=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
cd "$folder"
if [ ! -f tkw4.dat ]; then
  input=.window-mode-input.txt
  printf 'keyboard\nat 0 close\n' > "$input"
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy TKW4_MSGBOX=1 TKW4_INPUT_SCRIPT="$input" \
    "$engine" demo.rsp > /dev/null 2>&1 || true
  rm -f "$input"
fi
if [ ! -f tkw4.dat ]; then
  echo "window-mode.sh: no settings file in $folder" >&2
  exit 1
fi
# The settings file is Shift-JIS: edit it as bytes.
LC_ALL=C sed -i 's/MODE:"FULLSCREEN"/MODE:"WINDOW"/' tkw4.dat
