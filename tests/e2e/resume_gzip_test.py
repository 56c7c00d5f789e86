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

import os
import sys

BIN, SOURCE = (os.path.abspath(p) for p in sys.argv[1:3])
sys.path.insert(0, os.path.join(SOURCE, "tests/fixtures"))
from e2e_support import FAILURES, check, clean_up, make_work  # noqa: E402
from edge_service import GameFolder, OriginAndEdge  # noqa: E402
from resume_service import (Publisher, leftovers, padded, qv_lines, run,  # noqa: E402
                            run_killed_midway)

SIZE = 8 << 20


def build(number):
    """A runnable stand-in qv.exe of SIZE bytes; each build differs."""
    return padded(os.path.join(BIN, "main_launcher_standin"), SIZE, number)


def check_through(where, service, publisher, work, number, log_file):
    at_origin = where == "origin"
    game = GameFolder(os.path.join(work, "game-" + where), BIN, service,
                      publisher.public_key, at_origin=at_origin)
    seen = len(qv_lines(log_file, 0))

    first = build(number)
    publisher.publish(first)
    run(game)
    check(game.read("qv.exe") == first, where + ": qv.exe installed as published")
    lines = qv_lines(log_file, seen)
    check(len(lines) == 1 and lines[0][1] == 200 and lines[0][4] == "gzip"
          and lines[0][2] < SIZE // 2,
          where + ": qv.exe came as its gzip copy, %s bytes sent for %d" %
          ([l[2] for l in lines], SIZE))

    # The next build, cut off by a slow origin and a launcher closed midway.
    second = build(number + 1)
    publisher.publish(second)
    service.restart_origin(file_rate=512 * 1024)
    held = run_killed_midway(game, SIZE * 4 // 10)
    check(game.read("qv.exe") == first, where + ": a killed download leaves the old qv.exe")
    check(held >= SIZE * 4 // 10 and ".qv.exe.resume" in leftovers(game),
          where + ": the killed download kept its part of %d bytes and its record" % held)
    service.restart_origin()
    seen = len(qv_lines(log_file, 0))
    run(game)
    check(game.read("qv.exe") == second, where + ": the resumed qv.exe is the build published")
    lines = qv_lines(log_file, seen)
    check(len(lines) == 1 and lines[0][3] == "bytes=%d-" % held and lines[0][1] == 206
          and lines[0][2] == SIZE - held and lines[0][4] in ("", "-"),
          where + ": the next run asked for the rest from byte %d and got only it (%s)" %
          (held, lines))
    check(leftovers(game) == [], where + ": nothing left beside qv.exe (%s)" % leftovers(game))

    # A gzip copy that decodes to far more than the listed length.
    publisher.publish(build(number + 2), gzip_copy=bytes(256 << 20))
    seen = len(qv_lines(log_file, 0))
    run(game)
    check(game.read("qv.exe") == second, where + ": a gzip bomb leaves the old qv.exe")
    lines = qv_lines(log_file, seen)
    check(len(lines) >= 1 and all(l[4] == "gzip" for l in lines),
          where + ": the bomb came as gzip (%s)" % lines)
    check(leftovers(game) == [], where + ": nothing of the bomb is kept (%s)" % leftovers(game))


def main():
    work = make_work("qv-resume-gzip-")
    service = None
    try:
        service = OriginAndEdge(work, SOURCE)
        publisher = Publisher(service, BIN, work)
        check_through("origin", service, publisher, work, 1,
                      os.path.join(service.origin_dir, "logs/access.log"))
        check_through("edge", service, publisher, work, 10,
                      os.path.join(service.edge_dir, "logs/access.log"))
    except Exception as error:  # a broken step is one more failure; the rest is cleaned up
        check(False, "the test ran to its end (%r)" % error)
    finally:
        clean_up(work, service)
    print("%d failure(s)" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
