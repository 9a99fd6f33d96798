#!/usr/bin/env bash
# How much of one core the game takes while the main scene sits idle in a real window: the
# program runs in a virtual X server (Xvfb, drawn by Mesa's llvmpipe through GLX) on the
# prepared save of the screen tour's main scene, the title is clicked through, and after a few
# seconds the process's CPU time is read from /proc over SECONDS (default 20) of wall time.
# Prints the share of the whole process and of each thread that used any (on llvmpipe the
# rasteriser's threads do the GPU's work), then what the least frames of a window cost on the
# same screen (bench_window, when built).
#   scripts/idle-cpu.sh [SECONDS] [PROGRAM]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-20}"
program="${2:-$root/build/sorvel}"
if [[ ! -x "$program" ]]; then
  echo "idle-cpu: no program at $program (build it first: cmake --build build --target sorvel)" >&2
  exit 1
fi
command -v xvfb-run >/dev/null || { echo "idle-cpu: xvfb-run is missing (apt-get install xvfb)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$root/tests/tour/main.data" "$work/data"

cat >"$work/measure.py" <<'EOF'
import ctypes, os, subprocess, sys, time

program, work, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
log = os.path.join(work, "scenes.log")
env = dict(os.environ, SDL_AUDIODRIVER="dummy")
child = subprocess.Popen([program, "--data-dir", os.path.join(work, "data"), "--scene-log", log],
                         env=env, stdout=open(os.path.join(work, "out"), "w"),
                         stderr=subprocess.STDOUT)

def entered(scene, timeout):
    end = time.time() + timeout
    while time.time() < end:
        try:
            lines = open(log).read().splitlines()
        except OSError:
            lines = []
        if any(line.split(" ")[1:2] == [scene] for line in lines):
            return True
        if child.poll() is not None:
            return False
        time.sleep(0.1)
    return False

def stop(message):
    child.terminate()
    child.wait()
    sys.exit("idle-cpu: " + message)

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
display = ctypes.c_void_p(x11.XOpenDisplay(None))
if not display:
    stop("cannot open the X display")
if not entered("Title", 60):
    stop("the title never came")
time.sleep(2)
# A click in the middle of the window starts the game from the title.
xtst.XTestFakeMotionEvent(display, -1, 288, 500, 0)
xtst.XTestFakeButtonEvent(display, 1, 1, 0)
x11.XFlush(display)
time.sleep(0.1)
xtst.XTestFakeButtonEvent(display, 1, 0, 0)
x11.XFlush(display)
if not entered("Game", 20):
    stop("the click on the title did not start the main scene")
time.sleep(3)  # the menus come in, pictures are uploaded

tick = os.sysconf("SC_CLK_TCK")
def threads():
    out = {}
    for tid in os.listdir(f"/proc/{child.pid}/task"):
        try:
            stat = open(f"/proc/{child.pid}/task/{tid}/stat").read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat.rsplit(")", 1)[1].split()
        out[tid] = (name, (int(fields[11]) + int(fields[12])) / tick)
    return out

before, start = threads(), time.monotonic()
time.sleep(seconds)
after, end = threads(), time.monotonic()
wall = end - start
total = 0.0
for tid, (name, cpu) in sorted(after.items()):
    used = cpu - before.get(tid, (name, 0.0))[1]
    total += used
    if used > 0:
        print(f"idle-cpu: thread {name}: {100 * used / wall:.1f} % of one core")
print(f"idle-cpu: main scene idle in a window: {100 * total / wall:.1f} % of one core "
      f"over {wall:.1f} s")
child.terminate()
child.wait()
EOF

xvfb-run -a -s "-screen 0 800x1100x24" python3 "$work/measure.py" "$program" "$work" "$seconds"

# The least frames of a window of the game's size on the same screen, for scale (bench/window,
# when built).
floor="$(dirname "$program")/bench/window/bench_window"
if [[ -x "$floor" ]]; then
  xvfb-run -a -s "-screen 0 800x1100x24" "$floor" 576x768 2>/dev/null | sed 's/^summary: /idle-cpu: floor: /'
fi
