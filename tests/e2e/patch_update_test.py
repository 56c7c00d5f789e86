#!/usr/bin/env python3
"""A new build reaches real launchers as a patch, through nginx and the edge cache in front of
it (both from the templates, run by qvservice.sh), as qvpublish published it:
  * a launcher holding the build before gets the patch from it, and not the whole file: the
    edge's and the origin's logs show the patch fetched and qv.exe not;
  * a launcher holding a build no patch is listed for gets the whole file, and no patch;
  * a launcher whose patch arrives damaged gets the whole file in the same run.
Each time the new build is in place, byte for byte.
Usage: patch_update_test.py BIN_DIR SOURCE_DIR [--windows WINDOWS_BUILD_DIR]
With --windows the launcher is the Windows program, run by Wine in the prefix $WINEPREFIX
(tests/windows/patch_e2e_windows.sh makes one), against the edge as https://localhost:PORT/;
qvpublish is BIN_DIR's either way.
"""
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys

BIN, SOURCE = (os.path.abspath(p) for p in sys.argv[1:3])
WINDOWS = os.path.abspath(sys.argv[4]) if sys.argv[3:4] == ["--windows"] else None
sys.path.insert(0, os.path.join(SOURCE, "tests/fixtures"))
from e2e_support import check, clean_up, ended_by_itself, exit_status, make_work  # noqa: E402
from edge_service import GameFolder, OriginAndEdge, own_process_table  # noqa: E402

QVPUBLISH = os.path.join(BIN, "qvpublish")


def build(number):
    """A stand-in main launcher with half a megabyte that compresses as code does; each build
    differs from the one before in a few bytes."""
    standin = (os.path.join(WINDOWS, "bin/qv_e2e_main_standin.exe") if WINDOWS
               else os.path.join(BIN, "main_launcher_standin"))
    with open(standin, "rb") as f:
        program = bytearray(f.read())
    rng = random.Random(5)
    program += bytes(rng.choice(b"\x00\x01\x48\x89\xe5\xc3\x0f\x1f") for _ in range(500000))
    for k in range(1, number + 1):
        program[len(program) - 1000 * k] ^= 0x55
    return bytes(program)


def sha256(data):
    return hashlib.sha256(data).hexdigest()


class WineGameFolder(GameFolder):
    """A game folder with the Windows launcher, pointed at the edge by the name Wine accepts a
    certificate for."""

    def __init__(self, path, service, public_key):
        self.path = path
        os.makedirs(path)
        shutil.copy2(os.path.join(WINDOWS, "bin/QVLauncher.exe"), path)
        base = "https://localhost:%d/" % service.edge_port
        fd = os.open(os.path.join(path, "QVLauncher.ini"), os.O_WRONLY | os.O_CREAT, 0o600)
        with os.fdopen(fd, "w") as ini:
            ini.write("[Service]\r\nPrimaryListingUrl=%squorvane/\r\nFallbackListingUrl=%s"
                      "download/?file=\r\nDownloadUrl=%s\r\nAccessKey=%s\r\n"
                      "ListingPublicKey=%s\r\n" % (base, base, base, service.access_key,
                                                    public_key))
        self.env = {name: value for name, value in os.environ.items()
                    if not name.startswith("QV_")}
        # Each run starts with no settings of an earlier one.
        subprocess.run(["wine", "reg", "delete", "HKCU\\SOFTWARE\\QVRealm", "/f"], env=self.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def start(self, wrapper=()):
        log = open(os.path.join(self.path, "..", os.path.basename(self.path) + ".log"), "wb")
        return subprocess.Popen(["timeout", "100", "wine", "QVLauncher.exe"], cwd=self.path,
                                env=self.env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)


def trust_in_wine(ca):
    """The prefix trusts the edge's CA, as a player's system trusts the real service's."""
    subprocess.run(["wine", os.path.join(WINDOWS, "bin/qv_trust_ca.exe"),
                    "Z:" + ca.replace("/", "\\")], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    work = make_work("qv-patch-update-", os.path.dirname(BIN))
    service = None
    try:
        service = OriginAndEdge(work, SOURCE)
        if WINDOWS:
            trust_in_wine(service.edge_ca)
        release = os.path.join(work, "release/launcher")
        os.makedirs(release)
        key = os.path.join(work, "publisher-key.pem")
        public_key = subprocess.run([QVPUBLISH, "keygen", key], check=True, capture_output=True,
                                    text=True).stdout.strip()
        with open(os.path.join(release, "sk4d.dll"), "wb") as f:
            f.write(b"library\n")
        for number in (1, 2, 3):
            with open(os.path.join(release, "qv.exe"), "wb") as f:
                f.write(build(number))
            run = subprocess.run([QVPUBLISH, "--sign", key, "--to", service.www, release],
                                 capture_output=True, text=True)
            check(run.returncode == 0, "publish of build %d (%s)" % (number, run.stderr.strip()))
        print(run.stdout.strip())
        with open(os.path.join(service.www, "listing.json")) as f:
            entry = [e for e in json.load(f) if e["ObjectName"] == "qv.exe"][0]
        sources = [p["From"] for p in entry.get("Patches", [])]
        check(sources == [sha256(build(2)), sha256(build(1))],
              "build 3 is listed with patches from builds 2 and 1, the newest first")
        patch_of = {p["From"]: p["Name"] for p in entry.get("Patches", [])}
        wrapper = () if WINDOWS else own_process_table("qv-starts.txt")

        def update(name, installed, spoil=None):
            """A game folder holding INSTALLED updated once; the files the edge and the origin
            were asked for meanwhile."""
            if spoil:
                spoil()
            edge_before, origin_before = len(service.edge_log()), len(service.origin_log())
            path = os.path.join(work, name)
            game = (WineGameFolder(path, service, public_key) if WINDOWS
                    else GameFolder(path, BIN, service, public_key))
            with open(os.path.join(game.path, "qv.exe"), "wb") as f:
                f.write(installed)
            with open(os.path.join(game.path, "sk4d.dll"), "wb") as f:
                f.write(b"library\n")
            if not ended_by_itself(game.start(wrapper), 120):
                check(False, "%s: the launcher ended by itself" % name)
            check(game.read("qv.exe") == build(3), "%s: build 3 is in place" % name)
            # Server selection's test download aside, which every run makes.
            def files(log):
                paths = [p.split("?")[0] for _, p, *_ in log]
                return [p for p in paths
                        if p.startswith("/launcher/") and p != "/launcher/internet_test.txt"]
            return (files(service.edge_log()[edge_before:]),
                    files(service.origin_log()[origin_before:]))

        # The build before: the patch from it, not the whole file.
        patch_2 = "/launcher/" + patch_of.get(sha256(build(2)), "?")
        edge, origin = update("game-build-2", build(2))
        check(edge == [patch_2], "build 2 there: the edge was asked for its patch alone (%s)"
              % edge)
        check(origin == [patch_2], "build 2 there: the origin served its patch alone (%s)"
              % origin)

        # A build no patch is made from: the whole file.
        edge, origin = update("game-other-build", build(7))
        check(edge == ["/launcher/qv.exe"],
              "another build there: no patch, the whole qv.exe (%s)" % edge)

        # The patch from build 1 damaged at the origin before anyone fetched it: the whole file
        # follows in the same run.
        patch_1 = "/launcher/" + patch_of.get(sha256(build(1)), "?")

        def damage():
            with open(service.www + patch_1, "rb") as f:
                data = bytearray(f.read())
            data[len(data) // 2] ^= 0xFF
            service.write_published(patch_1[1:], bytes(data))

        edge, origin = update("game-build-1", build(1), spoil=damage)
        check(edge == [patch_1, "/launcher/qv.exe"],
              "build 1 there, its patch damaged: the patch, then the whole qv.exe (%s)" % edge)
    finally:
        clean_up(work, service)
    return exit_status()


if __name__ == "__main__":
    sys.exit(main())
