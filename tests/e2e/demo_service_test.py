#!/usr/bin/env python3
"""The real launcher in a real window against the nginx demo service.

On a virtual X server with openbox, against nginx serving what qvpublish wrote:
  * a first run (English) picks the primary listing endpoint, downloads both files and starts
    the main launcher; a left-button drag on the background during the fade-in moves the
    window;
  * a second run downloads nothing and starts the main launcher again; right-button drags and
    drags on the title do not move the window;
  * a first run in Chinese whose primary listing endpoint is down picks the fallback one;
  * with both listing endpoints down, the error box is shown and answered, and the main
    launcher that is there still starts.
Pictures of the splash window are taken all through each run; each is sorted into the stage
it shows (checking, downloading, starting up) by splash_check, which looks at the pixels, and
the first of each stage is kept under ARTEFACTS with the error box's picture.

Usage: demo_service_test.py BIN_DIR SOURCE_DIR ARTEFACTS_DIR
"""

import gzip
import json
import os
import re
import shutil
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

from e2e_support import FAILURES, check, clean_up, exit_status, make_work

BIN, SOURCE, ARTEFACTS = (os.path.abspath(p) for p in sys.argv[1:4])
QVSERVICE = os.path.join(SOURCE, "tools/nginx/qvservice.sh")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def xdotool(*args, env):
    result = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else ""


def geometry(window, env):
    text = xdotool("getwindowgeometry", "--shell", window, env=env)
    values = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
    return (int(values["X"]), int(values["Y"])) if "X" in values else None


class Desktop:
    """Xvfb with openbox, stopped by their process ids."""

    def __init__(self, work):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", "1280x800x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        self.env = dict(os.environ, DISPLAY=":" + number)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.openbox = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        time.sleep(0.5)

    def stop(self):
        for process in (self.openbox, self.xvfb):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


class Service:
    """nginx with the demo content, through the script operators use."""

    def __init__(self, work):
        self.dir = os.path.join(work, "service")
        self.port = free_port()
        # Slow answers so that the checking and downloading stages last long enough to be seen
        # (the downloads come compressed: qv.exe is about a third of its size on the wire).
        subprocess.run([QVSERVICE, "start", self.dir, "--port", str(self.port),
                        "--file-rate", "150000", "--listing-rate", "400"], check=True)
        self.key_file = os.path.join(work, "publisher-key.pem")
        self.public_key = self.keygen(self.key_file)
        self.publish(1)
        with open(os.path.join(self.dir, "access-key")) as f:
            self.access_key = f.read().strip()
        self.ca = os.path.join(self.dir, "tls/ca.pem")
        self.base = "https://127.0.0.1:%d/" % self.port

    @staticmethod
    def keygen(path):
        return subprocess.run([os.path.join(BIN, "qvpublish"), "keygen", path], check=True,
                              capture_output=True, text=True).stdout.strip()

    def publish(self, build, key_file=None):
        """Publishes that build of the demo qv.exe, signed with the key (the service's own by
        default)."""
        # The operator's own folder of builds; qvpublish copies what it lists into www/.
        release = os.path.join(os.path.dirname(self.dir), "release/launcher")
        subprocess.run([os.path.join(SOURCE, "tools/demo/make-demo-content.sh"), release,
                        os.path.join(BIN, "demo/build-%d/qv.exe" % build)], check=True)
        subprocess.run([os.path.join(BIN, "qvpublish"), "--sign", key_file or self.key_file,
                        "--to", os.path.join(self.dir, "www"), release], check=True,
                       stdout=subprocess.DEVNULL)

    def www(self, name):
        return os.path.join(self.dir, "www", name)

    def published(self, name):
        with open(os.path.join(self.dir, "www/launcher", name), "rb") as f:
            return f.read()

    def log_lines(self):
        with open(os.path.join(self.dir, "logs/access.log")) as f:
            return f.read().splitlines()

    def get(self, path, key):
        """Status and body of a GET of the service's PATH with the AccessKey header KEY."""
        context = ssl.create_default_context(cafile=self.ca)
        request = urllib.request.Request(self.base + path)
        if key is not None:
            request.add_header("AccessKey", key)
        try:
            with urllib.request.urlopen(request, context=context, timeout=30) as answer:
                return answer.status, answer.read()
        except urllib.error.HTTPError as error:
            return error.code, b""

    def stop(self):
        subprocess.run([QVSERVICE, "stop", self.dir], stdout=subprocess.DEVNULL)


class GameFolder:
    """A game folder with the launcher, its reg tool and settings of its own."""

    def __init__(self, work, name, service, primary=None, fallback=None, public_key=None):
        self.path = os.path.join(work, name)
        os.makedirs(self.path)
        for program in ("QVLauncher.exe", "reg"):
            shutil.copy2(os.path.join(BIN, program), self.path)
        closed = "https://127.0.0.1:%d/" % free_port()
        primary = (primary or service.base) + "quorvane/"
        fallback = (fallback or service.base) + "download/?file="
        # The key goes into the settings file, never onto a command line.
        fd = os.open(os.path.join(self.path, "QVLauncher.ini"), os.O_WRONLY | os.O_CREAT, 0o600)
        with os.fdopen(fd, "w") as ini:
            ini.write("[Service]\nPrimaryListingUrl=%s\nFallbackListingUrl=%s\nDownloadUrl=%s\n"
                      "AccessKey=%s\n" % (primary, fallback, service.base, service.access_key))
            if public_key:
                ini.write("ListingPublicKey=%s\n" % public_key)
        self.closed = closed
        self.config = os.path.join(self.path, "config")

    def env(self, desktop, service):
        env = dict(desktop.env, XDG_CONFIG_HOME=self.config, SSL_CERT_FILE=service.ca,
                   QT_LOGGING_RULES="qv.trace.debug=true", QV_DEMO_SHOW_MS="0")
        for name in list(env):
            if name.startswith("QV_") and name != "QV_DEMO_SHOW_MS":
                del env[name]
        env.pop("SSL_CERT_DIR", None)
        return env

    def reg(self, env, *args):
        result = subprocess.run([os.path.join(self.path, "reg"), *args], env=env,
                                capture_output=True, text=True)
        return result.stdout

    def server_api(self, env):
        for line in self.reg(env, "query", "HKCU\\SOFTWARE\\QVRealm").splitlines():
            fields = line.split()
            if len(fields) >= 3 and fields[0] == "ServerApi":
                return fields[2]
        return None

    def starts(self):
        try:
            with open(os.path.join(self.path, "qv-demo-starts.log")) as f:
                return [json.loads(line) for line in f if '"started"' in line]
        except FileNotFoundError:
            return []

    def stamp(self, name):
        try:
            return os.stat(os.path.join(self.path, name)).st_mtime_ns
        except FileNotFoundError:
            return None

    def read(self, name):
        try:
            with open(os.path.join(self.path, name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None


def find_window(name, env, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = xdotool("search", "--onlyvisible", "--name", name, env=env)
        if found:
            return found.splitlines()[0]
        time.sleep(0.01)
    return None


def drag(window, env, button, x, y):
    """Presses at (x, y) of the window, moves by (100, 50) and releases. Gives the window's
    move, or None when the drag was not over within the fade-in (the phase after it blocks
    the window while the listing is fetched, so such a try tells nothing)."""
    found = time.monotonic()
    before = geometry(window, env)
    if before is None:
        return None
    x0, y0 = before
    subprocess.run(["xdotool", "mousemove", str(x0 + x), str(y0 + y), "mousedown", str(button),
                    "sleep", "0.1", "mousemove", str(x0 + x + 40), str(y0 + y + 20),
                    "sleep", "0.05", "mousemove", str(x0 + x + 100), str(y0 + y + 50),
                    "sleep", "0.05", "mouseup", str(button)], env=env, check=False)
    if time.monotonic() - found > 0.65:
        return None
    time.sleep(0.1)
    after = geometry(window, env)
    return None if after is None else (after[0] - x0, after[1] - y0)


def check_drag(game, desktop, service, what, button, x, y, expected):
    """Drags the window of a launcher run as `drag` does, trying again up to twice when a
    try tells nothing."""
    moved = None
    for attempt in range(3):
        run = Run(game, desktop, service, "drag", action=lambda w, e: drag(w, e, button, x, y))
        moved = run.moved
        if moved is not None:
            break
    outcome = "left the window where it was" if expected == (0, 0) else "moved the window by %s" % (expected,)
    check(moved == expected, "%s during the fade-in %s (got %s)" % (what, outcome, moved))


class Run:
    """One launcher run: its trace, pictures of its window, what it did to the window."""

    def __init__(self, game, desktop, service, name, action=None, answer_error_box=False):
        self.name = name
        env = game.env(desktop, service)
        self.frames = os.path.join(ARTEFACTS, "frames", name)
        shutil.rmtree(self.frames, ignore_errors=True)
        log_before = len(service.log_lines())
        starts_before = len(game.starts())
        launcher = subprocess.Popen([os.path.join(game.path, "QVLauncher.exe")], cwd=game.path,
                                    env=env, stderr=subprocess.PIPE, text=True)
        self.trace = []
        reader = threading.Thread(target=lambda: self.trace.extend(launcher.stderr), daemon=True)
        reader.start()
        self.window = find_window("^QVLauncher$", env, 20)
        shots = None
        self.moved = None
        self.error_box = False
        if self.window:
            shots = subprocess.Popen([os.path.join(BIN, "window_shot"), self.window, self.frames,
                                      "--every", "60"], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            if action:
                self.moved = action(self.window, env)
        deadline = time.monotonic() + 90
        while launcher.poll() is None and time.monotonic() < deadline:
            if answer_error_box and not self.error_box:
                box = find_window("^Error$", env, 0.05)
                if box:
                    time.sleep(0.3)  # let it paint before its picture is taken
                    subprocess.run([os.path.join(BIN, "window_shot"), box,
                                    os.path.join(ARTEFACTS, name + "-error-box.png")], env=env)
                    active = xdotool("getactivewindow", env=env)
                    check(active == box, name + ": the error box is the active window")
                    xdotool("key", "Return", env=env)
                    self.error_box = True
            time.sleep(0.05)
        if launcher.poll() is None:
            launcher.kill()
            check(False, name + ": the launcher ended by itself")
        launcher.wait()
        reader.join(5)
        if shots:
            try:
                shots.wait(5)
            except subprocess.TimeoutExpired:
                shots.kill()
                shots.wait()
        # The main launcher is started detached: its record may come a moment later.
        deadline = time.monotonic() + 10
        while len(game.starts()) == starts_before and time.monotonic() < deadline:
            time.sleep(0.05)
        self.started = game.starts()[starts_before:]
        time.sleep(0.2)  # nginx logs each request as it ends
        self.requests = service.log_lines()[log_before:]

    def fetched(self, path_pattern):
        pattern = re.compile(r'"GET %s HTTP/[0-9.]+" 200 ' % path_pattern)
        return [line for line in self.requests if pattern.search(line)]

    def stages(self, lang):
        """The stage each picture shows, in order, and the first picture of each stage."""
        pictures = sorted(os.listdir(self.frames)) if os.path.isdir(self.frames) else []
        if not pictures:
            return [], {}
        out = subprocess.run([os.path.join(BIN, "splash_check"), lang,
                              *[os.path.join(self.frames, p) for p in pictures]],
                             capture_output=True, text=True, env=dict(os.environ)).stdout
        order, first = [], {}
        for line in out.splitlines():
            path, stage = line.rsplit(" ", 1)
            if stage != "none" and (not order or order[-1] != stage):
                order.append(stage)
            first.setdefault(stage, path)
        return order, first

    def keep_stage_pictures(self, lang, expected):
        order, first = self.stages(lang)
        for stage in expected:
            if stage in first:
                shutil.copy(first[stage], os.path.join(ARTEFACTS, "%s-%s.png" % (self.name, stage)))
        check(order == expected, "%s: the window showed the stages %s (seen: %s)" %
              (self.name, " → ".join(expected), " → ".join(order) or "none"))


def check_signed_listings(work, desktop, service):
    """With the publisher's public key set, only a listing whose signature verifies is used:
    anything else is treated as a listing that could not be fetched."""
    build_1 = open(os.path.join(BIN, "demo/build-1/qv.exe"), "rb").read()
    build_2 = open(os.path.join(BIN, "demo/build-2/qv.exe"), "rb").read()
    other_key = os.path.join(work, "other-key.pem")
    Service.keygen(other_key)

    def change_listing():
        with open(service.www("listing.json"), "r+b") as f:
            text = f.read().replace(b'"Length": ', b'"Length":  ', 1)  # one byte more
            f.seek(0)
            f.write(text)

    def change_patches():
        patches = service.www("launcher/patches")
        for name in os.listdir(patches):
            with open(os.path.join(patches, name), "ab") as f:
                f.write(b"appended after signing")

    def change_file():
        with open(service.www("launcher/qv.exe"), "ab") as f:
            f.write(b"appended after signing")
        # Its gzip copy and its patches are what a launcher fetches first: changed alike.
        with open(service.www("launcher/qv.exe"), "rb") as f:
            changed = f.read()
        with open(service.www("launcher/qv.exe.gz"), "wb") as f:
            f.write(gzip.compress(changed))
        change_patches()

    def write_signature(text):
        def write():
            with open(service.www("listing.json.sig"), "wb") as f:
                f.write(text)
        return write

    cases = [
        # name, key set in the launcher, what is done to the published build 2, update expected
        ("good signature", True, None, True),
        ("no key set", False, None, True),
        ("listing changed", True, change_listing, False),
        # The signature covers the file through its Sha256: the download may be made, but the
        # file that does not match is never put in place.
        ("file changed", True, change_file, None),
        # A patch that does not verify is left for the full file, in the same run.
        ("patch changed", True, change_patches, True),
        ("other key", True, lambda: service.publish(2, other_key), False),
        ("signature missing", True, lambda: os.remove(service.www("listing.json.sig")), False),
        ("signature malformed", True, write_signature(b"not a signature\n"), False),
        ("signature too short", True, write_signature(b"AAAA\n"), False),
    ]
    # updates: True, False (the listing is refused), None (the listing is used, the file not)
    for index, (name, with_key, spoil, updates) in enumerate(cases):
        service.publish(2)
        signature = open(service.www("listing.json.sig"), "rb").read()
        if spoil:
            spoil()
        game = GameFolder(work, "game-signed-%d" % index, service,
                          public_key=service.public_key if with_key else None)
        # An up-to-date game folder from build 1, which build 2 on the service replaces.
        env = game.env(desktop, service)
        shutil.copy2(os.path.join(BIN, "demo/build-1/qv.exe"), os.path.join(game.path, "qv.exe"))
        shutil.copy2(service.www("launcher/sk4d.dll"), game.path)
        game.reg(env, "add", "HKCU\\SOFTWARE\\QVRealm", "/v", "LocalLC", "/d",
                 "2000-01-01T00:00:00.000Z", "/f")
        run = Run(game, desktop, service, "signed-%d" % index, answer_error_box=True)
        signature_asked = any("/quorvane/launcher/.sig " in r for r in run.requests)
        if updates:
            check(game.read("qv.exe") == build_2 and not run.error_box,
                  "signed listing, %s: qv.exe was updated without a message" % name)
            check(signature_asked == with_key, "signed listing, %s: the signature was %s" %
                  (name, "fetched" if with_key else "not asked for"))
            # Build 1 is there: the patch from it comes first, and the whole file only when
            # the patch does not verify.
            patched = run.fetched(
                r"/launcher/patches/[0-9a-f]{64}-[0-9a-f]{64}\.qvpatch\?q=[0-9]{14}")
            whole = run.fetched(r"/launcher/qv\.exe\?q=[0-9]{14}")
            check(bool(patched) and bool(whole) == (spoil is change_patches),
                  "signed listing, %s: the patch was fetched, the whole qv.exe %s (%s)" %
                  (name, "too" if spoil is change_patches else "not",
                   [r.split('"')[1] for r in run.requests if "/launcher/" in r]))
        elif updates is None:
            check(game.read("qv.exe") == build_1, "signed listing, %s: qv.exe was not replaced" % name)
        else:
            check(run.error_box, "signed listing, %s: the error box was shown" % name)
            check(game.read("qv.exe") == build_1 and
                  not run.fetched(r"/launcher/(qv\.exe|sk4d\.dll)\?q=[0-9]{14}"),
                  "signed listing, %s: nothing was downloaded or replaced" % name)
        builds = [s["build"] for s in run.started]
        check(builds == [2 if updates else 1],
              "signed listing, %s: the qv.exe then in the folder started (builds started: %s)" %
              (name, builds))
        # The publisher's signature file as it was, so that the next publish continues from
        # its serial.
        with open(service.www("listing.json.sig"), "wb") as f:
            f.write(signature)


def check_replayed_listing(work, desktop, service):
    """A listing that was good once, served again after a later one was used, is refused:
    the launcher remembers the publish serial it used and downloads nothing older."""
    build_2 = open(os.path.join(BIN, "demo/build-2/qv.exe"), "rb").read()
    service.publish(1)
    old = {name: open(service.www(name), "rb").read() for name in ("listing.json", "listing.json.sig")}
    service.publish(2)
    current = {name: open(service.www(name), "rb").read() for name in old}
    game = GameFolder(work, "game-replay", service, public_key=service.public_key)
    env = game.env(desktop, service)
    run = Run(game, desktop, service, "replay-first", answer_error_box=True)
    check(game.read("qv.exe") == build_2 and not run.error_box,
          "replayed listing: the current listing installed build 2 without a message")
    serial = [line.split()[2] for line in game.reg(env, "query", "HKCU\\SOFTWARE\\QVRealm")
              .splitlines() if line.split()[:1] == ["ListingSerial"]]
    check(serial == [current["listing.json.sig"].split(b"\n")[1].split(b" ")[0].decode()],
          "replayed listing: the serial used was remembered (%s)" % serial)
    # A mirror serves the older listing with its own good signature file again, and the
    # player's qv.exe has gone missing: nothing older may be installed.
    os.remove(os.path.join(game.path, "qv.exe"))
    for name, content in old.items():
        with open(service.www(name), "wb") as f:
            f.write(content)
    run = Run(game, desktop, service, "replay-again", answer_error_box=True)
    check(run.error_box, "replayed listing: the error box was shown")
    check(not run.fetched(r"/launcher/(qv\.exe|sk4d\.dll)\?q=[0-9]{14}") and
          game.read("qv.exe") is None,
          "replayed listing: nothing was downloaded")
    for name, content in current.items():
        with open(service.www(name), "wb") as f:
            f.write(content)


def main():
    os.makedirs(ARTEFACTS, exist_ok=True)
    for old in os.listdir(ARTEFACTS):
        if old.endswith(".png"):
            os.remove(os.path.join(ARTEFACTS, old))
    work = make_work("qv-demo-service-")
    desktop = service = None
    try:
        desktop = Desktop(work)
        service = Service(work)

        # What the service answers, with and without the key.
        listing = open(os.path.join(service.dir, "www/listing.json"), "rb").read()
        signature = open(os.path.join(service.dir, "www/listing.json.sig"), "rb").read()
        answers = [
            ("quorvane/launcher/", 200, listing),
            ("download/?file=launcher/", 200, listing),
            ("quorvane/launcher/.sig", 200, signature),
            ("download/?file=launcher/.sig", 200, signature),
            ("launcher/sk4d.dll?q=20261216101112", 200, service.published("sk4d.dll")),
            ("launcher/internet_test.txt?q=anything", 200, service.published("internet_test.txt")),
            ("launcher/qv.exe", 200, service.published("qv.exe")),
            ("download/?file=other/", 404, None),
            ("listing.json", 404, None),
            ("launcher/missing.dll?q=1", 404, None),
        ]
        for path, status, body in answers:
            got = service.get(path, service.access_key)
            check(got[0] == status and (body is None or got[1] == body),
                  "service: %s answers %d%s (got %d)" % (path, status,
                                                         " with the file" if body else "", got[0]))
            wrong_key = service.access_key[:-1] + ("0" if service.access_key[-1] != "0" else "1")
            for key, what in ((None, "no key"), (wrong_key, "a wrong key"),
                              (service.access_key.upper(), "the key in capitals")):
                check(service.get(path, key)[0] == 403, "service: %s with %s answers 403" % (path, what))

        # First run, English: primary endpoint, both files.
        game = GameFolder(work, "game-en", service)
        run = Run(game, desktop, service, "en-first-run")
        env = game.env(desktop, service)
        check(run.window is not None, "en first run: the splash window appeared")
        check(game.server_api(env) == "1", "en first run: ServerApi is 1 (primary)")
        check(any("/quorvane/launcher/ " in r for r in run.requests),
              "en first run: the listing came from the primary form")
        for name in ("qv.exe", "sk4d.dll"):
            check(len(run.fetched(r"/launcher/%s\?q=[0-9]{14}" % re.escape(name))) == 1,
                  "en first run: %s downloaded once with a time-stamp query" % name)
            check(game.read(name) == service.published(name),
                  "en first run: %s in the game folder is the published one" % name)
        check(not os.path.exists(os.path.join(game.path, "internet_test.txt")),
              "en first run: the test download was deleted again")
        check([s["arguments"] for s in run.started] == [[]],
              "en first run: qv.exe started once, without arguments (got %s)" % run.started)
        run.keep_stage_pictures("en", ["checking", "downloading", "starting-up"])

        # Second run: nothing to download.
        stamps = {n: game.stamp(n) for n in ("qv.exe", "sk4d.dll")}
        run = Run(game, desktop, service, "en-second-run")
        check(not run.fetched(r"/launcher/(qv\.exe|sk4d\.dll)\?q=[0-9]{14}"),
              "en second run: nothing downloaded")
        check(None not in stamps.values() and stamps == {n: game.stamp(n) for n in stamps},
              "en second run: the files were left as they were")
        check(len(run.started) == 1, "en second run: qv.exe started again")
        run.keep_stage_pictures("en", ["checking", "starting-up"])

        # Drags during the fade-in: only a left-button drag on the background moves the window.
        check_drag(game, desktop, service, "a left drag on the background", 1, 20, 200, (100, 50))
        check_drag(game, desktop, service, "a right drag on the background", 3, 20, 200, (0, 0))
        check_drag(game, desktop, service, "a left drag on the title", 1, 170, 82, (0, 0))

        # First run in Chinese with the primary endpoint down: the fallback form is used.
        game = GameFolder(work, "game-cn", service, primary="https://127.0.0.1:%d/" % free_port())
        env = game.env(desktop, service)
        game.reg(env, "add", "HKCU\\SOFTWARE\\QVRealm", "/v", "GameLang", "/d", "cn", "/f")
        run = Run(game, desktop, service, "cn-first-run")
        check(game.server_api(env) == "2", "cn first run: ServerApi is 2 (fallback)")
        check(any("/download/?file=launcher/ " in r for r in run.requests),
              "cn first run: the listing came from the fallback form")
        for name in ("qv.exe", "sk4d.dll"):
            check(game.read(name) == service.published(name),
                  "cn first run: %s in the game folder is the published one" % name)
        check(len(run.started) == 1, "cn first run: qv.exe started")
        run.keep_stage_pictures("cn", ["checking", "downloading", "starting-up"])

        # Both listing endpoints down: the error box, answered; the old qv.exe still starts.
        closed = "https://127.0.0.1:%d/" % free_port()
        game = GameFolder(work, "game-fault", service, primary=closed, fallback=closed)
        old = os.path.join(game.path, "qv.exe")
        shutil.copy2(os.path.join(BIN, "demo/build-1/qv.exe"), old)
        before = game.read("qv.exe")
        run = Run(game, desktop, service, "fault-run", answer_error_box=True)
        env = game.env(desktop, service)
        check(run.error_box, "fault run: the error box was shown")
        check(game.server_api(env) is None, "fault run: no endpoint remembered")
        check(not run.fetched(r"/launcher/(qv\.exe|sk4d\.dll)\?q=[0-9]{14}"),
              "fault run: nothing downloaded")
        check(game.read("qv.exe") == before and len(run.started) == 1,
              "fault run: the qv.exe that was there started")

        check_signed_listings(work, desktop, service)
        check_replayed_listing(work, desktop, service)
    except Exception as error:  # a broken step is one more failure; the rest is cleaned up
        check(False, "the test ran to its end (%r)" % error)
    finally:
        clean_up(work, service, desktop)
    print("pictures: " + ARTEFACTS)
    if not FAILURES:
        # Every picture taken is kept only while it may help to find a failure.
        shutil.rmtree(os.path.join(ARTEFACTS, "frames"), ignore_errors=True)
    return exit_status()


if __name__ == "__main__":
    sys.exit(main())
