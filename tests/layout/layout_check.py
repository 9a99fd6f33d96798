#!/usr/bin/env python3
"""Plays one screen-tour script at one window shape and checks the layout of every screen it
photographs (see CMakeLists.txt beside this file).

The tour's taps are in design points for a 768 x 1024 window. At another shape a button may
sit elsewhere, so each tap that presses a button at 768 x 1024 is played as a tap on the same
button at the shape: the script is first played at 768 x 1024 with a dump before every tap,
which names the button under each one; at the shape, the script is played up to each such tap
in turn and the tap goes to the middle of that button's visible part. Every screenshot line
becomes a dump; each dump is then checked:

- a visible label (engine::Label, engine::CharMapLabel) whose ink box reaches outside the
  visible rectangle is "cut";
- so is a visible button (engine::MenuItem, engine::ToggleItem, engine::PushButton) whose box
  does;
- two visible, touchable buttons (they and their menus enabled) of the topmost layer that
  takes touches (the host's modal overlay, else the screen's topmost window, class Modal, else
  the whole screen) whose boxes share more than a hair "overlap". A switch's own states are
  buttons inside the switch: only the switch counts.

Labels and buttons under a window are checked for cuts too: the window's veil lets them show.

A finding listed in KNOWN_CUT for this shape and script is reported as known and passes; a
listed one that is no longer found fails, so that the list shrinks as the layouts are mended.
Nothing is drawn (--draw-every) but the frames photographed (each dump is of the frame drawn
for its screenshot, so that the host's advert stand-ins are up to date), so a run takes about
a second.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

BUTTONS = {"engine::MenuItem", "engine::ToggleItem", "engine::PushButton"}
LABELS = {"engine::Label", "engine::CharMapLabel"}
REFERENCE = "768x1024"
# The host's overlay with this tag (TurnHint) draws in the bars beside the column on purpose.
BAR_HINT_STEP = "150:Node#"
# Design points a box may pass an edge by (rounding of scaled pictures).
SLACK = 0.5


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--program", required=True)
    p.add_argument("--script", required=True)
    p.add_argument("--data", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--shape", required=True)
    p.add_argument("--known", required=True)
    return p.parse_args()


class Run:
    def __init__(self, args):
        self.args = args
        self.name = os.path.splitext(os.path.basename(args.script))[0]

    def play(self, lines, shape, folder):
        """Plays `lines` at `shape` in a fresh data folder; returns (rc, log, screens dir)."""
        work = os.path.join(self.args.work, folder)
        shutil.rmtree(work, ignore_errors=True)
        data = os.path.join(work, "data")
        screens = os.path.join(work, "screens")
        os.makedirs(screens)
        if os.path.isdir(self.args.data):
            shutil.copytree(self.args.data, data)
        else:
            os.makedirs(data)
        script = os.path.join(work, "layout.script")
        with open(script, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
                   ASAN_OPTIONS="detect_leaks=0")
        cmd = [self.args.program, "--headless", "--data-dir", data, "--screenshot-dir", screens,
               "--script", script, "--random-seed", "1", "--window", shape,
               "--draw-every", "1000000"]
        out = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             timeout=600)
        return out.returncode, out.stdout.decode("utf-8", "replace"), screens


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def walk(nodes, path=(), enabled=True):
    """Every node with its path: (node, path); a path step is tag:class#n (n counts the
    siblings of the same tag and class before it). Each node gets "touchable": it and every
    menu or button above it enabled."""
    seen = {}
    for node in nodes:
        cls = node["class"]
        key = (node["tag"], cls)
        n = seen.get(key, 0)
        seen[key] = n + 1
        step = "%d:%s#%d" % (node["tag"], cls.replace("engine::", ""), n)
        node["touchable"] = enabled and node.get("enabled", True)
        yield node, path + (step,)
        yield from walk(node["children"], path + (step,), node["touchable"])


def inside(point, box):
    x, y = point
    return box[0] <= x <= box[0] + box[2] and box[1] <= y <= box[1] + box[3]


def button_at(dump, point):
    """The path of the topmost visible, enabled button under `point`, or None."""
    found = None
    for node, path in touch_layer(dump):
        if (node["class"] in BUTTONS and node["visible"] and node["touchable"]
                and inside(point, node["box"])):
            found = path  # later in the walk is drawn later (on top)
    return found


def find(dump, path):
    for node, p in walk(dump["children"]):
        if p == path:
            return node
    return None


def clipped(box, rect):
    x0 = max(box[0], rect[0])
    y0 = max(box[1], rect[1])
    x1 = min(box[0] + box[2], rect[0] + rect[2])
    y1 = min(box[1] + box[3], rect[1] + rect[3])
    return (x0, y0, x1 - x0, y1 - y0) if x1 > x0 and y1 > y0 else None


def first_text(node):
    if node.get("text") is not None:
        return node["text"]
    for child in node["children"]:
        text = first_text(child)
        if text is not None:
            return text
    return None


def describe(node, path):
    """The node's path, with its text (a button's: the first text on it) when it has one."""
    where = "/".join(path)
    text = first_text(node)
    if text is not None:
        where += ' "%s"' % text.replace("\n", "\\n")
    return where


def under_button(path, buttons):
    return any(path[:len(b)] == b and len(b) < len(path) for b in buttons)


def outside(box, rect):
    return (box[0] < rect[0] - SLACK or box[1] < rect[1] - SLACK
            or box[0] + box[2] > rect[0] + rect[2] + SLACK
            or box[1] + box[3] > rect[1] + rect[3] + SLACK)


def touch_layer(dump):
    """The nodes of the topmost layer that takes touches, as (node, path) pairs."""
    if dump.get("modalOverlay") and dump.get("overlays"):
        return list(walk([dump["overlays"][-1]], ("overlay",)))
    everything = list(walk(dump["children"]))
    top = None
    for node, path in everything:
        if node["class"] == "Modal" and node["visible"]:
            top = path
    if top is None:
        return everything
    return [(n, p) for n, p in everything if p[:len(top)] == top]


def check(dump, shot):
    """The findings of one dump: lines 'shot kind path'."""
    rect = dump["visibleRect"]
    findings = []
    nodes = list(walk(dump["children"]))
    for overlay_nodes in (walk(dump.get("overlays", []), ("overlay",)),):
        nodes += [(n, p) for n, p in overlay_nodes
                  if not (len(p) > 1 and p[1].startswith(BAR_HINT_STEP))]
    # A switch's states are buttons inside the switch: the switch alone is checked.
    button_paths = [p for n, p in nodes if n["class"] in BUTTONS]
    for node, path in nodes:
        if not node["visible"] or node["box"][2] <= 0 or node["box"][3] <= 0:
            continue
        if node["class"] in BUTTONS and under_button(path, button_paths):
            continue
        if node["class"] in LABELS and outside(node["box"], rect):
            findings.append("%s cut-label %s" % (shot, describe(node, path)))
        elif node["class"] in BUTTONS and outside(node["box"], rect):
            findings.append("%s cut-button %s" % (shot, describe(node, path)))
    buttons = [(n, p) for n, p in touch_layer(dump)
               if n["class"] in BUTTONS and n["visible"] and n["touchable"]
               and not under_button(p, button_paths)]
    for i, (a, pa) in enumerate(buttons):
        for b, pb in buttons[i + 1:]:
            both = clipped(a["box"], b["box"])
            if both and both[2] > SLACK and both[3] > SLACK:
                findings.append("%s overlap %s with %s" % (shot, describe(a, pa), describe(b, pb)))
    return findings


def main():
    args = parse_args()
    run = Run(args)
    with open(args.script, encoding="utf-8") as f:
        lines = f.read().splitlines()
    tap = re.compile(r"^tap\s+(-?[\d.]+)\s+(-?[\d.]+)\s*$")
    shot = re.compile(r"^screenshot\s+(\S+)\.png\s*$")
    taps = [i for i, line in enumerate(lines) if tap.match(line)]
    problems = []

    # Which button each tap presses at the design's own shape.
    probe = []
    for i, line in enumerate(lines):
        if i in taps:
            probe.append("dump tap-%d.json" % i)
        probe.append(shot.sub(r"dump \1.json", line))
    rc, log, screens = run.play(probe, REFERENCE, "reference")
    if rc != 0:
        print(log[-4000:])
        print("FAIL: the script does not play at %s" % REFERENCE)
        return 1
    pressed = {}
    for i in taps:
        m = tap.match(lines[i])
        point = (float(m.group(1)), float(m.group(2)))
        path = button_at(load(os.path.join(screens, "tap-%d.json" % i)), point)
        if path:
            pressed[i] = path

    # The same buttons at this shape, one tap at a time.
    played = list(lines)
    for i in taps:
        if i not in pressed or args.shape == REFERENCE:
            continue
        upto = [shot.sub(r"dump \1.json", line) for line in played[:i]]
        rc, log, screens = run.play(upto + ["dump tap.json", "quit"], args.shape, "resolve")
        if rc != 0:
            print(log[-4000:])
            problems.append("does not reach line %d" % (i + 1))
            break
        dump = load(os.path.join(screens, "tap.json"))
        node = find(dump, pressed[i])
        if node is None or not node["visible"]:
            problems.append("line %d: no button %s" % (i + 1, "/".join(pressed[i])))
            continue
        part = clipped(node["box"], dump["visibleRect"]) or node["box"]
        played[i] = "tap %g %g" % (part[0] + part[2] / 2, part[1] + part[3] / 2)

    # The screenshot draws the frame, which also brings the host's own layers (the advert
    # stand-ins) up to date for the dump.
    final = [shot.sub(r"screenshot \1.png\ndump \1.json", line) for line in played]
    rc, log, screens = run.play(final, args.shape, "final")
    if rc != 0:
        print(log[-4000:])
        last = log.strip().splitlines()[-1] if log.strip() else "no output"
        problems.append("fails: " + re.sub(r"^.*\.script: ", "", last))
    findings = ["play " + p for p in problems]
    for line in lines:
        m = shot.match(line)
        if m:
            path = os.path.join(screens, m.group(1) + ".json")
            if os.path.exists(path):
                findings += check(load(path), m.group(1))

    # The known list: "SHAPE SCRIPT FINDING" lines, # comments.
    known = set()
    with open(args.known, encoding="utf-8") as f:
        for raw in f:
            parts = raw.strip().split(" ", 2)
            if len(parts) == 3 and parts[0] == args.shape and parts[1] == run.name:
                known.add(parts[2])
    fresh = [f for f in findings if f not in known]
    for f in findings:
        print("%s %s %s %s" % ("known, still cut:" if f in known else "NEW:", args.shape, run.name, f))
    gone = sorted(known - set(findings))
    for f in gone:
        print("MENDED, remove from KNOWN_CUT: %s %s %s" % (args.shape, run.name, f))
    if fresh or gone:
        print("FAIL: %d new, %d listed but no longer found at %s"
              % (len(fresh), len(gone), args.shape))
        return 1
    print("layout of %s at %s: %d known, nothing new" % (run.name, args.shape, len(known)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
