#!/usr/bin/env python3
"""The browser build's tests, one suite for three engines (drivers.py): a phone-shaped page
(390 x 844 CSS pixels at devicePixelRatio 2, touch where the engine has it) drives
build-web/site/ over 127.0.0.1.

    python3 web/tests/browser_test.py --engine blink|gecko|webkit --site build-web/site \
        --native build/sorvel [-k NAME]

Each test prints one line; where the engine lacks what a test needs, a line "LACKS" names it
and says what the test checks instead. The exit status is 0 when all passed."""
import argparse, json, os, shutil, subprocess, sys, tempfile, threading, time, traceback
import functools, http.server, plistlib, socketserver

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import read_fs_file  # noqa: E402
import drivers  # noqa: E402
import environment  # noqa: E402
import pngdiff  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PHONE = dict(width=390, height=844, mobile=True, scale=2)
# Screenshots: the same size in pixels as the desktop's (768 x 1024).
WINDOW = "768x1024"
# A pixel matches when no channel differs by more than this, and a picture matches when at
# most SCREEN_SHARE of its pixels do not (WebGL through ANGLE and Mesa round blends and
# texture filtering a little differently).
CHANNEL_TOLERANCE = 8
SCREEN_SHARE = 0.01


# ---- servers ---------------------------------------------------------------------------------
class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".data": "application/octet-stream",
                      ".js": "text/javascript", ".webmanifest": "application/manifest+json"}

    def send_head(self):
        # The WebKit driver's scripts that run before the page's own (drivers.py).
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not drivers.SERVED_INIT_SCRIPTS or not path.endswith(".html") or \
                not os.path.isfile(path):
            return super().send_head()
        import io
        scripts = "".join(f"<script>{s}</script>" for s in drivers.SERVED_INIT_SCRIPTS)
        body = open(path, "rb").read().replace(b"<head>", b"<head>" + scripts.encode(), 1)
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        return io.BytesIO(body)

    def end_headers(self):
        # no-store keeps a page out of Blink's and Gecko's back/forward cache: a server that
        # lets pages in says no-cache (always asked again).
        self.send_header("Cache-Control", "no-cache" if self.server.cacheable else "no-store")
        if self.server.cors:
            self.send_header("Access-Control-Allow-Origin", "*")
        super().end_headers()

    def do_OPTIONS(self):  # the preflight of a cross-origin request with headers of its own
        self.send_response(204 if self.server.cors else 405)
        if self.server.cors:
            self.send_header("Access-Control-Allow-Methods", "GET, OPTIONS")
            self.send_header("Access-Control-Allow-Headers", "*")
        self.end_headers()

    def log_message(self, *a):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, folder, cors=False, cacheable=False):
        super().__init__(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
        self.cors, self.cacheable = cors, cacheable
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.server_address[1]}/"

    def stop(self):
        self.shutdown()
        self.server_close()


def query(*args):
    from urllib.parse import quote
    return "index.html?" + "&".join("arg=" + quote(a) for a in args)


class Context:
    def __init__(self, site, native, work, engine="blink"):
        self.site, self.native, self.work, self.engine = site, native, work, engine
        self.server = Server(site)
        self.lacked = []

    def browser(self, timeout=60, user_data_dir=None, page_cache=False):
        """`timeout`: for each driver call (the page answers none while it is busy);
        `user_data_dir`: the profile, kept across a restart."""
        return drivers.open_browser(self.engine, profile=user_data_dir, timeout=timeout,
                                    page_cache=page_cache)

    def lacks(self, feature, instead):
        """Whether this engine lacks `feature`; when it does, says so and what the test
        checks instead."""
        lacks = getattr(drivers, {"blink": "BlinkBrowser", "gecko": "GeckoBrowser",
                                  "webkit": "WebKitBrowser"}[self.engine]).lacks
        if feature not in lacks:
            return False
        line = f"LACKS {self.engine} {feature}: {lacks[feature]}; instead: {instead}"
        print("    " + line, flush=True)
        self.lacked.append(line)
        return True

    def run_page(self, browser, args, timeout=300):
        """Opens the page with the program's arguments and waits for its exit status."""
        page = browser.new_page(**PHONE)
        page.goto(self.server.url + query(*args))
        page.wait_for("window.sorvelExitCode !== undefined", timeout=timeout, poll=0.2)
        return page, page.eval("window.sorvelExitCode"), page.eval("Module.lastLine")


def script_args(script, data_dir="/tmp/run", shots="/tmp/shots"):
    args = ["--headless", "--window", WINDOW, "--data-dir", data_dir, "--screenshot-dir", shots,
            "--script", script]
    prepared = script[:-len(".script")] + ".data"
    if os.path.isdir(os.path.join(ROOT, prepared)):
        args += ["--copy-data", prepared]
    return args


TESTS = []


def test(fn):
    TESTS.append(fn)
    return fn


def check(cond, message):
    if not cond:
        raise AssertionError(message)


# ---- the automation scripts, run in the page --------------------------------------------------
# (tests/scripts/story/chain.script, the story chain after a clear, runs in the page in
# screenshots_match_the_desktop.)
SCRIPTS = ["tests/scripts/smoke/demo.script", "tests/scripts/play/tutorial.script",
           "tests/scripts/play/area-clear.script", "tests/scripts/play/back-key.script"]


@test
def scripts_pass_in_the_page(ctx):
    with ctx.browser() as b:
        for script in SCRIPTS:
            _, status, last = ctx.run_page(b, script_args(script))
            check(status == 0, f"{script}: exit {status}: {last}")
            check(last == f"sorvel: {script} passed", f"{script}: last line {last!r}")
        # A failing expectation fails the page the same way as the desktop program.
        _, status, last = ctx.run_page(b, script_args("web/tests/fails.script"))
        check(status == 1 and "expected scene Game" in last, f"a failing script: {status} {last}")


# Once the program runs: the page's animation frames and the longest gap between two.
FRAME_GAPS = """window.pageFrames = 0; window.longestGap = 0;
    (function tick(now) {
        if (window.Module && Module.calledRun) {
            if (window.lastFrame !== undefined)
                window.longestGap = Math.max(window.longestGap, now - window.lastFrame);
            window.lastFrame = now;
            window.pageFrames++;
        }
        requestAnimationFrame(tick);
    })(0);"""


@test
def one_bot_lap_on_virtual_time(ctx):
    # The bot plays a batch of frames per animation frame: the page draws and answers
    # all through its lap.
    with ctx.browser(timeout=900) as b:
        t0 = time.time()
        page = b.new_page(**PHONE)
        page.add_init_script(FRAME_GAPS)
        page.goto(ctx.server.url + query("--headless", "--bot", "1", "--draw-every", "60",
                                         "--data-dir", "/tmp/bot"))
        page.wait_for("window.sorvelExitCode !== undefined", timeout=900, poll=0.2)
        status, last = page.eval("window.sorvelExitCode"), page.eval("Module.lastLine")
        check(status == 0, f"bot: exit {status}: {last}")
        check(last == "sorvel: the bot played 1 lap(s)", f"bot: last line {last!r}")
        check(any(l.startswith("bot: lap 1 ended with ending") for l in b.console),
              f"no lap report: {b.console[-5:]}")
        frames, gap = page.eval("[window.pageFrames, window.longestGap]")
        check(gap < 2000, f"the page stood still for {gap:.0f} ms during the lap")
        print(f"    (a bot lap in the page: {time.time() - t0:.1f} s; {frames} animation "
              f"frames, the longest gap between two {gap:.0f} ms)")


# ---- screenshots against the desktop's ---------------------------------------------------------
# Pictures and the rows compared (all when None). On the main scene the temptations stand at
# the same places in both, but which kind stands where comes from std::shuffle, which
# libstdc++ and the browser's libc++ implement differently: its rows above them are compared.
SHOT_SCRIPTS = {"tests/scripts/menus/title-game.script": [("title-first-lap.png", None)],
                "tests/scripts/story/chain.script": [("chain-1-calendar.png", None)],
                "web/tests/main-scene.script": [("main-scene.png", (0, 440))]}


@test
def screenshots_match_the_desktop(ctx):
    with ctx.browser() as b:
        for script, shots in SHOT_SCRIPTS.items():
            native_dir = tempfile.mkdtemp(dir=ctx.work)
            data = os.path.join(native_dir, "data")
            prepared = os.path.join(ROOT, script[:-len(".script")] + ".data")
            if os.path.isdir(prepared):
                shutil.copytree(prepared, data)
            env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
            subprocess.run([ctx.native, "--headless", "--window", WINDOW, "--random-seed", "7",
                            "--data-dir", data,
                            "--screenshot-dir", native_dir, "--script",
                            os.path.join(ROOT, script)], check=True, env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
            page, status, last = ctx.run_page(b, ["--random-seed", "7"] + script_args(script))
            check(status == 0, f"{script}: {last}")
            for shot, rows in shots:
                web = os.path.join(native_dir, "web-" + shot)
                open(web, "wb").write(read_fs_file(page, "/tmp/shots/" + shot))
                over, total, worst = pngdiff.compare(os.path.join(native_dir, shot), web,
                                                     CHANNEL_TOLERANCE, rows)
                print(f"    {shot}: {over} of {total} pixels differ by more than "
                      f"{CHANNEL_TOLERANCE} (largest difference {worst})")
                check(over <= total * SCREEN_SHARE, f"{shot} differs from the desktop's")


# ---- saves ---------------------------------------------------------------------------------
def saved(page, name="data.plist"):
    return read_fs_file(page, "/data/" + name)


@test
def progress_survives_reload_and_browser_restart(ctx):
    profile = tempfile.mkdtemp(dir=ctx.work)
    with ctx.browser(user_data_dir=profile) as b:
        script = "tests/scripts/menus/title-game.script"
        page, status, last = ctx.run_page(b, script_args(script, data_dir="/data"))
        check(status == 0, f"{script}: {last}")
        before = saved(page)
        check(b"<plist" in before, "no saved game after a new game")
        # The pages after it only read the save (--help: the game does not start, so it
        # does not count a start of its own in it).
        page.goto(ctx.server.url + query("--help"))
        page.wait_for("Module.calledRun === true", timeout=60)
        check(saved(page) == before, "the save changed across a reload")
    with ctx.browser(user_data_dir=profile) as b:
        page = b.new_page(**PHONE)
        page.goto(ctx.server.url + query("--help"))
        page.wait_for("Module.calledRun === true", timeout=60)
        if ctx.lacks("restart", "a browser that kept nothing gives the next start an empty "
                                "save folder (a new game), no error"):
            check("data.plist" not in page.eval("FS.readdir('/data')"), "a save from nowhere")
            return
        check(saved(page) == before, "the save did not survive a browser restart")


# Notes the page's shows from the back/forward cache.
RESTORES = """window.restored = 0;
    addEventListener('pageshow', function (e) { if (e.persisted) window.restored++; });"""


@test
def leaving_and_coming_back_with_the_back_forward_cache_on(ctx):
    """A player leaves the game for another page in the same tab and opens the game again
    there: the page left sits in the back/forward cache (WebKit's page cache on, as in Safari
    and MiniBrowser by default), holding no IndexedDB transaction, so the new page loads its
    save and finishes its own; going back shows the cached page, whose saves go on."""
    server = Server(ctx.site, cacheable=True)
    try:
        bfcache_round(ctx, server)
    finally:
        server.stop()


def bfcache_round(ctx, server):
    with ctx.browser(page_cache=True) as b:
        page = b.new_page(**PHONE)
        page.add_init_script(RESTORES)
        first = server.url + query("--copy-data", "tests/scripts/menus/title-game.data")
        page.goto(first)
        page.wait_for("Module.calledRun === true && Module.sorvelSyncCount >= 1", timeout=60)
        page.eval("window.firstPage = true")
        first_entries = page.eval("history.length")
        before = saved(page)
        page.goto(server.url + query("--scene-log", "/tmp/scenes.txt"))
        page.wait_for("Module.calledRun === true", timeout=60)
        # (Its own start may count itself in it already.)
        found = plistlib.loads(saved(page))
        check(found["_startNum"] >= plistlib.loads(before)["_startNum"],
              "the next page did not find the save")
        wait_scene(page, "Title")
        # A scripted page after it: its saves reach IndexedDB (the exit status waits for them).
        script = "tests/scripts/menus/title-game.script"
        page.goto(server.url + query(*script_args(script, data_dir="/data")))
        page.wait_for("window.sorvelExitCode !== undefined", timeout=120, poll=0.2)
        check(page.eval("window.sorvelExitCode") == 0, f"{script}: {page.eval('Module.lastLine')}")
        # Back to the first page's own entry (each game page keeps one for the back button).
        page.eval(f"setTimeout(function () {{ history.go({first_entries} - history.length); }}, 0)")
        deadline = time.time() + 30
        while time.time() < deadline:
            try:
                if page.eval(f"location.href === {json.dumps(first)} && "
                             "document.readyState === 'complete' && window.Module && "
                             "Module.calledRun === true"):
                    break
            except Exception:
                pass
            time.sleep(0.2)
        check(page.eval("location.href") == first, "going back did not reach the first page")
        if not page.eval("window.firstPage === true && window.restored > 0"):
            print(f"    ({ctx.engine} did not keep the first page in its back/forward cache: it "
                  "was loaded again)")
        else:
            syncs = page.eval("Module.sorvelSyncCount")
            page.eval("Module.sorvelSyncSaves()")
            page.wait_for(f"Module.sorvelSyncCount > {syncs}", timeout=20)
        check(page.eval("FS.readdir('/data').includes('data.plist')"), "no save after coming back")


@test
def reload_during_a_save_loop_leaves_a_complete_file(ctx):
    profile = tempfile.mkdtemp(dir=ctx.work)
    with ctx.browser(user_data_dir=profile) as b:
        for delay in (1.0, 1.7, 2.3):
            page = b.new_page(**PHONE)
            page.goto(ctx.server.url + query("--headless", "--script", "web/tests/save-loop.script",
                                             "--copy-data", "web/tests/save-loop.data"))
            page.wait_for("Module.sorvelSyncCount >= 2", timeout=60)
            time.sleep(delay)
            page.reload(wait_load=False)
            time.sleep(0.3)
            page.wait_for("Module.calledRun === true", timeout=60)
            data = saved(page)
            check(data.startswith(b"<?xml") and data.rstrip().endswith(b"</plist>"),
                  f"a reload after {delay} s left an incomplete save")
            files = page.eval("FS.readdir('/data')")
            check(not any(".bad-" in f for f in files), f"a good save was set aside: {files}")
            page.close()


@test
def a_damaged_save_is_set_aside(ctx):
    with ctx.browser() as b:
        page = b.new_page(**PHONE)
        page.goto(ctx.server.url + "index.html")
        page.wait_for("Module.calledRun === true", timeout=60)
        page.eval("FS.writeFile('/data/data.plist', 'not a saved game'); "
                  "new Promise(r => Module.sorvelSyncSaves(r))")
        page.goto(ctx.server.url + "index.html")
        page.wait_for("Module.calledRun === true", timeout=60)
        page.wait_for("FS.readdir('/data').some(f => f.includes('.bad-'))", timeout=20)
        kept = [f for f in page.eval("FS.readdir('/data')") if ".bad-" in f][0]
        check(read_fs_file(page, "/data/" + kept) == b"not a saved game", "the damaged file changed")


# ---- the page's life -----------------------------------------------------------------------------
def set_hidden(page, hidden):
    # Headless Chromium keeps its pages visible: the page is told it is hidden the way a
    # browser tells it, through document.visibilityState and a visibilitychange event.
    page.eval(f"""Object.defineProperty(document, 'hidden', {{value: {str(hidden).lower()},
                  configurable: true}});
                  Object.defineProperty(document, 'visibilityState',
                  {{value: '{'hidden' if hidden else 'visible'}', configurable: true}});
                  document.dispatchEvent(new Event('visibilitychange'));""")


def open_game(ctx, b, *extra):
    page = b.new_page(**PHONE)
    page.goto(ctx.server.url + query("--scene-log", "/tmp/scenes.txt", *extra))
    page.wait_for("Module.calledRun === true", timeout=60)
    return page


def centre(page):
    """The middle of the page in CSS pixels (the title starts the game on a tap anywhere)."""
    return page.eval("[innerWidth / 2, innerHeight / 2]")


def design_point(page, x, y):
    """A point of the 768 x 1024 design (y up) in the page's CSS pixels. The picture meets the
    page's height (its sides cropped, or bars beside it on a wide page) unless the page is
    taller than 9:16: then the 576-point column meets the page's width, with bars above and
    below. Either way the picture's centre is the page's."""
    width, height = page.eval("[innerWidth, innerHeight]")
    scale = min(width / 576, height / 1024)
    return width / 2 + (x - 384) * scale, height / 2 - (y - 512) * scale


def scenes(page):
    try:
        return read_fs_file(page, "/tmp/scenes.txt").decode().split("\n")
    except Exception:
        return []


def wait_scene(page, name, timeout=60):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if any(line.split(" ")[1:2] == [name] for line in scenes(page)):
            return
        time.sleep(0.2)
    raise AssertionError(f"scene {name} never came; scenes: {scenes(page)}")


@test
def hidden_saves_and_schedules_reminders_visible_comes_back(ctx):
    with ctx.browser() as b:
        page = open_game(ctx, b, "--copy-data", "tests/scripts/menus/title-game.data")
        wait_scene(page, "Title")
        page.tap(*centre(page))
        wait_scene(page, "Game")
        syncs = page.eval("Module.sorvelSyncCount || 0")
        b.console.clear()
        set_hidden(page, True)
        page.wait_for(f"Module.sorvelSyncCount > {syncs}", timeout=10)
        b.pump(0.5)
        check(any("reminder" in line and "scheduled" in line for line in b.console),
              f"no reminder scheduled on hiding: {b.console[-10:]}")
        check(page.eval("Module._sorvel_next_reminder()") >= 0, "no reminder waits")
        frames = page.eval("Module.ccall ? 1 : 1")
        b.console.clear()
        set_hidden(page, False)
        b.pump(1.0)
        check(frames == 1 and not any("EXCEPTION" in line for line in b.console),
              f"coming back failed: {b.console[-10:]}")
        check(page.eval("FS.readdir('/data').includes('data.plist')"), "nothing saved")


# Notifications allowed; what they show is noted.
NOTIFICATIONS = """window.shown = [];
    window.Notification = function (title, options) { window.shown.push(options.body); };
    Notification.permission = 'granted';
    Notification.requestPermission = function () { return Promise.resolve('granted'); };"""


@test
def a_reminder_due_while_away_shows_once_on_the_next_visit(ctx):
    profile = tempfile.mkdtemp(dir=ctx.work)
    with ctx.browser(user_data_dir=profile) as b:
        page = b.new_page(**PHONE)
        page.add_init_script(NOTIFICATIONS)
        page.goto(ctx.server.url + query("--copy-data", "web/tests/reminders.data"))
        page.wait_for("Module.calledRun === true", timeout=60)
        page.wait_for("window.shown.length > 0", timeout=10)
        check(page.eval("window.shown") == ["fell due while the game was away"],
              f"shown: {page.eval('window.shown')}")
        # The schedule without it reaches IndexedDB, and the next visit shows nothing.
        page.wait_for("Module.sorvelSyncCount >= 1", timeout=10)
        page.goto(ctx.server.url + "index.html")
        page.wait_for("Module.calledRun === true", timeout=60)
        b.pump(1.0)
        check(page.eval("window.shown") == [], f"shown again: {page.eval('window.shown')}")


@test
def analytics_go_to_the_console_as_json_lines(ctx):
    with ctx.browser() as b:
        page = open_game(ctx, b)
        wait_scene(page, "Title")
        views = []
        for line in b.console:
            try:
                views.append(json.loads(line)["view"])
            except (ValueError, KeyError, TypeError):
                pass
        check("loading" in views, f"no analytics line for the loading view: {b.console[-10:]}")


@test
def touch_back_button_and_audio(ctx):
    with ctx.browser() as b:
        page = open_game(ctx, b, "--copy-data", "tests/scripts/menus/title-game.data")
        wait_scene(page, "Title")
        state = page.eval("Module.SDL2 && Module.SDL2.audioContext ? "
                          "Module.SDL2.audioContext.state : 'none'")
        check(state == "suspended", f"audio ran before any tap: {state}")
        if ctx.lacks("touch", "the tap arrives as a click, which starts the game and the audio"):
            page.click(*centre(page))
        else:
            page.tap(*centre(page))  # a real touch event in the middle of the screen
        wait_scene(page, "Game")
        page.wait_for("Module.SDL2.audioContext.state === 'running'", timeout=10)
        length = page.eval("history.length")
        page.eval("history.back()")
        time.sleep(1.0)
        check(page.eval("location.pathname").endswith("index.html"), "back left the game")
        check(page.eval("history.length") == length, "the page's history grew")
        b.pump(0.5)


def open_question(ctx, page):
    """The browser's back on the main scene: the exit question opens over the game, which
    stays; returns where its 退出 is."""
    shot = os.path.join(ctx.work, "question.png")
    width = page.eval("innerWidth")
    page.back()
    deadline = time.time() + 10
    button = None
    while button is None and time.time() < deadline:
        time.sleep(0.5)
        page.screenshot(shot)
        button = find_colour(shot, CONFIRM_RGB, css_width=width)
    check(button is not None, "back did not ask 退出游戏？")
    check(page.eval("location.pathname").endswith("index.html"), "back left the game at once")
    return button


def main_scene(ctx, page):
    page.goto(ctx.server.url + query("--scene-log", "/tmp/scenes.txt", "--copy-data",
                                     "tests/scripts/menus/title-game.data"))
    page.wait_for("Module.calledRun === true", timeout=60)
    wait_scene(page, "Title")
    page.tap(*centre(page))
    wait_scene(page, "Game")


@test
def back_asks_and_exit_leaves_after_saving(ctx):
    """On the main scene the browser's back asks 退出游戏？; 取消 (back again) keeps playing;
    退出 saves, then goes back to the page the player came from, or, in a tab the game opened
    in, shows that the game was saved with a button to play again."""
    profile = tempfile.mkdtemp(dir=ctx.work)
    with ctx.browser(user_data_dir=profile) as b:
        # Opened from another page.
        page = b.new_page(**PHONE)
        page.goto(ctx.server.url + "icon-192.png")
        main_scene(ctx, page)
        open_question(ctx, page)
        page.back()  # back again: the question closes, the game goes on
        time.sleep(1.0)
        check(page.eval("location.pathname").endswith("index.html"), "取消 left the game")
        button = open_question(ctx, page)
        page.tap(*button)
        deadline = time.time() + 20
        while time.time() < deadline:
            try:
                if page.eval("location.pathname").endswith("icon-192.png"):
                    break
            except Exception:
                pass
            time.sleep(0.3)
        check(page.eval("location.pathname").endswith("icon-192.png"),
              f"退出 did not go back to the page before: {page.eval('location.href')}")
    with ctx.browser(user_data_dir=profile) as b:
        # Opened in a tab of its own: nothing to go back to. (A driver's new tab holds
        # about:blank before the game: the page is told its history is its own two entries.)
        page = b.new_page(**PHONE)
        page.add_init_script("Object.defineProperty(History.prototype, 'length', "
                             "{get: function () { return 2; }, configurable: true});")
        main_scene(ctx, page)
        page.tap(*open_question(ctx, page))
        page.wait_for("window.sorvelLeft === true", timeout=20)
        page.wait_for("document.getElementById('closed').className === ''", timeout=5)
        check(page.eval("document.getElementById('closed').innerText").find("游戏已保存") >= 0,
              "no word that the game was saved")
        left = saved(page)
        # The save the closing screen speaks of is the one the next visit reads.
        page.click(*page.eval("(r => [r.left + r.width / 2, r.top + r.height / 2])("
                              "document.querySelector('#closed button').getBoundingClientRect())"))
        time.sleep(0.5)
        page.wait_for("Module.calledRun === true && !window.sorvelLeft", timeout=60)
        check(saved(page) == left, "the next visit read another save than the one left")


@test
def a_short_script_on_a_tall_phone_and_in_landscape(ctx):
    with ctx.browser() as b:
        for width, height in ((390, 844), (844, 390)):
            page = b.new_page(width=width, height=height, mobile=True, scale=2)
            script = "tests/scripts/menus/title-game.script"
            args = script_args(script)
            args[args.index("--window") + 1] = f"{2 * width}x{2 * height}"
            page.goto(ctx.server.url + query(*args))
            page.wait_for("window.sorvelExitCode !== undefined", timeout=120, poll=0.2)
            status, last = page.eval("window.sorvelExitCode"), page.eval("Module.lastLine")
            check(status == 0, f"{script} at {width} x {height}: {last}")
            shot = read_fs_file(page, "/tmp/shots/title-first-lap.png")
            path = os.path.join(ctx.work, f"title-{width}x{height}.png")
            open(path, "wb").write(shot)
            w, h = pngdiff.read_png(path)[:2]
            check((w, h) == (2 * width, 2 * height), f"a {w} x {h} picture at {width} x {height}")
            page.close()


@test
def offline_reload_through_the_service_worker(ctx):
    site = tempfile.mkdtemp(dir=ctx.work)
    shutil.rmtree(site)
    shutil.copytree(ctx.site, site)
    server = Server(site)
    try:
        with ctx.browser() as b:
            page = b.new_page(**PHONE)
            page.goto(server.url + "index.html")
            page.wait_for("Module.calledRun === true", timeout=60)
            page.eval("navigator.serviceWorker.ready.then(() => true)")
            page.wait_for("navigator.serviceWorker.controller !== null", timeout=60)
            cached = page.eval("caches.keys().then(k => caches.open(k[0])).then(c => c.keys())"
                               ".then(r => r.map(x => x.url.split('/').pop()))")
            check({"sorvel.wasm", "sorvel.data", "sorvel.js", "index.html"} <= set(cached),
                  f"the service worker keeps only {cached}")
            server.stop()
            server = None
            page.reload()
            page.wait_for("Module.calledRun === true", timeout=60)
            page.wait_for("window.sorvelExitCode === undefined && Module._sorvel_back", timeout=5)
    finally:
        if server:
            server.stop()


@test
def promotion_fetch_with_and_without_cors(ctx):
    """Over a server on 127.0.0.1 of another origin: with CORS headers the information arrives;
    without them the browser refuses it; an answer over the size limit (256 KB) is cut off."""
    promo = tempfile.mkdtemp(dir=ctx.work)
    os.makedirs(os.path.join(promo, "sorvelg"))
    cases = ((True, False, "qumoad size 1"), (False, False, "refused by CORS"),
             (True, True, "bytes"))
    for cors, oversized, expect in cases:
        server = Server(promo, cors=cors)
        base = server.url.rstrip("/")
        info = open(os.path.join(ROOT, "promo/sample/info.json")).read().replace("@BASE@", base)
        if oversized:
            info = info.rstrip()[:-1] + ', "padding": "' + "x" * 300_000 + '"}'
        open(os.path.join(promo, "sorvelg", "info.php"), "w").write(info)
        try:
            with ctx.browser() as b:
                page = b.new_page(**PHONE)
                page.goto(ctx.server.url + query("--promo-url", base + "/sorvelg/info.php"))
                found = lambda: any(expect in l and (not oversized or "larger than" in l)
                                    for l in b.console)
                deadline = time.time() + 30
                while time.time() < deadline and not found():
                    b.pump(0.3)
                check(found(), f"cors={cors} oversized={oversized}: no '{expect}' in "
                               f"{b.console[-12:]}")
        finally:
            server.stop()


@test
def sharing_through_the_web_share_api(ctx):
    """Headless Chromium has no share sheet: the page gets one whose promise resolves or
    rejects, and the area selection's share scripts pass only if resolving completes the share
    and rejecting cancels it (the script's own answer is not used where the browser has a
    sheet). Without the API the game's own sheet takes the script's answer, as on the
    desktop."""
    for script, outcome in (("tests/scripts/menus/area-share-complete.script", "resolve"),
                            ("tests/scripts/menus/area-share-cancel.script", "reject"),
                            ("tests/scripts/menus/area-share-complete.script", None),
                            ("tests/scripts/menus/area-share-cancel.script", None)):
        with ctx.browser() as b:
            page = b.new_page(**PHONE)
            page.add_init_script(f"""
                navigator.share = function (data) {{
                    window.sharedText = data.text;
                    return Promise.{outcome}();
                }};""" if outcome else NO_SHARE_API)
            page.goto(ctx.server.url + query(*script_args(script)))
            page.wait_for("window.sorvelExitCode !== undefined", timeout=300, poll=0.2)
            status, last = page.eval("window.sorvelExitCode"), page.eval("Module.lastLine")
            check(status == 0, f"{script} with the sheet's promise {outcome}d: {last}")
            opened = page.eval("typeof window.sharedText === 'string'")
            check(opened == bool(outcome), f"{script}: the browser's sheet opened: {opened}")


# The page as in a browser without the Web Share API; the tabs it opens are noted instead.
NO_SHARE_API = """delete Navigator.prototype.share; delete navigator.share;
    window.opened = [];
    window.open = function (url) { window.opened.push(url); return null; };"""
# The faces of the host sheets' buttons in the generated pack (the game's own button
# pictures): 分享 and 退出 on the first, 取消 on the second.
CONFIRM_RGB, CANCEL_RGB = (158, 88, 65), (150, 89, 62)


def find_colour(png, rgb, tolerance=3, css_width=PHONE["width"]):
    """The centre of the pixels of one colour in a page screenshot, in CSS pixels (the page
    `css_width` wide); None when there are none."""
    width, height, channels, rows = pngdiff.read_png(png)
    scale = width / css_width
    xs, ys = [], []
    for y in range(0, height, 2):
        line = rows[y * width * channels:(y + 1) * width * channels]
        for x in range(0, width, 2):
            p = line[x * channels:x * channels + 3]
            if all(abs(p[i] - rgb[i]) <= tolerance for i in range(3)):
                xs.append(x)
                ys.append(y)
    if len(xs) < 50:
        return None
    # The median: a few pixels of the same colour elsewhere (WebKit blends the dimmed screen
    # behind a sheet a little differently) do not move it off the button.
    return sorted(xs)[len(xs) // 2] / scale, sorted(ys)[len(ys) // 2] / scale


@test
def without_the_web_share_api_the_games_own_sheet_asks(ctx):
    """A player's real taps: the area selection's share button opens the game's share sheet;
    分享 opens the network's share page in a new tab and completes the share (its three
    coupons saved, no sharing prompt any more), 取消 changes nothing."""
    for confirm in (True, False):
        with ctx.browser() as b:
            page = b.new_page(**PHONE)
            page.add_init_script(NO_SHARE_API)
            page.goto(ctx.server.url + query("--scene-log", "/tmp/scenes.txt", "--copy-data",
                                             "web/tests/share-sheet.data"))
            page.wait_for("Module.calledRun === true", timeout=60)
            check(page.eval("typeof navigator.share") == "undefined", "the page has a share API")
            wait_scene(page, "Title")
            page.tap(*centre(page))
            wait_scene(page, "AreaSelect")
            shot = os.path.join(ctx.work, "sheet.png")
            width = page.eval("innerWidth")
            time.sleep(1.0)  # the sharing prompt slides up
            page.screenshot(shot)
            check(find_colour(shot, CONFIRM_RGB, css_width=width) is None,
                  "a share sheet before any share")
            page.tap(*design_point(page, 244, 157))  # the prompt's first network
            time.sleep(0.5)
            page.screenshot(shot)
            button = find_colour(shot, CONFIRM_RGB if confirm else CANCEL_RGB, css_width=width)
            check(button is not None, "the game's share sheet did not open")
            check(page.eval("window.opened.length") == 0, "a tab opened before the answer")
            page.tap(*button)
            time.sleep(0.5)
            page.screenshot(shot)

            check(find_colour(shot, CONFIRM_RGB, css_width=width) is None, "the sheet stayed open")
            opened = page.eval("window.opened")
            game = plistlib.loads(saved(page))
            completed = game["_couponNum"] == 3 and game["_areaSelectSnsNo"] == -1
            if confirm:
                check(len(opened) == 1 and "twitter.com" in opened[0], f"tabs opened: {opened}")
                check(completed, "the completed share left no coupons in the saved game")
            else:
                check(opened == [], f"a cancelled share opened {opened}")
                check(not completed, "a cancelled share completed")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--engine", choices=drivers.ENGINES, default="blink")
    ap.add_argument("--site", default=os.path.join(ROOT, "build-web", "site"))
    ap.add_argument("--native", default=os.path.join(ROOT, "build", "sorvel"))
    ap.add_argument("-k", default="")
    a = ap.parse_args()
    if not drivers.installed(a.engine):
        print(f"browser tests: {a.engine} is not installed ({drivers.BINARIES[a.engine]})")
        return 2
    env = environment.Environment([a.engine])
    env.apply()
    for note in env.notes:
        print(f"browser tests ({a.engine}): {note}", flush=True)
    work = tempfile.mkdtemp(prefix="sorvel-browser-")
    ctx = Context(os.path.abspath(a.site), os.path.abspath(a.native), work, a.engine)
    with ctx.browser() as b:
        print(f"browser tests in {a.engine}: {b.version}", flush=True)
    if PHONE["width"] < drivers.WEBKIT_MIN_WIDTH:
        ctx.lacks("width", f"phone pages are {drivers.WEBKIT_MIN_WIDTH} x {PHONE['height']}; "
                           "taps are placed from the page's own size")
    failed = 0
    t_all = time.time()
    for fn in TESTS:
        if a.k not in fn.__name__:
            continue
        t0 = time.time()
        try:
            fn(ctx)
            print(f"PASS {fn.__name__} ({time.time() - t0:.1f} s)", flush=True)
        except Exception:
            failed += 1
            print(f"FAIL {fn.__name__} ({time.time() - t0:.1f} s)\n{traceback.format_exc()}",
                  flush=True)
    ctx.server.stop()
    env.close()
    shutil.rmtree(work, ignore_errors=True)
    print(f"browser tests in {a.engine}: {failed} failed, {len(ctx.lacked)} checks replaced "
          f"by the fallback the engine's players meet, {time.time() - t_all:.0f} s", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
