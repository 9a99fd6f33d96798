"""What the browsers need around them on a machine without a screen or a sound card:

- an X display (Xvfb) for Firefox (headless Firefox draws WebGL only when it can reach an X
  server) and for MiniBrowser (WebKitGTK does not start without one); big enough for a
  844 x 844 CSS-pixel window at devicePixelRatio 2;
- a PulseAudio server with a null sink for Firefox (without one its AudioContext never leaves
  "suspended": resume() does not settle).

Both are private to the run (their own display number and socket folder) and stopped at its
end."""
import os, shutil, subprocess, tempfile, time


class Environment:
    def __init__(self, engines):
        self.procs, self.env, self.notes = [], {}, []
        self.folder = tempfile.mkdtemp(prefix="sorvel-browser-env-")
        if {"gecko", "webkit"} & set(engines):
            self._xvfb()
        if "gecko" in engines:
            self._pulse()

    def _xvfb(self):
        if not shutil.which("Xvfb"):
            self.notes.append("no Xvfb: Firefox has no WebGL and MiniBrowser does not start")
            return
        for number in range(90, 190):
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            proc = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "2000x2000x24",
                                     "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            for _ in range(100):
                if os.path.exists(f"/tmp/.X11-unix/X{number}") or proc.poll() is not None:
                    break
                time.sleep(0.05)
            if proc.poll() is None:
                self.procs.append(proc)
                self.env["DISPLAY"] = f":{number}"
                return
        self.notes.append("Xvfb did not start")

    def _pulse(self):
        if not shutil.which("pulseaudio"):
            self.notes.append("no PulseAudio: Firefox's audio stays suspended")
            return
        home = os.path.join(self.folder, "pulse")
        os.makedirs(home, mode=0o700)
        env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home)
        proc = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                 "--disallow-exit", "--log-target=stderr",
                                 "--load=module-null-sink sink_name=null",
                                 "--load=module-native-protocol-unix"], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = os.path.join(home, "pulse", "native")
        for _ in range(100):
            if os.path.exists(socket) or proc.poll() is not None:
                break
            time.sleep(0.05)
        if proc.poll() is None and os.path.exists(socket):
            self.procs.append(proc)
            self.env["PULSE_SERVER"] = "unix:" + socket
        else:
            self.notes.append("PulseAudio did not start: Firefox's audio stays suspended")

    def apply(self):
        os.environ.update(self.env)

    def close(self):
        for proc in reversed(self.procs):
            proc.terminate()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
