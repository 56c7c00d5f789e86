#!/usr/bin/env python3
"""Listings signed through a root of trust, as nginx serves what qvpublish wrote and a real
launcher built with root 1 (QVLauncherRootTest, whose keys the build made) follows it:
  * root 1 alone: the listing signed by its listing key is followed;
  * root 2 names another listing key: the launcher follows it in one run and takes a listing
    signed by the new key; a listing signed by the revoked key is then refused (one error box,
    nothing downloaded, the qv.exe there started);
  * a thief holding one of the three root keys (threshold 2) serves a root of their own
    naming their listing key: it is refused, and so is their listing;
  * a chain up to root 40 is followed 16 roots a run;
  * a launcher built without a root, given the listing key, works as before and asks for no
    root.

Usage: root_trust_test.py BIN_DIR SOURCE_DIR ARTEFACTS_DIR
"""

import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_service_test as demo  # noqa: E402  (reads the same three arguments)
from e2e_support import clean_up, exit_status, make_work  # noqa: E402

BIN = demo.BIN
ROOT_KEYS = os.path.join(BIN, "root-test-keys")  # made by make_test_root.sh
QVPUBLISH = os.path.join(BIN, "qvpublish")
check = demo.check


def qvpublish(*args, ok=True):
    result = subprocess.run([QVPUBLISH, *args], capture_output=True, text=True)
    if ok and result.returncode != 0:
        raise RuntimeError("qvpublish %s: %s" % (" ".join(args), result.stderr))
    return result


def key(name):
    return os.path.join(ROOT_KEYS, name + ".pem")


class Roots:
    """The operator's root files, made and signed with qvpublish root, and served."""

    def __init__(self, work, service):
        self.folder = os.path.join(work, "roots")
        os.makedirs(self.folder)
        self.service = service
        shutil.copy2(os.path.join(ROOT_KEYS, "root.1.json"), self.path(1))
        qvpublish("root", "publish", self.path(1), "--to", service.www(""))

    def path(self, version):
        return os.path.join(self.folder, "root.%d.json" % version)

    def rotate(self, version, signers, *options, out=None):
        """Writes root VERSION after VERSION-1 with OPTIONS (to OUT, its own place by default),
        signed by SIGNERS (key names)."""
        out = out or self.path(version)
        qvpublish("root", "rotate", "--expires", "365", *options, self.path(version - 1), out)
        for signer in signers:
            qvpublish("root", "sign", key(signer), out)
        return out

    def publish(self, version):
        return qvpublish("root", "publish", self.path(version), "--to", self.service.www(""),
                         ok=False)


def rooted_game(work, name, service):
    game = demo.GameFolder(work, name, service)
    shutil.copy2(os.path.join(BIN, "QVLauncherRootTest/QVLauncher.exe"), game.path)
    return game


def remembered_versions(game, env):
    """The versions of the roots the launcher remembers beyond root 1."""
    for line in game.reg(env, "query", "HKCU\\SOFTWARE\\QVRealm").splitlines():
        fields = line.split(None, 2)
        if len(fields) == 3 and fields[0] == "ListingRoots":
            return [json.loads(text)["signed"]["version"] for text in fields[2].split(" ")]
    return []


def root_requests(run):
    return [r for r in run.requests if "root." in r and ".json" in r]


def main():
    work = make_work("qv-root-trust-")
    desktop = service = None
    try:
        desktop = demo.Desktop(work)
        service = demo.Service(work)
        roots = Roots(work, service)
        build_1 = open(os.path.join(BIN, "demo/build-1/qv.exe"), "rb").read()
        build_2 = open(os.path.join(BIN, "demo/build-2/qv.exe"), "rb").read()

        # Roots are served beside the listing, at both listing endpoints' forms.
        root_1 = open(roots.path(1), "rb").read()
        answers = [("quorvane/launcher/root.1.json", 200, root_1),
                   ("download/?file=launcher/root.1.json", 200, root_1),
                   ("quorvane/launcher/root.2.json", 404, b""),
                   ("download/?file=launcher/root.2.json", 404, b""),
                   ("quorvane/launcher/root.01.json", 404, b""),
                   ("root.1.json", 404, b"")]
        for path, status, body in answers:
            check(service.get(path, service.access_key) == (status, body),
                  "%s answers %d" % (path, status))
        check(service.get("quorvane/launcher/root.1.json", None)[0] == 403,
              "a root needs the access key like the listing")

        # The service's own key is no listing key of the root: qvpublish says so, writes nothing.
        refused = qvpublish("--sign", service.key_file, "--to", service.www(""),
                            os.path.join(work, "release/launcher"), ok=False)
        check(refused.returncode != 0 and "not a listing key" in refused.stderr,
              "qvpublish --sign refuses a key the served root does not list")
        service.publish(1, key("listing-1"))

        game = rooted_game(work, "game-rooted", service)
        run = demo.Run(game, desktop, service, "root-1", answer_error_box=True)
        check(game.read("qv.exe") == build_1 and not run.error_box,
              "root 1: the listing signed by its listing key is followed")
        check(any("/quorvane/launcher/root.2.json " in r and '" 404 ' in r
                  for r in root_requests(run)), "root 1: root 2 is asked for, and is missing")
        check([s["build"] for s in run.started] == [1], "root 1: the new qv.exe started")

        # The online key is rotated: root 2 lists listing-2 alone, signed by two root keys.
        qvpublish("keygen", os.path.join(work, "listing-2.pem"))
        listing_2 = os.path.join(work, "listing-2.pem")
        roots.rotate(2, ["root-a"], "--listing-key", listing_2)
        short = roots.publish(2)
        check(short.returncode != 0 and "needs the signatures of 2 keys of root 1" in short.stderr,
              "qvpublish root publish refuses a root signed by one key of two")
        qvpublish("root", "sign", key("root-c"), roots.path(2))
        check(roots.publish(2).returncode == 0, "root 2, signed by two root keys, is published")
        refused = qvpublish("--sign", key("listing-1"), "--to", service.www(""),
                            os.path.join(work, "release/launcher"), ok=False)
        check(refused.returncode != 0 and "not a listing key" in refused.stderr,
              "qvpublish --sign refuses the key root 2 no longer lists")
        service.publish(2, listing_2)
        env = game.env(desktop, service)
        run = demo.Run(game, desktop, service, "root-2", answer_error_box=True)
        check(game.read("qv.exe") == build_2 and not run.error_box,
              "root 2: the launcher follows it and takes the listing of the new key")
        check(remembered_versions(game, env) == [2], "root 2 is remembered")

        # A mirror hands out a listing signed by the revoked key (root 1 still lists it).
        subprocess.run([os.path.join(SOURCE_DIR, "tools/demo/make-demo-content.sh"),
                        os.path.join(work, "release/launcher"),
                        os.path.join(BIN, "demo/build-1/qv.exe")], check=True)
        qvpublish("--sign", key("listing-1"), "--root", roots.path(1), "--to", service.www(""),
                  os.path.join(work, "release/launcher"))
        run = demo.Run(game, desktop, service, "revoked", answer_error_box=True)
        check(run.error_box, "revoked key: the error box is shown")
        check(game.read("qv.exe") == build_2 and
              not run.fetched(r"/launcher/(qv\.exe|sk4d\.dll)\?q=[0-9]{14}"),
              "revoked key: nothing is downloaded")
        check([s["build"] for s in run.started] == [2], "revoked key: the qv.exe there started")

        # A thief with root-c alone makes root 3, naming their own listing key.
        thief_key = os.path.join(work, "thief.pem")
        qvpublish("keygen", thief_key)
        thief_root = roots.rotate(3, ["root-c"], "--threshold", "1", "--root-key",
                                  key("root-c"), "--listing-key", thief_key,
                                  out=os.path.join(work, "thief-root.3.json"))
        shutil.copy2(thief_root, service.www("root.3.json"))
        qvpublish("--sign", thief_key, "--root", thief_root, "--to", service.www(""),
                  os.path.join(work, "release/launcher"))
        run = demo.Run(game, desktop, service, "thief", answer_error_box=True)
        check(run.error_box and game.read("qv.exe") == build_2 and
              [s["build"] for s in run.started] == [2],
              "thief: the root signed by one root key is refused, so is the listing")
        check(remembered_versions(game, env) == [2], "thief: root 2 stays")
        os.remove(service.www("root.3.json"))

        # A chain up to root 40, each signed by two root keys, listing listing-2.
        published = []
        for version in range(3, 41):
            roots.rotate(version, ["root-a", "root-b"])
            published.append(roots.publish(version).returncode == 0)
        check(all(published), "roots 3 to 40 are published")
        service.publish(2, listing_2)
        fresh = rooted_game(work, "game-chain", service)
        fresh_env = fresh.env(desktop, service)
        reached = []
        for index in range(3):
            run = demo.Run(fresh, desktop, service, "chain-%d" % index, answer_error_box=True)
            versions = remembered_versions(fresh, fresh_env)
            reached.append(versions[-1] if versions else 1)
            check(not run.error_box and fresh.read("qv.exe") == build_2,
                  "chain run %d: the listing is followed" % index)
        check(reached == [17, 33, 40], "the chain is followed 16 roots a run: %s" % reached)

        # Built without a root, with the listing key set: as before, and no root asked for.
        plain = demo.GameFolder(work, "game-plain", service,
                                public_key=qvpublish("public-key", listing_2).stdout.strip())
        run = demo.Run(plain, desktop, service, "no-root", answer_error_box=True)
        check(plain.read("qv.exe") == build_2 and not run.error_box and not root_requests(run),
              "without a root: the signed listing is followed and no root is asked for")
    finally:
        clean_up(work, service, desktop)
    status = exit_status()
    if status == 0:
        print("all checks passed")
    return status


SOURCE_DIR = demo.SOURCE

if __name__ == "__main__":
    sys.exit(main())
