#!/usr/bin/env bash
# The program in a real window on a virtual X display: the window opens at the frame's own size
# with the game's icon (the installation's System/Icon.tga as its _NET_WM_ICON, pixel for pixel),
# as a normal top-level window (transient for no window, of no type but the normal one) that a
# window manager started afterwards (jwm, where it is installed) lists in its task list, Alt+F4
# sent as keys closes it and the program ends with code 0, and a capture of the window shows the
# pixels of the same frame drawn headless. Skips (code 77, with a note) when the tools are
# missing; test.sh installs them.
# Usage: sdl_window_test.sh PROGRAM WORKDIR
set -u
if [ "${1:-}" = "--inner" ]; then
  prog="$2"
  fail() { echo "FAIL: $*"; [ -f run.log ] && cat run.log; exit 1; }
  "$prog" --screenshot window.tga >run.log 2>&1 &
  pid=$!
  wid=""
  for _ in $(seq 300); do
    wid=$(xdotool search --name '^Demo_Wendrik$' 2>/dev/null | head -1)
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before showing a window"
    sleep 0.1
  done
  [ -n "$wid" ] || { kill "$pid"; fail "no window named Demo_Wendrik"; }
  info=$(xwininfo -id "$wid")
  width=$(printf '%s\n' "$info" | awk '/Width:/ {print $2}')
  height=$(printf '%s\n' "$info" | awk '/Height:/ {print $2}')
  [ "$width" = 800 ] && [ "$height" = 600 ] || { kill "$pid"; fail "window of ${width}x${height}, not the sample's 800x600"; }
  left=$(printf '%s\n' "$info" | awk '/Absolute upper-left X:/ {print $4}')
  top=$(printf '%s\n' "$info" | awk '/Absolute upper-left Y:/ {print $4}')
  # The game's cursor follows the host pointer: put it where a headless run has it, the corner.
  xdotool mousemove "$left" "$top" || true
  # Start-up fades the cover in from black: let it finish (slow under the sanitizers).
  sleep 10
  # What the screen shows where the window is (a rendered window need not keep its own copy).
  import -window root -crop "${width}x${height}+${left}+${top}" +repage capture.png ||
    { kill "$pid"; fail "no capture"; }
  # The icon the window manager is given: width, height, then one 0xAARRGGBB word a pixel.
  xprop -id "$wid" -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON >icon.txt 2>&1
  python3 - "${WENDRIK_DATA_DIR:-.}/System/Icon.tga" icon.txt <<'PY' || { kill "$pid"; fail "the window's icon is not the game's"; }
import sys
tga = open(sys.argv[1], "rb").read()
width, height = tga[12] | tga[13] << 8, tga[14] | tga[15] << 8
assert tga[2] == 2 and tga[16] == 32, "the sample's icon is a raw 32-bit TGA"
at = 18 + tga[0]
rows = [[int.from_bytes(tga[at + (y * width + x) * 4:at + (y * width + x) * 4 + 4], "little")
         for x in range(width)] for y in range(height)]
if not tga[17] & 0x20:
    rows.reverse()
want = [width, height] + [p for row in rows for p in row]
text = open(sys.argv[2]).read()
print(text.splitlines()[0][:100] if text else "(no output)")
got = [int(v) for v in text.split("=", 1)[1].split(",")] if "=" in text else []
if got != want:
    sys.exit("window icon: %d words, %s...; want %d words, %s..." % (len(got), got[:4], len(want), want[:4]))
print("window icon = System/Icon.tga (%d x %d)" % (width, height))
PY
  # Window managers take a window transient for another (even for the root) for a dialog of it,
  # and leave it out of their task lists.
  transient=$(xprop -id "$wid" WM_TRANSIENT_FOR 2>&1)
  echo "$transient"
  case "$transient" in
    "WM_TRANSIENT_FOR:  not found.") ;;
    *) kill "$pid"; fail "the window is not a top-level one" ;;
  esac
  type=$(xprop -id "$wid" _NET_WM_WINDOW_TYPE 2>&1)
  echo "$type"
  case "$type" in
    *"not found."|*"no such atom on any window."|*"= _NET_WM_WINDOW_TYPE_NORMAL") ;;
    *) kill "$pid"; fail "the window is not of the normal type" ;;
  esac
  if command -v jwm >/dev/null 2>&1; then
    # A window manager started on the display where the game runs: its task list alone in a tray
    # along the screen's bottom, its buttons in a colour found nowhere else there.
    cat >jwmrc <<'XML'
<?xml version="1.0"?>
<JWM>
  <Tray x="0" y="-1" height="32" autohide="off"><TaskList maxwidth="256"/></Tray>
  <TrayStyle decorations="flat"><Background>#204060</Background></TrayStyle>
  <TaskListStyle list="all" group="false" decorations="flat">
    <Background>#C08020</Background><Foreground>#FFFFFF</Foreground>
    <Active><Background>#C08020</Background><Foreground>#FFFFFF</Foreground></Active>
  </TaskListStyle>
</JWM>
XML
    jwm -f jwmrc >jwm.log 2>&1 &
    wm=$!
    root=$(xwininfo -root)
    screen_width=$(printf '%s\n' "$root" | awk '/Width:/ {print $2}')
    screen_height=$(printf '%s\n' "$root" | awk '/Height:/ {print $2}')
    listed="" button=0
    for _ in $(seq 100); do
      xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -qi "$(printf '0x%x' "$wid")\b" && listed=1
      # The pixels of buttons in the tray (a histogram line: "  COUNT: (R,G,B) #C08020 ...").
      button=$(import -window root -crop "${screen_width}x32+0+$((screen_height - 32))" +repage \
        png:- 2>/dev/null | convert png:- -format %c histogram:info:- 2>/dev/null |
        awk 'toupper($0) ~ /#C08020/ {sub(":", "", $1); print $1}')
      button=${button:-0}
      [ -n "$listed" ] && [ "$button" -ge 256 ] && break
      sleep 0.1
    done
    # What the desktop shows (the game draws its window again once it is in the foreground).
    xdotool windowactivate "$wid" 2>/dev/null
    sleep 1
    import -window root desktop.png 2>/dev/null
    kill "$wm"
    wait "$wm" 2>/dev/null
    echo "under jwm: listed in _NET_CLIENT_LIST: ${listed:-no}; task-list button pixels: $button"
    [ -n "$listed" ] || { kill "$pid"; fail "jwm does not manage the window"; }
    [ "$button" -ge 256 ] || { kill "$pid"; fail "the window has no button in jwm's task list (see desktop.png)"; }
  else
    echo "NOTE: task-list check skipped: jwm is missing (test.sh installs it)"
  fi
  xdotool windowfocus --sync "$wid" 2>/dev/null
  xdotool key --window "$wid" alt+F4 || true
  sleep 0.5
  xdotool keydown alt key F4 keyup alt || true
  code=""
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; code=$?; break; }
    sleep 0.1
  done
  [ -n "$code" ] || { kill "$pid"; fail "Alt+F4 did not end the program"; }
  [ "$code" = 0 ] || fail "the program ended with code $code"
  # The frame the capture shows is one of the first 32 (the picture repeats after that).
  for k in $(seq 32); do
    "$prog" --headless --frames "$k" --screenshot headless.tga >/dev/null 2>&1 || fail "headless run"
    # 5-bit channels widened to 8 bits may round differently: a small tolerance.
    diff=$(compare -metric AE -fuzz 2% capture.png headless.tga null: 2>&1)
    if [ "$diff" = 0 ]; then
      echo "window capture = headless frame $k"
      exit 0
    fi
  done
  fail "the capture matches no headless frame"
fi

self=$(readlink -f "$0")
prog=$(readlink -f "$1")
work="$2"
for tool in xvfb-run xauth xdotool xwininfo xprop import compare python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "NOTE: window test skipped: '$tool' is missing (test.sh installs xvfb, xdotool, imagemagick, x11-utils)"
    exit 77
  fi
done
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
export ASAN_OPTIONS=detect_leaks=0
unset WENDRIK_HEADLESS WENDRIK_FRAMES WENDRIK_INPUT
exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$self" --inner "$prog"
