#!/usr/bin/env python3
"""One small driver interface over the three browser engines the browser tests run in, with no
module beyond Python's own:

    blink   Debian's chromium, the DevTools protocol over a pipe (cdp.py)
    gecko   Debian's firefox-esr, WebDriver BiDi over a WebSocket
    webkit  Debian's webkit2gtk-driver (WebKitWebDriver driving MiniBrowser), W3C WebDriver
            over HTTP

    b = open_browser("gecko", profile=None, timeout=60)   # a profile folder survives a restart
    p = b.new_page(width=390, height=844, mobile=True, scale=2)
    p.add_init_script(js)          # before the page's own scripts, on every later navigation
    p.goto(url); p.reload(); p.back()
    p.eval(expression)             # its value as JSON; a promise is waited for
    p.wait_for(expression, timeout)
    p.tap(x, y); p.click(x, y); p.key("Escape")
    p.screenshot(path)
    b.console                      # the pages' console lines so far; b.pump(seconds) gathers
    b.close()

Gecko and WebKit need an X display (Firefox draws WebGL only with one, MiniBrowser does not
start without one); Firefox's audio needs a sound server: see environment.py. What an engine
cannot do is in `lacks` (feature -> what a test meets instead), for the tests to name."""
import base64, json, os, re, shutil, socket, struct, subprocess, tempfile, time, urllib.error
import urllib.request

import cdp

ENGINES = ("blink", "gecko", "webkit")
BINARIES = {"blink": cdp.CHROMIUM, "gecko": "/usr/bin/firefox-esr",
            "webkit": "/usr/bin/WebKitWebDriver"}
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


class DriverError(Exception):
    pass


def installed(engine):
    return os.path.exists(BINARIES[engine]) and (engine != "webkit" or os.path.exists(MINIBROWSER))


def open_browser(engine, profile=None, timeout=60, page_cache=False):
    cls = {"blink": BlinkBrowser, "gecko": GeckoBrowser, "webkit": WebKitBrowser}[engine]
    return cls(profile=profile, timeout=timeout, page_cache=page_cache)


class Page:
    """What every engine's page offers; the engines fill in the protocol."""

    def wait_for(self, expr, timeout=30, poll=0.05):
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                if self.eval(f"!!({expr})"):
                    return True
            except (DriverError, cdp.CDPError):
                pass
            time.sleep(poll)
        self.b.pump(0)
        raise TimeoutError(f"wait_for({expr!r}) timed out; console={self.b.console[-20:]}")

    def ready(self, timeout=30):
        self.wait_for("document.readyState === 'complete'", timeout)


class Browser:
    lacks = {}
    name = version = ""

    def __enter__(self):
        return self

    def __exit__(self, *a):
        self.close()

    def pump(self, seconds):
        time.sleep(seconds)


# ---- Blink: the DevTools protocol ---------------------------------------------------------------
class BlinkPage(Page):
    def __init__(self, b, page):
        self.b, self.p = b, page

    def add_init_script(self, source):
        self.p.send("Page.addScriptToEvaluateOnNewDocument", {"source": source})

    def goto(self, url, wait_load=True, timeout=30):
        self.p.goto(url, wait_load, timeout)

    def reload(self, wait_load=True):
        self.p.send("Page.reload", {"ignoreCache": False})
        if wait_load:
            time.sleep(0.2)
            self.ready()

    def back(self):
        self.p.eval("history.back()")

    def eval(self, expr, timeout=None):
        return self.p.eval(expr, timeout=timeout)

    def tap(self, x, y):
        self.p.tap(x, y)

    def click(self, x, y):
        self.p.click(x, y)

    def key(self, key):
        codes = {"Escape": 27, "Enter": 13, "Backspace": 8}
        self.p.key(key, keycode=codes.get(key, 0))

    def screenshot(self, path):
        return self.p.screenshot(path)

    def close(self):
        self.b.cdp.send("Target.closeTarget", {"targetId": self.p.tid})


class BlinkBrowser(Browser):
    name = "blink"

    def __init__(self, profile=None, timeout=60, page_cache=False):
        self.cdp = cdp.Browser(user_data_dir=profile, timeout=timeout)
        self.console = self.cdp.console
        self.version = self.cdp.send("Browser.getVersion")["product"]

    def new_page(self, width=390, height=844, mobile=True, scale=2):
        return BlinkPage(self, self.cdp.new_page(width, height, mobile, scale))

    def pump(self, seconds):
        self.cdp.pump(seconds)

    def close(self):
        self.cdp.close()


# ---- Gecko: WebDriver BiDi over a WebSocket -------------------------------------------------------
class WebSocket:
    """A client WebSocket (RFC 6455) for text messages, enough for WebDriver BiDi."""

    def __init__(self, host, port, path):
        self.s = socket.create_connection((host, port), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        self.s.sendall((f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
                        f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                        "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.s.recv(4096)
            if not chunk:
                raise DriverError("the WebSocket closed during its handshake")
            head += chunk
        head, self.buf = head.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise DriverError(f"WebSocket handshake refused: {head[:200]!r}")

    def send(self, text):
        data = text.encode()
        n = len(data)
        head = bytes([0x81]) + (bytes([0x80 | n]) if n < 126 else
                                bytes([0x80 | 126]) + struct.pack(">H", n) if n < 65536 else
                                bytes([0x80 | 127]) + struct.pack(">Q", n))
        mask = os.urandom(4)
        body = bytes(b ^ mask[i % 4] for i, b in enumerate(data)) if n < 4096 else \
            (int.from_bytes(data, "big") ^ int.from_bytes((mask * (n // 4 + 1))[:n], "big")).to_bytes(n, "big")
        self.s.sendall(head + mask + body)

    def _take(self, n, deadline):
        while len(self.buf) < n:
            self.s.settimeout(max(0.001, deadline - time.time()))
            try:
                chunk = self.s.recv(1 << 20)
            except socket.timeout:
                raise TimeoutError("WebSocket read timeout")
            if not chunk:
                raise DriverError("the browser closed its WebSocket")
            self.buf += chunk
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def recv(self, deadline):
        """The next text message; TimeoutError when none came before `deadline`. A message
        begun is read to its end."""
        message = b""
        while True:
            if not self.buf:
                self.buf = self._take(1, deadline) + self.buf
            b0, b1 = self._take(2, max(deadline, time.time() + 30))
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._take(2, time.time() + 30))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._take(8, time.time() + 30))[0]
            body = self._take(n, time.time() + 60)
            op = b0 & 0x0F
            if op == 8:
                raise DriverError("the browser closed its WebSocket")
            if op == 9:  # ping
                self.s.sendall(bytes([0x8A, 0x80]) + os.urandom(4))
                continue
            if op in (0, 1, 2):
                message += body
                if b0 & 0x80:
                    return message.decode()

    def close(self):
        try:
            self.s.close()
        except OSError:
            pass


def bidi_value(v):
    """A BiDi remote value as plain data."""
    kind = v.get("type")
    if kind in ("undefined", "null"):
        return None
    if kind in ("string", "boolean"):
        return v["value"]
    if kind == "number":
        x = v["value"]
        return {"NaN": float("nan"), "-0": 0, "Infinity": float("inf"),
                "-Infinity": float("-inf")}.get(x, x) if isinstance(x, str) else x
    if kind == "bigint":
        return int(v["value"])
    if kind in ("array", "set"):
        return [bidi_value(x) for x in v.get("value", [])]
    if kind in ("object", "map"):
        return {(k if isinstance(k, str) else bidi_value(k)): bidi_value(x)
                for k, x in v.get("value", [])}
    return v.get("value")


class GeckoPage(Page):
    def __init__(self, b, context):
        self.b, self.ctx = b, context

    def send(self, method, params, timeout=None):
        return self.b.send(method, {"context": self.ctx, **params}, timeout)

    def add_init_script(self, source):
        self.b.send("script.addPreloadScript", {"functionDeclaration": f"() => {{ {source}\n}}",
                                                "contexts": [self.ctx]})

    def goto(self, url, wait_load=True, timeout=30):
        self.send("browsingContext.navigate", {"url": url,
                                               "wait": "complete" if wait_load else "none"},
                  timeout=max(timeout, 60))

    def reload(self, wait_load=True):
        self.send("browsingContext.reload", {"wait": "none"})
        if wait_load:
            time.sleep(0.3)
            self.ready()

    def back(self):
        self.send("browsingContext.traverseHistory", {"delta": -1})

    def eval(self, expr, timeout=None):
        r = self.b.send("script.evaluate", {"expression": expr, "awaitPromise": True,
                                            "target": {"context": self.ctx},
                                            "serializationOptions": {"maxObjectDepth": 20}},
                        timeout)
        if r.get("type") == "exception":
            d = r.get("exceptionDetails", {})
            raise DriverError("JS exception: " + str(d.get("text"))[:800])
        return bidi_value(r["result"])

    def _pointer(self, kind, x, y):
        self.b.send("input.performActions", {"context": self.ctx, "actions": [{
            "type": "pointer", "id": kind, "parameters": {"pointerType": kind},
            "actions": [{"type": "pointerMove", "x": int(x), "y": int(y)},
                        {"type": "pointerDown", "button": 0}, {"type": "pause", "duration": 30},
                        {"type": "pointerUp", "button": 0}]}]})
        self.b.send("input.releaseActions", {"context": self.ctx})

    def tap(self, x, y):
        self._pointer("touch", x, y)

    def click(self, x, y):
        self._pointer("mouse", x, y)

    def key(self, key):
        value = {"Escape": "\ue00c", "Enter": "\ue007", "Backspace": "\ue003"}.get(key, key)
        self.b.send("input.performActions", {"context": self.ctx, "actions": [{
            "type": "key", "id": "keyboard",
            "actions": [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}]})

    def screenshot(self, path):
        data = self.send("browsingContext.captureScreenshot", {})["data"]
        open(path, "wb").write(base64.b64decode(data))
        return path

    def close(self):
        self.b.send("browsingContext.close", {"context": self.ctx})


class GeckoBrowser(Browser):
    name = "gecko"
    lacks = {"maxTouchPoints": "navigator.maxTouchPoints is 0 and there is no ontouchstart, "
                               "though touches arrive as touch events"}

    def __init__(self, profile=None, timeout=60, page_cache=False):
        self.timeout = timeout
        self._own = profile is None
        self.profile = profile or tempfile.mkdtemp(prefix="firefox-profile-")
        os.makedirs(self.profile, exist_ok=True)
        # No first-run pages, updates or telemetry; the page may start audio only after a tap,
        # as on a phone.
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for k, v in {"browser.shell.checkDefaultBrowser": False,
                         "browser.startup.homepage_override.mstone": "ignore",
                         "datareporting.policy.dataSubmissionEnabled": False,
                         "toolkit.telemetry.reportingpolicy.firstRun": False,
                         "app.update.disabledForTesting": True,
                         "media.autoplay.default": 1,
                         "media.autoplay.blocking_policy": 0,
                         "dom.disable_open_during_load": False,
                         "browser.sessionstore.resume_from_crash": False}.items():
                f.write(f"user_pref({json.dumps(k)}, {json.dumps(v)});\n")
        self.log = open(os.path.join(self.profile, "firefox.log"), "w+")
        self.proc = subprocess.Popen([BINARIES["gecko"], "--headless", "--no-remote",
                                      "--profile", self.profile, "--remote-debugging-port=0",
                                      "about:blank"], start_new_session=True,
                                     stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        try:
            self._connect()
        except BaseException:
            self._kill()
            raise

    def _kill(self):
        try:
            os.killpg(self.proc.pid, 9)
        except OSError:
            pass
        self.proc.wait()

    def _connect(self):
        address = None
        deadline = time.time() + 60
        while time.time() < deadline and not address:
            self.log.seek(0)
            m = re.search(r"WebDriver BiDi listening on (ws://[\d.]+:\d+)", self.log.read())
            if m:
                address = m.group(1)
            elif self.proc.poll() is not None:
                break
            else:
                time.sleep(0.1)
        if not address:
            raise DriverError("Firefox did not open WebDriver BiDi: " + self._log_tail())
        host, port = address[5:].split(":")
        self.ws = WebSocket(host, int(port), "/session")
        self.next_id, self.console, self.events = 0, [], []
        caps = self.send("session.new", {"capabilities": {"alwaysMatch": {
            "acceptInsecureCerts": True}}})
        self.version = "Firefox " + caps["capabilities"]["browserVersion"]
        self.send("session.subscribe", {"events": ["log.entryAdded"]})
        self.first = self.send("browsingContext.getTree", {})["contexts"][0]["context"]

    def _log_tail(self):
        self.log.seek(0)
        return self.log.read()[-1500:]

    def _event(self, m):
        if m.get("method") == "log.entryAdded":
            p = m["params"]
            if p.get("type") == "javascript":
                self.console.append("EXCEPTION " + str(p.get("text")))
            else:
                self.console.append(p.get("text") or " ".join(
                    str(bidi_value(a)) for a in p.get("args", [])))

    def send(self, method, params, timeout=None):
        self.next_id += 1
        mid = self.next_id
        self.ws.send(json.dumps({"id": mid, "method": method, "params": params}))
        deadline = time.time() + (timeout or self.timeout)
        while True:
            m = json.loads(self.ws.recv(deadline))
            if m.get("id") == mid:
                if m.get("type") == "error":
                    raise DriverError(f"{method}: {m.get('error')}: {m.get('message')}")
                return m.get("result", {})
            self._event(m)

    def pump(self, seconds):
        deadline = time.time() + seconds
        try:
            while True:
                self._event(json.loads(self.ws.recv(deadline)))
        except TimeoutError:
            pass

    def new_page(self, width=390, height=844, mobile=True, scale=2):
        if self.first:  # the window's first tab
            ctx, self.first = self.first, None
        else:
            ctx = self.send("browsingContext.create", {"type": "tab"})["context"]
        self.send("browsingContext.setViewport", {"context": ctx, "viewport": {
            "width": width, "height": height}, "devicePixelRatio": scale})
        return GeckoPage(self, ctx)

    def close(self):
        try:
            self.send("browser.close", {}, timeout=10)
        except Exception:
            pass
        self.ws.close()
        try:
            self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self._kill()
        self.log.close()
        if self._own:
            shutil.rmtree(self.profile, ignore_errors=True)


# ---- WebKit: W3C WebDriver over HTTP ---------------------------------------------------------------
# The smallest window MiniBrowser opens is 447 CSS pixels wide.
WEBKIT_MIN_WIDTH = 447
# Scripts the test server writes into each page it serves, before the page's own (classic
# WebDriver has no way to run a script before them): the WebKit page's init scripts.
SERVED_INIT_SCRIPTS = []
# Classic WebDriver reads no console: the page keeps its lines until the driver collects them.
CONSOLE_HOOK = """(function () { if (window.__lines) return; window.__lines = [];
  ['log', 'info', 'warn', 'error', 'debug'].forEach(function (k) { var o = console[k];
    console[k] = function () { window.__lines.push(Array.prototype.map.call(arguments, String).join(' '));
      return o.apply(console, arguments); }; });
  window.addEventListener('error', function (e) { window.__lines.push('EXCEPTION ' + e.message); });
  window.addEventListener('unhandledrejection', function (e) {
    window.__lines.push('EXCEPTION ' + String(e.reason)); }); })();"""


class WebKitPage(Page):
    def __init__(self, b, handle):
        self.b, self.handle, self.inits = b, handle, []

    def add_init_script(self, source):
        # Classic WebDriver runs nothing before a page's own scripts: the test server puts the
        # scripts in the page it serves (see browser_test.Server.init_scripts).
        self.inits.append(source)

    def goto(self, url, wait_load=True, timeout=30):
        self.b.pump(0)
        SERVED_INIT_SCRIPTS[:] = [CONSOLE_HOOK, *self.inits]
        self.b.call("POST", "/url", {"url": url}, timeout=max(timeout, 60))
        if wait_load:
            self.ready(timeout)

    def reload(self, wait_load=True):
        if wait_load:
            self.b.call("POST", "/refresh", {})
        else:  # /refresh waits for the load
            self.eval("setTimeout(function () { location.reload(); }, 0), 1")

    def back(self):
        self.eval("history.back()")

    def eval(self, expr, timeout=None):
        self.b.pump(0)
        return self.b.run(expr, timeout)

    def _pointer(self, kind, x, y):
        self.b.call("POST", "/actions", {"actions": [{
            "type": "pointer", "id": kind, "parameters": {"pointerType": kind},
            "actions": [{"type": "pointerMove", "x": int(x), "y": int(y)},
                        {"type": "pointerDown", "button": 0}, {"type": "pause", "duration": 30},
                        {"type": "pointerUp", "button": 0}]}]})
        self.b.call("DELETE", "/actions")

    def tap(self, x, y):
        self._pointer("touch", x, y)  # arrives as mouse events (see lacks)

    def click(self, x, y):
        self._pointer("mouse", x, y)

    def key(self, key):
        value = {"Escape": "\ue00c", "Enter": "\ue007", "Backspace": "\ue003"}.get(key, key)
        self.b.call("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}]})
        self.b.call("DELETE", "/actions")

    def screenshot(self, path):
        open(path, "wb").write(base64.b64decode(self.b.call("GET", "/screenshot")))
        return path

    def close(self):
        self.b.call("POST", "/url", {"url": "about:blank"})


class WebKitBrowser(Browser):
    """WebKitWebDriver starts MiniBrowser (the WebKitGTK browser that comes with the library) on
    the X display in DISPLAY, with devicePixelRatio 2 (GDK_SCALE). The page's console lines are
    kept by a hook in the page (CONSOLE_HOOK) and collected with each call."""
    name = "webkit"
    lacks = {"touch": "WebKitGTK has no touch events: a WebDriver touch arrives as mouse events "
                      "(a tap is a click)",
             "width": f"MiniBrowser's window is at least {WEBKIT_MIN_WIDTH} CSS pixels wide",
             "restart": "MiniBrowser keeps no data after an automation session: its sessions "
                        "are private (Safari keeps the saves)",
             "init-script": "classic WebDriver runs no script before the page's own: the test "
                            "server writes it into the page",
             "console": "classic WebDriver reads no console: a hook in the page keeps the "
                        "lines (those of a page left before they were collected are lost)"}

    def __init__(self, profile=None, timeout=60, page_cache=False):
        self.timeout = timeout
        self._own = profile is None
        self.profile = profile or tempfile.mkdtemp(prefix="webkit-profile-")
        os.makedirs(self.profile, exist_ok=True)
        self.console = []
        self.logpath = os.path.join(self.profile, "webkit.log")
        self.log = open(self.logpath, "a")
        # A loaded machine sometimes loses MiniBrowser's start (the new session never answers):
        # a second try starts it again.
        for attempt in range(3):
            try:
                self._start(page_cache, 60 if attempt < 2 else 120)
                break
            except (DriverError, OSError) as e:
                self._stop_driver()
                if attempt == 2:
                    raise DriverError(f"WebKitWebDriver gave no session: {e}")
                print(f"    (WebKitWebDriver gave no session: {e}; starting it again)", flush=True)

    def _start(self, page_cache, wait):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        # Whatever the browser writes goes under the profile folder, not the user's home
        # (an automation session keeps no site data after it ends: see lacks).
        env = dict(os.environ, GDK_SCALE="2", XDG_DATA_HOME=os.path.join(self.profile, "data"),
                   XDG_CACHE_HOME=os.path.join(self.profile, "cache"),
                   XDG_CONFIG_HOME=os.path.join(self.profile, "config"))
        self.driver = subprocess.Popen([BINARIES["webkit"], f"--port={port}"], env=env,
                                       stdin=subprocess.DEVNULL, stdout=self.log,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        self.base = f"http://127.0.0.1:{port}"
        for _ in range(200):
            try:
                self.call("GET", "/status", timeout=2)
                break
            except (urllib.error.URLError, ConnectionError, OSError):
                time.sleep(0.05)
        args = ["--automation", f"--enable-page-cache={'true' if page_cache else 'false'}"]
        value = self.call("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": MINIBROWSER, "args": args}}}}, timeout=wait)
        self.base += "/session/" + value["sessionId"]
        self.version = "WebKitGTK " + value["capabilities"]["browserVersion"]

    def _stop_driver(self):
        # The driver and the browser it started (its own process group).
        try:
            os.killpg(self.driver.pid, 15)
            self.driver.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            try:
                os.killpg(self.driver.pid, 9)
            except OSError:
                pass
            self.driver.wait()

    def call(self, method, path, body=None, timeout=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout or self.timeout) as r:
                return json.loads(r.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            value = json.loads(e.read() or b"{}").get("value", {})
            raise DriverError(f"{method} {path}: {value.get('error')}: {value.get('message')}")

    def run(self, expr, timeout=None):
        return self.call("POST", "/execute/sync", {
            "script": "return (0, eval)(arguments[0]);", "args": [expr]}, timeout)

    def pump(self, seconds):
        if seconds:
            time.sleep(seconds)
        try:
            self.console += self.run("window.__lines ? window.__lines.splice(0) : []", 10) or []
        except (DriverError, OSError):
            pass

    def new_page(self, width=390, height=844, mobile=True, scale=2):
        # The window's outer size is asked for; the page gets it less the window's frame.
        self.call("POST", "/url", {"url": "about:blank"})
        want = (max(width, WEBKIT_MIN_WIDTH), height)
        rect = {"width": want[0], "height": want[1]}
        for _ in range(3):
            self.call("POST", "/window/rect", rect)
            inner = self.run("[innerWidth, innerHeight]")
            if tuple(inner) == want:
                break
            rect = {"width": int(max(want[0], rect["width"] + want[0] - inner[0])),
                    "height": int(max(want[1], rect["height"] + want[1] - inner[1]))}
        return WebKitPage(self, None)

    def close(self):
        try:
            self.call("DELETE", "", timeout=10)
        except Exception:
            pass
        self._stop_driver()
        self.log.close()
        if self._own:
            shutil.rmtree(self.profile, ignore_errors=True)
