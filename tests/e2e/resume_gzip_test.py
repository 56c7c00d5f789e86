#!/usr/bin/env python3
"""Compressed and resumed downloads of the real launcher through nginx, at an origin and at an
edge cache in front of it (both from the templates, run by qvservice.sh):
  * a whole qv.exe arrives as the gzip copy beside it (the logs show gzip sent and fewer bytes
    than the file) and is installed as published;
  * a launcher killed mid-download leaves its part, and the next run asks for the rest
    ("Range: bytes=N-"): the log shows the 206 and only the rest sent;
  * a gzip copy that decodes past the listed length (a bomb) ends the download: the old qv.exe
    stays, and nothing of the bomb is kept.

Usage: resume_gzip_test.py BIN_DIR SOURCE_DIR
"""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

BIN, SOURCE = (os.path.abspath(p) for p in sys.argv[1:3])
sys.path.insert(0, os.path.join(SOURCE, "tests/fixtures"))
from edge_service import (GameFolder, OriginAndEdge, own_process_table,  # noqa: E402
                          period_now)

FAILURES = []
# Both logs end in: "GET /path HTTP/1.1" STATUS BYTES ... range="..." encoding="..."
_LINE = re.compile(r'"GET (\S+) [^"]*" (\d{3}) (\d+) .*range="([^"]*)" encoding="([^"]*)"')
SIZE = 8 << 20


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        FAILURES.append(what)
    return condition


def log(path):
    """(path, status, bytes sent, range asked, encoding sent) of each request in the log."""
    time.sleep(0.2)  # nginx writes a request's line as it ends
    with open(path) as f:
        return [(p, int(s), int(n), r, e) for p, s, n, r, e in
                (m.groups() for m in map(_LINE.search, f) if m)]


def build(number):
    """A runnable stand-in qv.exe padded to SIZE with text, which gzip shrinks as it would a
    program; each build differs."""
    with open(os.path.join(BIN, "main_launcher_standin"), "rb") as f:
        data = f.read()
    line = 0
    pieces = [data]
    size = len(data)
    while size < SIZE:
        piece = b"build %d, section %d of %d\n" % (number, line, line * 7919 % 100003)
        pieces.append(piece)
        size += len(piece)
        line += 1
    return b"".join(pieces)[:SIZE]


class Publisher:
    """qvpublish over the origin's launcher/ folder, and the gzip copy beside qv.exe that a
    publish leaves there, with qv.exe's own time."""

    def __init__(self, service, work):
        self.service = service
        self.folder = os.path.join(service.www, "launcher")
        self.qvpublish = os.path.join(BIN, "qvpublish")
        self.key = os.path.join(work, "publisher-key.pem")
        self.public_key = subprocess.run([self.qvpublish, "keygen", self.key], check=True,
                                         capture_output=True, text=True).stdout.strip()

    def publish(self, data, gzip_copy=None):
        copy = os.path.join(self.folder, "qv.exe.gz")
        if os.path.exists(copy):
            os.remove(copy)
        self.service.write_published("launcher/qv.exe", data)
        os.chmod(os.path.join(self.folder, "qv.exe"), 0o755)
        for name in ("listing.json", "listing.json.sig"):
            if os.path.exists(os.path.join(self.service.www, name)):
                os.remove(os.path.join(self.service.www, name))
        subprocess.run([self.qvpublish, "--sign", self.key, self.folder], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(copy, "wb") as f:
            f.write(gzip.compress(gzip_copy if gzip_copy is not None else data, 9, mtime=0))
        shutil.copystat(os.path.join(self.folder, "qv.exe"), copy)
        os.chmod(copy, 0o644)
        # The edge serves what it cached in the period of the publish until the next one.
        start = period_now()
        while period_now() == start:
            time.sleep(0.05)


def run(game):
    launcher = game.start(own_process_table("qv-starts.txt"))
    try:
        launcher.wait(120)
    except subprocess.TimeoutExpired:
        launcher.kill()
        launcher.wait()


def leftovers(game):
    return sorted(n for n in os.listdir(game.path) if n.endswith((".part", ".resume")))


def part_size(game):
    sizes = [os.path.getsize(os.path.join(game.path, n)) for n in os.listdir(game.path)
             if n.startswith(".qv.exe.") and n.endswith(".part")]
    return max(sizes, default=0)


def run_killed_midway(game):
    """Runs the launcher and kills it, with all it started, once its part holds 40 % of qv.exe."""
    # A process table of its own that dies with the launcher: a kill takes everything in it.
    wrapper = ()
    if os.geteuid() == 0 and shutil.which("unshare"):
        wrapper = ("unshare", "--pid", "--fork", "--kill-child", "--mount-proc")
    launcher = game.start(wrapper)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and part_size(game) < SIZE * 4 // 10:
        time.sleep(0.01)
    launcher.kill()
    launcher.wait()
    return part_size(game)


def check_through(where, service, publisher, work, number, log_file):
    at_origin = where == "origin"
    game = GameFolder(os.path.join(work, "game-" + where), BIN, service,
                      publisher.public_key, at_origin=at_origin)
    seen = len(log(log_file))

    first = build(number)
    publisher.publish(first)
    run(game)
    check(game.read("qv.exe") == first, where + ": qv.exe installed as published")
    lines = [l for l in log(log_file)[seen:] if l[0].startswith("/launcher/qv.exe")]
    check(len(lines) == 1 and lines[0][1] == 200 and lines[0][4] == "gzip"
          and lines[0][2] < SIZE // 2,
          where + ": qv.exe came as its gzip copy, %s bytes sent for %d" %
          ([l[2] for l in lines], SIZE))

    # The next build, cut off by a slow origin and a launcher closed midway.
    second = build(number + 1)
    publisher.publish(second)
    service.restart_origin(file_rate=512 * 1024)
    held = run_killed_midway(game)
    check(game.read("qv.exe") == first, where + ": a killed download leaves the old qv.exe")
    check(held >= SIZE * 4 // 10 and ".qv.exe.resume" in leftovers(game),
          where + ": the killed download kept its part of %d bytes and its record" % held)
    service.restart_origin()
    seen = len(log(log_file))
    run(game)
    check(game.read("qv.exe") == second, where + ": the resumed qv.exe is the build published")
    lines = [l for l in log(log_file)[seen:] if l[0].startswith("/launcher/qv.exe")]
    check(len(lines) == 1 and lines[0][3] == "bytes=%d-" % held and lines[0][1] == 206
          and lines[0][2] == SIZE - held and lines[0][4] in ("", "-"),
          where + ": the next run asked for the rest from byte %d and got only it (%s)" %
          (held, lines))
    check(leftovers(game) == [], where + ": nothing left beside qv.exe (%s)" % leftovers(game))

    # A gzip copy that decodes to far more than the listed length.
    publisher.publish(build(number + 2), gzip_copy=bytes(256 << 20))
    seen = len(log(log_file))
    run(game)
    check(game.read("qv.exe") == second, where + ": a gzip bomb leaves the old qv.exe")
    lines = [l for l in log(log_file)[seen:] if l[0].startswith("/launcher/qv.exe")]
    check(len(lines) >= 1 and all(l[4] == "gzip" for l in lines),
          where + ": the bomb came as gzip (%s)" % lines)
    check(leftovers(game) == [], where + ": nothing of the bomb is kept (%s)" % leftovers(game))


def main():
    work = tempfile.mkdtemp(prefix="qv-resume-gzip-")
    service = None
    try:
        os.environ["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
        os.makedirs(os.environ["XDG_RUNTIME_DIR"], mode=0o700)
        service = OriginAndEdge(work, SOURCE)
        publisher = Publisher(service, work)
        check_through("origin", service, publisher, work, 1,
                      os.path.join(service.origin_dir, "logs/access.log"))
        check_through("edge", service, publisher, work, 10,
                      os.path.join(service.edge_dir, "logs/access.log"))
    except Exception as error:  # a broken step is one more failure; the rest is cleaned up
        check(False, "the test ran to its end (%r)" % error)
    finally:
        if service:
            service.stop()
        shutil.rmtree(work, ignore_errors=True)
    print("%d failure(s)" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
