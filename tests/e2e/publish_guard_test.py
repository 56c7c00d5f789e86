#!/usr/bin/env python3
"""What an operator publishes with qvpublish, as nginx (origin and edge, from the templates,
run by qvservice.sh) then serves it, and as real launchers then get it:
  * the served folder holds exactly the listed files after each publish, and a file no longer
    listed is gone;
  * with the access key, every name that is not listed answers 404 at the origin and at the
    edge: the listing and signature by their own names, qvpublish's record and temporary
    names, folders, and what a refused publish would have put out (the signing key in DER
    form, a note holding "PRIVATE KEY");
  * refused publishes (the key in the release folder, an empty or cut-off qv.exe, an unsigned
    publish after signed ones, a listing that is not one) leave the served folder as it was;
  * deleting the signature file and publishing again goes on from the right serial, and a
    launcher that used the higher serial takes the new listing;
  * a launcher downloading qv.exe while a new build is published still gets the whole file of
    the listing it holds, and the next run gets the new build.

Usage: publish_guard_test.py BIN_DIR SOURCE_DIR
"""

import gzip
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import time

BIN, SOURCE = (os.path.abspath(p) for p in sys.argv[1:3])
sys.path.insert(0, os.path.join(SOURCE, "tests/fixtures"))
from e2e_support import check, clean_up, exit_status, make_work  # noqa: E402
from edge_service import (GameFolder, OriginAndEdge, own_process_table,  # noqa: E402
                          period_now)

QVPUBLISH = os.path.join(BIN, "qvpublish")


def tree(folder):
    """Every file and folder under FOLDER, by relative path, with a digest of each file."""
    out = {}
    for base, dirs, files in os.walk(folder):
        for name in dirs:
            out[os.path.relpath(os.path.join(base, name), folder)] = "<folder>"
        for name in files:
            with open(os.path.join(base, name), "rb") as f:
                out[os.path.relpath(os.path.join(base, name), folder)] = \
                    hashlib.sha256(f.read()).hexdigest()
    return out


class Release:
    """The operator's own folder of builds, apart from what the web server serves."""

    def __init__(self, work, service):
        self.folder = os.path.join(work, "release/launcher")
        os.makedirs(self.folder)
        self.service = service
        self.key = os.path.join(work, "publisher-key.pem")
        self.public_key = subprocess.run([QVPUBLISH, "keygen", self.key], check=True,
                                         capture_output=True, text=True).stdout.strip()

    def put(self, name, data):
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(data)

    def remove(self, name):
        os.remove(os.path.join(self.folder, name))

    def publish(self, *options, sign=True):
        args = [QVPUBLISH, *options]
        if sign:
            args += ["--sign", self.key]
        return subprocess.run(args + ["--to", self.service.www, self.folder],
                              capture_output=True, text=True)

    def listed(self):
        return sorted(os.listdir(self.folder))


class ServedListing:
    """The served listing, put aside while something else stands in its place."""

    def __init__(self, service):
        self.path = os.path.join(service.www, "listing.json")
        self.kept = None

    def replace(self, text):
        with open(self.path, "rb") as f:
            self.kept = f.read()
        with open(self.path, "wb") as f:
            f.write(text)

    def restore(self):
        with open(self.path, "wb") as f:
            f.write(self.kept)


def standin_build(build):
    """A main launcher that stays running and notes its start; each build its own bytes, a few
    megabytes long that neither gzip nor a patch makes smaller, so a download at the origin's
    rate takes seconds."""
    with open(os.path.join(BIN, "main_launcher_standin"), "rb") as f:
        program = f.read()
    return program + random.Random(build).randbytes(2400000)


def check_served_exactly(service, release, when):
    check(sorted(os.listdir(service.www)) == ["launcher", "listing.json", "listing.json.sig"],
          "%s: the served folder holds the listing, its signature and launcher/ alone (got %s)" %
          (when, sorted(os.listdir(service.www))))
    # Beside the listed files: the gzip copy of each, and the folder of patches.
    launcher = os.path.join(service.www, "launcher")
    served = sorted(os.listdir(launcher))
    expected = sorted(release.listed() + [n + ".gz" for n in release.listed()] + ["patches"])
    check(served == expected,
          "%s: launcher/ holds exactly the listed files, their gzip copies and patches/ (got %s)"
          % (when, served))
    for name in release.listed():
        with open(os.path.join(launcher, name), "rb") as a, \
                open(os.path.join(release.folder, name), "rb") as b:
            check(a.read() == b.read(), "%s: the served %s is the release's" % (when, name))
        with open(os.path.join(launcher, name), "rb") as a, \
                gzip.open(os.path.join(launcher, name + ".gz"), "rb") as b:
            check(a.read() == b.read(), "%s: %s.gz is a gzip copy of it" % (when, name))


def check_not_listed_answers_404(service, names, when, edge_cached=False):
    """EDGE_CACHED: the names were served before, and the edge may keep them for the rest of
    its cache period, as it does any file a publish replaces."""
    for origin in (True, False):
        if not origin and edge_cached:
            start = period_now()
            while period_now() == start:
                time.sleep(0.05)
        where = "origin" if origin else "edge"
        for path in names:
            status = service.get(path, origin=origin)[0]
            check(status == 404, "%s: %s with the key answers 404 at the %s (got %d)" %
                  (when, path, where, status))


def main():
    work = make_work("qv-publish-guard-", os.path.dirname(BIN))
    service = None
    try:
        # Downloads at 250 kB/s, so that one of a few megabytes is under way for longer than a
        # publish that makes patches takes (seconds under the sanitizers).
        service = OriginAndEdge(work, SOURCE, origin_options=("--file-rate", "250000"))
        release = Release(work, service)
        release.put("qv.exe", standin_build(1))
        release.put("sk4d.dll", os.urandom(200000))
        release.put("internet_test.txt", b"Quorvane service reachable.\n")
        release.put("patch-1.bin", b"a patch")
        run = release.publish()
        check(run.returncode == 0, "first publish: qvpublish exits 0 (%s)" % run.stderr.strip())
        check_served_exactly(service, release, "first publish")
        for name in release.listed():
            got = service.get("launcher/%s?q=20270103080000" % name)
            check(got[0] == 200, "first publish: listed %s answers 200 at the edge" % name)
        record = release.folder + ".publish-record"
        check(os.path.isfile(record) and not record.startswith(service.www + os.sep),
              "first publish: the publish record lies beside the release folder, unserved")

        not_listed = ["listing.json", "listing.json.sig", "launcher/", "launcher/nope.dll",
                      "launcher/.qvpublish-tmp-qv.exe-abcdef", ".qvpublish-tmp-qv.exe-abcdef",
                      "launcher.publish-record", "launcher/launcher.publish-record",
                      "quorvane/", "quorvane/launcher/qv.exe", "launcher/old/qv.exe",
                      "launcher/data.bin", "launcher/notes.txt", "publisher-key.pem",
                      "launcher/publisher-key.pem", "launcher/qv.exe/", "launcher/patches/",
                      "launcher.history/qv.exe/order", "launcher/launcher.history/qv.exe/order"]
        # A folder an operator put in launcher/ by hand is not served below its name either.
        os.makedirs(os.path.join(service.www, "launcher/old"))
        shutil.copy(os.path.join(release.folder, "qv.exe"),
                    os.path.join(service.www, "launcher/old/qv.exe"))
        check_not_listed_answers_404(service, not_listed, "first publish")
        run = release.publish()
        check(run.returncode == 1 and "launcher/old: lies in the folder the web server serves"
              in run.stderr, "a folder put in the served launcher/ by hand stops the next "
              "publish, naming it")
        shutil.rmtree(os.path.join(service.www, "launcher/old"))

        # Refused publishes: the served folder stays as it was, and what they would have put
        # out is never served.
        served_listing = ServedListing(service)
        der = subprocess.run(["openssl", "pkey", "-in", release.key, "-outform", "DER"],
                             check=True, capture_output=True).stdout
        refusals = [
            ("the key in DER form", lambda: release.put("data.bin", der),
             lambda: release.remove("data.bin"), [], True,
             "data.bin: holds an Ed25519 private key in DER form"),
            ("a note holding a PEM key", lambda: release.put(
                "notes.txt", b"-----BEGIN PRIVATE KEY-----\nMC4CAQAw\n-----END PRIVATE KEY-----\n"),
             lambda: release.remove("notes.txt"), [], True, "notes.txt: holds a PEM private key"),
            ("a tar of the key", lambda: subprocess.run(
                ["tar", "czf", os.path.join(release.folder, "keys.tgz"), "-C",
                 os.path.dirname(release.key), os.path.basename(release.key)], check=True),
             lambda: release.remove("keys.tgz"), [], True, "keys.tgz: is a gzip archive"),
            ("an empty qv.exe", lambda: release.put("qv.exe", b""),
             lambda: release.put("qv.exe", standin_build(1)), [], True, "qv.exe: is empty"),
            ("a cut-off qv.exe", lambda: release.put("qv.exe", standin_build(1)[:500000]),
             lambda: release.put("qv.exe", standin_build(1)), [], True,
             "less than half the %d bytes" % len(standin_build(1))),
            ("an unsigned publish after signed ones", lambda: None, lambda: None, [], False,
             "every launcher built or set up with the public key would refuse"),
            ("a listing to carry dates from that is not one",
             lambda: served_listing.replace(b"[1, 2, 3]\n"), served_listing.restore, [], True,
             "is not a listing (element 0 of the array is not an object)"),
        ]
        for what, arrange, undo, options, sign, message in refusals:
            arrange()
            before = tree(service.www)
            run = release.publish(*options, sign=sign)
            check(run.returncode == 1 and message in run.stderr,
                  "refused: %s (%s)" % (what, run.stderr.strip().splitlines()[-1:]))
            check(tree(service.www) == before, "refused: %s leaves the served folder as it was"
                  % what)
            undo()
        check_not_listed_answers_404(service, ["launcher/data.bin", "launcher/notes.txt",
                                               "launcher/keys.tgz"], "after the refusals")

        # A file no longer listed goes once the new listing is in place.
        release.remove("patch-1.bin")
        run = release.publish()
        check(run.returncode == 0 and "Removed patch-1.bin" in run.stdout,
              "a name no longer listed: the publish removes it")
        check_served_exactly(service, release, "publish without patch-1.bin")
        check_not_listed_answers_404(service, ["launcher/patch-1.bin"], "patch-1.bin unlisted",
                                     edge_cached=True)

        # A launcher with the public key, at the origin, updates and notes its serial.
        game = GameFolder(os.path.join(work, "game"), BIN, service, release.public_key,
                          at_origin=True)
        wrapper = own_process_table("qv-starts.txt")

        def launch():
            process = game.start(wrapper)
            return process

        def finish(process, what):
            try:
                process.wait(120)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                check(False, what + ": the launcher ended by itself")

        finish(launch(), "first run")
        check(game.read("qv.exe") == standin_build(1), "first run: qv.exe build 1 installed")

        # The signature file deleted: the serial goes on, and the launcher (which used the last
        # one) takes the listing.
        with open(os.path.join(service.www, "listing.json.sig")) as f:
            serial_before = int(f.read().splitlines()[1].split()[0])
        os.remove(os.path.join(service.www, "listing.json.sig"))
        release.put("internet_test.txt", b"Quorvane service reachable, again.\n")
        run = release.publish()
        check("publish serial %d" % (serial_before + 1) in run.stdout,
              "signature file deleted: the next publish takes serial %d (%s)" %
              (serial_before + 1, run.stdout.strip()))

        # Mid-run: the download of build 1 is under way when build 2 is published.
        release.put("qv.exe", standin_build(1) + b"!")  # one more byte: a download is due
        run = release.publish()
        check(run.returncode == 0, "publish of build 1b: qvpublish exits 0")
        check("qv.exe patch from %s: " % hashlib.sha256(standin_build(1)).hexdigest()[:12]
              in run.stdout, "publish of build 1b: the patch from build 1 is reported (%s)" %
              run.stdout.strip())
        with open(os.path.join(service.www, "listing.json")) as f:
            entry = [e for e in json.load(f) if e["ObjectName"] == "qv.exe"][0]
        patches = entry.get("Patches", [])
        check([p["From"] for p in patches] == [hashlib.sha256(standin_build(1)).hexdigest()],
              "publish of build 1b: the listing names the patch from build 1 (%s)" % patches)
        for patch in patches:
            with open(os.path.join(service.www, "launcher", patch["Name"]), "rb") as f:
                served_patch = f.read()
            for origin in (True, False):
                got = service.get("launcher/%s?q=20270103080000" % patch["Name"], origin=origin)
                check(got == (200, served_patch), "publish of build 1b: the patch answers 200 "
                      "with its bytes at the %s" % ("origin" if origin else "edge"))
        check_not_listed_answers_404(
            service, ["launcher/patches/%s-%s.qvpatch" % ("0" * 64, "1" * 64),
                      "launcher/patches/", "launcher/patches/x/y"], "publish of build 1b")
        os.remove(os.path.join(game.path, "qv.exe"))
        # Slow enough that the publish below, which makes patches, ends well within the
        # download even on a loaded machine.
        service.restart_origin(file_rate=80000)
        process = launch()
        # The download is under way once its part file beside qv.exe has bytes.
        deadline, under_way = time.monotonic() + 30, False
        while time.monotonic() < deadline and not under_way:
            under_way = any(name.startswith(".qv.exe.") and name.endswith(".part") and
                            os.path.getsize(os.path.join(game.path, name)) > 0
                            for name in os.listdir(game.path))
            time.sleep(0.02)
        check(under_way, "run across a publish: the download of qv.exe was under way")
        release.put("qv.exe", standin_build(2))
        run = release.publish()
        published_during = process.poll() is None
        check(run.returncode == 0, "publish of build 2 during the download: qvpublish exits 0")
        finish(process, "run across a publish")
        service.restart_origin(file_rate=250000)
        check(published_during, "run across a publish: the launcher still ran when the publish "
              "ended")
        got = game.read("qv.exe")
        what = ("nothing" if got is None else "build 2" if got == standin_build(2)
                else "build 1b" if got == standin_build(1) + b"!" else "%d bytes" % len(got))
        check(what == "build 1b", "run across a publish: the launcher got the whole qv.exe of "
              "the listing it held (got %s)" % what)
        finish(launch(), "run after the publish")
        check(game.read("qv.exe") == standin_build(2), "run after the publish: build 2 installed")
        check_served_exactly(service, release, "last publish")
    finally:
        clean_up(work, service)
    return exit_status()


if __name__ == "__main__":
    sys.exit(main())
