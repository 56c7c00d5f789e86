#!/usr/bin/env python3
"""Bytes moved by downloads of qv.exe through the nginx origin (from the template, run by
qvservice.sh), each against the file's own size measured in the same run:
  * a whole download, as it arrives compressed (the gzip copy beside the file), against the
    file's size (the bytes a download moved before);
  * a download cut at 90 % (the launcher killed once its part holds 90 % of the file), and the
    next run, which asks for the rest: the bytes that second run moved for qv.exe, against the
    file's size.
The stand-in qv.exe is this project's own program: the Windows build's QVLauncher.exe when
BUILD_DIR/../build-windows holds one, else the Linux one.

Usage: tests/bench/resume_gzip_bench.py BUILD_DIR [RUNS]
"""

import os
import shutil
import statistics
import sys
import tempfile

BIN = os.path.abspath(os.path.join(sys.argv[1], "bin"))
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "../.."))
sys.path.insert(0, os.path.join(SOURCE, "tests/fixtures"))
from edge_service import GameFolder, OriginAndEdge  # noqa: E402
from resume_service import Publisher, padded, qv_lines, run, run_killed_midway  # noqa: E402


def main():
    windows = os.path.join(SOURCE, "build-windows/bin/QVLauncher.exe")
    program = windows if os.path.exists(windows) else os.path.join(BIN, "QVLauncher.exe")
    work = tempfile.mkdtemp(prefix="qv-resume-bench-")
    service = None
    whole, rest, held_share = [], [], []
    try:
        os.environ["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
        os.makedirs(os.environ["XDG_RUNTIME_DIR"], mode=0o700)
        service = OriginAndEdge(work, SOURCE)
        publisher = Publisher(service, BIN, work)
        log_file = os.path.join(service.origin_dir, "logs/access.log")
        for number in range(RUNS):
            # Each build another: the program's bytes with a few of its own at the end.
            data = padded(program, 0, number) + b"build %d\n" % number
            size = len(data)
            game = GameFolder(os.path.join(work, "game-%d" % number), BIN, service,
                              publisher.public_key, at_origin=True)
            publisher.publish(data)
            seen = len(qv_lines(log_file, 0))
            run(game)
            assert game.read("qv.exe") == data, "the whole download did not arrive"
            whole.append(sum(line[2] for line in qv_lines(log_file, seen)) / size)

            data = padded(program, 0, number) + b"build %d, next\n" % number
            publisher.publish(data)
            # Slow enough that the part can be watched reaching 90 %.
            service.restart_origin(file_rate=64 * 1024)
            held = run_killed_midway(game, len(data) * 9 // 10)
            service.restart_origin()
            seen = len(qv_lines(log_file, 0))
            run(game)
            assert game.read("qv.exe") == data, "the resumed download did not arrive"
            rest.append(sum(line[2] for line in qv_lines(log_file, seen)) / len(data))
            held_share.append(held / len(data))
    finally:
        if service:
            service.stop()
        shutil.rmtree(work, ignore_errors=True)
    print("stand-in qv.exe: %s (%d bytes)" % (program, size))
    print("whole download, compressed: %.3f of the file's bytes moved (median of %d; runs %s)"
          % (statistics.median(whole), RUNS, " ".join("%.3f" % r for r in whole)))
    print("cut at %.3f of the file, the next run moved %.3f of the file (median of %d; runs %s)"
          % (statistics.median(held_share), statistics.median(rest), RUNS,
             " ".join("%.3f" % r for r in rest)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
