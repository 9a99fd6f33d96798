#!/usr/bin/env bash
# How much of one core the game takes while the main scene sits idle in a real window: the
# program runs in a virtual X server (Xvfb, drawn by Mesa's llvmpipe through GLX) on the
# prepared save of the screen tour's main scene, the title is clicked through, and once the
# scene has settled (SETTLE seconds, default 12: the menus come in, and the ambient animation
# has been quiet long enough for its slowest beat) the process's CPU time is read from /proc
# over SECONDS (default 20) of wall time.
# Prints the share of the whole process and of each thread that used any (on llvmpipe the
# rasteriser's threads do the GPU's work) and the frames the game actually put on the screen per
# second (counted by the X server's damage reports on its window), then what the least frames of
# a window cost on the same screen in the same run (bench_window, when built) and the idle figure
# as a share of the floor frame's at 60 frames a second.
#   scripts/idle-cpu.sh [SECONDS] [PROGRAM] [SETTLE]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-20}"
program="${2:-$root/build/sorvel}"
settle="${3:-12}"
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

program, work, seconds, floor = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
settle = float(sys.argv[5])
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
xdamage = ctypes.CDLL("libXdamage.so.1")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int)]
xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
xdamage.XDamageCreate.restype = ctypes.c_ulong
xdamage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_ulong]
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
time.sleep(settle)  # the menus come in, pictures are uploaded, the ambient beat slows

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

# Each frame the game presents draws into its window: the X server reports the window damaged
# (once, until the report is taken back), which counts the frames drawn.
damage_base, damage_error = ctypes.c_int(), ctypes.c_int()
if not xdamage.XDamageQueryExtension(display, ctypes.byref(damage_base), ctypes.byref(damage_error)):
    stop("the X server has no DAMAGE extension")
root_return, parent_return = ctypes.c_ulong(), ctypes.c_ulong()
children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
x11.XQueryTree(display, x11.XDefaultRootWindow(display), ctypes.byref(root_return),
               ctypes.byref(parent_return), ctypes.byref(children), ctypes.byref(count))
damages = [xdamage.XDamageCreate(display, children[i], 3) for i in range(count.value)]  # NonEmpty
event = (ctypes.c_long * 24)()

def drain():
    presented = 0
    while x11.XPending(display):
        x11.XNextEvent(display, event)
        if ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0] == damage_base.value:
            presented += 1
            for damage in damages:
                xdamage.XDamageSubtract(display, damage, 0, 0)
    x11.XFlush(display)
    return presented

time.sleep(0.5)
drain()
before, start = threads(), time.monotonic()
presented = 0
while time.monotonic() < start + seconds:
    presented += drain()
    time.sleep(0.002)
after, end = threads(), time.monotonic()
presented += drain()
wall = end - start
total = 0.0
for tid, (name, cpu) in sorted(after.items()):
    used = cpu - before.get(tid, (name, 0.0))[1]
    total += used
    if used > 0:
        print(f"idle-cpu: thread {name}: {100 * used / wall:.1f} % of one core")
idle = 100 * total / wall
print(f"idle-cpu: main scene idle in a window: {idle:.1f} % of one core over {wall:.1f} s, "
      f"{presented / wall:.1f} frames drawn a second")
child.terminate()
child.wait()

# The least frames of a window of the game's size on the same screen, in the same run.
if os.access(floor, os.X_OK):
    out = subprocess.run([floor, "576x768"], capture_output=True, text=True).stdout
    floor_share = None
    for line in out.splitlines():
        if not line.startswith("summary: "):
            continue
        print("idle-cpu: floor: " + line[len("summary: "):])
        if "(the floor frame)" in line and "at 60 a second " in line:
            floor_share = float(line.split("at 60 a second ")[1].split(" %")[0])
    if floor_share:
        print(f"idle-cpu: idle / floor frame at 60 a second: {idle / floor_share:.2f} "
              f"({idle:.1f} % / {floor_share:.1f} %)")
EOF

floor="$(dirname "$program")/bench/window/bench_window"
xvfb-run -a -s "-screen 0 800x1100x24" python3 "$work/measure.py" "$program" "$work" "$seconds" "$floor" "$settle"
