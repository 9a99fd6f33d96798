#!/usr/bin/env python3
"""The browser build's figures (a benchmark, not a test): download size, first frame after
navigation, the busy main scene's frame time against the desktop program's, and the heap after
a bot lap. Medians of RUNS runs, in one engine (drivers.py).

    python3 web/tests/bench.py [--engine blink|gecko|webkit] [--runs 5]"""
import argparse, gzip, os, statistics, subprocess, sys, tempfile, time, shutil

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test as t  # noqa: E402

ROOT = t.ROOT


def frame_times(line):
    parts = line.split()
    return float(parts[parts.index("median-ms") + 1]), float(parts[parts.index("max-ms") + 1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--site", default=os.path.join(ROOT, "build-web", "site"))
    ap.add_argument("--native", default=os.path.join(ROOT, "build", "sorvel"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--engine", choices=t.drivers.ENGINES, default="blink")
    a = ap.parse_args()
    env = t.environment.Environment([a.engine])
    env.apply()
    work = tempfile.mkdtemp(prefix="sorvel-bench-")
    ctx = t.Context(os.path.abspath(a.site), a.native, work, a.engine)
    with ctx.browser() as b:
        print(f"engine: {a.engine}, {b.version}")

    total = 0
    for name in ("sorvel.wasm", "sorvel.js", "sorvel.data", "index.html", "sw.js"):
        raw = open(os.path.join(a.site, name), "rb").read()
        packed = len(gzip.compress(raw, 9))
        total += packed
        print(f"download {name}: {len(raw) / 1e6:.2f} MB, gzipped {packed / 1e6:.2f} MB")
    print(f"download total gzipped: {total / 1e6:.2f} MB (goal <= 12 MB)")

    firsts = []
    for _ in range(a.runs):
        with ctx.browser() as b:
            page = b.new_page(**t.PHONE)
            page.goto(ctx.server.url + t.query("--report-first-frame"), wait_load=False)
            page.wait_for("window.sorvelFirstFrameMs !== undefined", timeout=60, poll=0.02)
            firsts.append(page.eval("window.sorvelFirstFrameMs"))
    print(f"first frame after navigation: median {statistics.median(firsts):.0f} ms "
          f"(runs {', '.join(f'{v:.0f}' for v in firsts)}; goal <= 2000 ms)")

    # Every frame drawn, then none but the first (the game's own work alone). The time is the
    # game's thread only: the browser hands its drawing to Chromium's GPU process, which is
    # not counted, while the desktop's Mesa does part of its work inside the draw calls.
    for label, extra in (("every frame drawn", []), ("not drawn", ["--draw-every", "100000"])):
        args = ["--headless", "--window", t.WINDOW, "--random-seed", "7", "--report-frame-times",
                *extra]
        web_medians, native_medians = [], []
        for _ in range(a.runs):
            with ctx.browser() as b:
                page = b.new_page(**t.PHONE)
                page.goto(ctx.server.url + t.query(*args, "--data-dir", "/tmp/busy",
                                                   "--copy-data", "web/tests/busy.data",
                                                   "--script", "web/tests/busy.script"))
                page.wait_for("window.sorvelExitCode !== undefined", timeout=300, poll=0.2)
                b.pump(0.2)
                line = next(l for l in b.console if l.startswith("frame-times"))
                web_medians.append(frame_times(line)[0])
            data = os.path.join(work, "busy-data")
            shutil.rmtree(data, ignore_errors=True)
            shutil.copytree(os.path.join(ROOT, "web/tests/busy.data"), data)
            out = subprocess.run([a.native, *args, "--data-dir", data, "--script",
                                  os.path.join(ROOT, "web/tests/busy.script")],
                                 env=dict(os.environ, SDL_VIDEODRIVER="offscreen",
                                          SDL_AUDIODRIVER="dummy"),
                                 capture_output=True, text=True, check=True).stdout
            line = next(l for l in out.splitlines() if l.startswith("frame-times"))
            native_medians.append(frame_times(line)[0])
        w, n = statistics.median(web_medians), statistics.median(native_medians)
        print(f"busy main scene, {label}: frame time on the game's thread (median of each "
              f"run's median, {a.runs} runs): browser {w:.3f} ms, desktop {n:.3f} ms, "
              f"ratio {w / n:.2f} (goal <= 2)")

    heaps = []
    for _ in range(max(1, a.runs // 2)):
        with ctx.browser(timeout=900) as b:
            page = b.new_page(**t.PHONE)
            page.goto(ctx.server.url + t.query("--headless", "--bot", "1", "--draw-every", "60",
                                               "--data-dir", "/tmp/bot"))
            page.wait_for("window.sorvelExitCode !== undefined", timeout=900, poll=0.5)
            heaps.append(page.eval("HEAP8.length") / 2**20)
    print(f"wasm memory after a bot lap (never shrinks, so also its peak): median "
          f"{statistics.median(heaps):.0f} MB (goal <= 128 MB)")
    ctx.server.stop()
    env.close()
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
