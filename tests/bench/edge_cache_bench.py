#!/usr/bin/env python3
"""Many launchers through the edge cache: LAUNCHERS real launchers (offscreen), each in a game
folder and settings of its own, start in waves of WAVE through an nginx edge in front of an
nginx origin (both run by qvservice.sh on 127.0.0.1), against a signed listing. Each wave is
followed by the same number of launchers straight at an origin alone, the baseline, so both
see the same load. Halfway through, a new qv.exe is published.

Reported:
  * hand-over times (process start to the stand-in qv.exe's own start) p50/p95/max, through
    the edge and for the baseline, against the phase timers' floor of 1640 ms;
  * the requests the origin behind the edge got, per path, and the most in any cache period;
  * that requests without the access key got 403 from the edge;
  * which qv.exe the launchers that started a full period after the publish got.

As root each launcher runs in a process namespace of its own, as on a player's machine: a
launcher neither starts qv.exe while one runs nor lets one run while it updates, whichever
folder it is from. Without namespaces, launchers of one wave see each other's qv.exe, and a
few hand-overs are then missing (counted).

Usage: tests/bench/edge_cache_bench.py [BUILD_DIR] [LAUNCHERS] [WAVE]
"""

import collections
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "../.."))
sys.path.insert(0, os.path.join(SOURCE, "tests/fixtures"))
from edge_service import (PERIOD, GameFolder, OriginAndEdge, free_port,  # noqa: E402
                          own_process_table)

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
LAUNCHERS = int(sys.argv[2]) if len(sys.argv) > 2 else 200
WAVE = int(sys.argv[3]) if len(sys.argv) > 3 else 20
BIN = os.path.join(BUILD, "bin")
FLOOR_MS = 1640

class PlainOrigin:
    """An origin alone, serving a copy of the edge's origin's files: the baseline."""

    def __init__(self, work, qvservice, www):
        self.qvservice = qvservice
        self.dir = os.path.join(work, "plain-origin")
        port = free_port()
        subprocess.run([qvservice, "start", self.dir, "--port", str(port)], check=True,
                       stdout=subprocess.DEVNULL)
        shutil.rmtree(os.path.join(self.dir, "www"))
        shutil.copytree(www, os.path.join(self.dir, "www"))
        with open(os.path.join(self.dir, "access-key")) as f:
            self.access_key = f.read().strip()
        # GameFolder's names: the launcher is pointed here as at the edge.
        self.edge_base = "https://127.0.0.1:%d/" % port
        self.edge_ca = os.path.join(self.dir, "tls/ca.pem")

    def stop(self):
        subprocess.run([self.qvservice, "stop", self.dir], stdout=subprocess.DEVNULL)


def percentile(values, fraction):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    index = min(len(ordered) - 1, max(0, int(round(fraction * len(ordered) + 0.5)) - 1))
    return ordered[index]


def run_wave(games, wrapper):
    """Starts the game folders' launchers at once; gives each its hand-over time in ms (None
    when its qv.exe never started) and its start time."""
    starts, launchers = [], []
    for game in games:
        starts.append(time.time_ns())
        launchers.append(game.start(wrapper))
    for launcher in launchers:
        try:
            launcher.wait(180)
        except subprocess.TimeoutExpired:
            launcher.kill()
            launcher.wait()
    results = []
    for game, start in zip(games, starts):
        deadline = time.monotonic() + 5
        stamp = None
        while stamp is None and time.monotonic() < deadline:
            text = game.read("handover.ns")
            if text and text.endswith(b"\n"):
                stamp = int(text)
            else:
                time.sleep(0.02)
        results.append(((stamp - start) / 1e6 if stamp else None, start / 1e9))
    return results


def digest(data):
    return hashlib.sha256(data).hexdigest() if data is not None else None


def main():
    work = tempfile.mkdtemp(prefix="qv-edge-bench-", dir=BUILD)  # beside the binary: links
    service = baseline = None
    try:
        os.environ["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
        os.makedirs(os.environ["XDG_RUNTIME_DIR"], mode=0o700)
        service = OriginAndEdge(work, SOURCE)
        launcher_dir = os.path.join(service.www, "launcher")
        with open(os.path.join(BIN, "handover_stamp"), "rb") as f:
            build_1 = f.read()
        # Build 2 is the same program with bytes after its end, which it never reads.
        build_2 = build_1 + b"\0build 2\n"
        service.write_published("launcher/qv.exe", build_1)
        os.chmod(os.path.join(launcher_dir, "qv.exe"), 0o755)
        service.write_published("launcher/sk4d.dll", os.urandom(256 * 1024))
        service.write_published("launcher/internet_test.txt", b"Quorvane service reachable.\n")
        qvpublish = os.path.join(BIN, "qvpublish")
        key_file = os.path.join(work, "publisher-key.pem")
        public_key = subprocess.run([qvpublish, "keygen", key_file], check=True,
                                    capture_output=True, text=True).stdout.strip()

        def publish(service_www):
            subprocess.run([qvpublish, "--sign", key_file, os.path.join(service_www, "launcher")],
                           check=True, stdout=subprocess.DEVNULL)

        publish(service.www)
        baseline = PlainOrigin(work, service.qvservice, service.www)

        wrapper = own_process_table("handover.ns")
        origin_before = len(service.origin_log())
        edge_before = len(service.edge_log())
        waves = (LAUNCHERS + WAVE - 1) // WAVE
        edge_runs, baseline_runs = [], []
        refused = asked = 0
        published_at = None
        began = time.monotonic()
        for wave in range(waves):
            count = min(WAVE, LAUNCHERS - wave * WAVE)
            if wave == waves // 2:
                service.write_published("launcher/qv.exe", build_2)
                publish(service.www)
                published_at = time.time()
            games = [GameFolder(os.path.join(work, "edge-%03d" % (wave * WAVE + i)), BIN,
                                service, public_key) for i in range(count)]
            for game, (ms, start) in zip(games, run_wave(games, wrapper)):
                edge_runs.append((ms, start, digest(game.read("qv.exe"))))
            games = [GameFolder(os.path.join(work, "origin-%03d" % (wave * WAVE + i)), BIN,
                                baseline, public_key) for i in range(count)]
            baseline_runs += [ms for ms, _ in run_wave(games, wrapper)]
            # Requests without the key, or with a wrong one, at the edge after each wave.
            for path in ("launcher/qv.exe?q=1", "quorvane/launcher/", "quorvane/launcher/.sig"):
                for key in (None, "0" * len(service.access_key)):
                    asked += 1
                    refused += service.get(path, key)[0] == 403
            print("wave %d of %d done (%d launchers each way)" % (wave + 1, waves, count),
                  file=sys.stderr, flush=True)
        elapsed = time.monotonic() - began

        def report(what, times):
            done = [t for t in times if t is not None]
            p50 = percentile(done, 0.5)
            print("hand-over, %s: p50 %.0f ms, p95 %.0f ms, max %.0f ms over %d launchers "
                  "(%d without a hand-over); p50 / floor %d ms = %.2f" %
                  (what, p50, percentile(done, 0.95), max(done, default=float("nan")),
                   len(done), len(times) - len(done), FLOOR_MS, p50 / FLOOR_MS))
            return p50

        print("%d launchers in %d waves of %d through the edge, each wave followed by as many "
              "straight at an origin alone (baseline); %.0f s in all, %s" %
              (LAUNCHERS, waves, WAVE, elapsed,
               "each launcher in a process namespace of its own" if wrapper else
               "launchers of a wave sharing one process table"))
        edge_p50 = report("through the edge", [ms for ms, _, _ in edge_runs])
        base_p50 = report("baseline, origin alone", baseline_runs)
        print("hand-over p50 through the edge / baseline p50: %.2f" % (edge_p50 / base_p50))

        # What the origin behind the edge was asked, per path and per cache period.
        edge_lines = service.edge_log()[edge_before:]
        origin_lines = service.origin_log()[origin_before:]
        paths = collections.Counter(path.split("?")[0] for _, path, _, _ in origin_lines)
        per_period = collections.Counter((path.split("?")[0], period)
                                         for _, path, _, period in origin_lines)
        most = collections.defaultdict(int)
        for (path, _), n in per_period.items():
            most[path] = max(most[path], n)
        periods = {period for *_, period in edge_lines}
        print("edge: %d requests in %d cache periods of %d s" %
              (len(edge_lines), len(periods), PERIOD))
        print("origin behind the edge: %d requests: %s" %
              (len(origin_lines), ", ".join("%s %d" % kv for kv in sorted(paths.items()))))
        print("origin behind the edge, most requests in any one cache period: %s" %
              ", ".join("%s %d" % kv for kv in sorted(most.items())))
        baseline_log = os.path.join(baseline.dir, "logs/access.log")
        with open(baseline_log) as f:
            print("baseline origin alone: %d requests" % sum(1 for _ in f))
        print("requests without the key or with a wrong one at the edge: %d of %d got 403" %
              (refused, asked))

        after = [d for _, start, d in edge_runs if start >= published_at + PERIOD]
        between = [d for _, start, d in edge_runs if published_at <= start < published_at + PERIOD]
        new = digest(build_2)
        print("publish of a new qv.exe before wave %d: %d of %d launchers started a full period "
              "after it got the new qv.exe; of the %d started within that period, %d got it" %
              (waves // 2 + 1, sum(d == new for d in after), len(after), len(between),
               sum(d == new for d in between)))
    finally:
        for server in (service, baseline):
            if server:
                server.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
