#!/usr/bin/env python3
"""The edge cache (nginx proxy_cache) in front of the origin, both run by qvservice.sh on
127.0.0.1:
  * the access key is checked at the edge, before the cache: no key, a wrong key or the key in
    capitals gets 403 whether the answer is cached or not, and the origin never hears of it;
  * files are cached without their query: downloads with different "?q=" stamps cost the
    origin one request;
  * the listing and its signature are cached together: a signature asked for first brings its
    period's listing along, so a publish between two requests of a period never pairs a new
    listing with an old signature;
  * a publish reaches the edge's answers within one cache period;
  * real launchers pointed at the edge verify the signed listing, download, and hand over, and
    the origin sees one request for each thing they fetch per cache period.

Usage: edge_cache_test.py BIN_DIR SOURCE_DIR
"""

import os
import subprocess
import sys
import time

BIN, SOURCE = (os.path.abspath(p) for p in sys.argv[1:3])
sys.path.insert(0, os.path.join(SOURCE, "tests/fixtures"))
from e2e_support import check, clean_up, ended_by_itself, exit_status, make_work  # noqa: E402
from edge_service import (PERIOD, GameFolder, OriginAndEdge, own_process_table,  # noqa: E402
                          period_now)


def publish_listing(service, listing, signature):
    """A publish as qvpublish makes it: the signature replaced first, the listing second."""
    service.write_published("listing.json.sig", signature)
    service.write_published("listing.json", listing)


def wait_for_next_period():
    start = period_now()
    while period_now() == start:
        time.sleep(0.05)


def origin_paths_since(service, count):
    return [path for _, path, *_ in service.origin_log()[count:]]


def check_access_key(service, version):
    """No key, a wrong key and the key in capitals: 403 from the edge, before and after the
    answer is cached, with no request reaching the origin."""
    # The listing of the last period may be older: the new period is the one looked at.
    wait_for_next_period()
    listing, signature = b"listing %d" % version, b"signature %d" % version
    key = service.access_key
    wrong = key[:-1] + ("0" if key[-1] != "0" else "1")
    refused = [(None, "no key"), (wrong, "a wrong key"), (key.upper(), "the key in capitals")]
    paths = [
        ("quorvane/launcher/", 200, listing),
        ("download/?file=launcher/", 200, listing),
        ("quorvane/launcher/.sig", 200, signature),
        ("download/?file=launcher/.sig", 200, signature),
        ("launcher/qv.exe?q=20261216101112", 200, b"qv build 1"),
        ("launcher/missing.dll?q=1", 404, None),
        ("download/?file=other/", 404, None),
        ("listing.json", 404, None),
        (".qv-edge/listing-of-period", 404, None),
    ]
    for path, status, body in paths:
        for when in ("asked first", "cached"):
            before = len(service.origin_log())
            for bad_key, what in refused:
                check(service.get(path, bad_key)[0] == 403,
                      "edge: %s with %s answers 403 (%s)" % (path, what, when))
            check(len(service.origin_log()) == before,
                  "edge: %s refused without asking the origin (%s)" % (path, when))
            if when == "asked first":
                got = service.get(path)
                check(got[0] == status and (body is None or got[1] == body),
                      "edge: %s with the key answers %d%s (got %d)" %
                      (path, status, " with the origin's bytes" if body else "", got[0]))


def check_roots(service):
    """Roots of trust pass through at both address forms; a root not published yet is a 404
    that is not cached, so a new root is served as soon as it is published."""
    forms = ("quorvane/launcher/root.%d.json", "download/?file=launcher/root.%d.json")
    service.write_published("root.1.json", b'{"root": 1}')
    for form in forms:
        got = service.get(form % 1)
        check(got[0] == 200 and got[1] == b'{"root": 1}',
              "roots: %s answers the origin's root (got %d)" % (form % 1, got[0]))
        check(service.get(form % 2)[0] == 404, "roots: %s answers 404 before it is published"
              % (form % 2))
    service.write_published("root.2.json", b'{"root": 2}')
    for form in forms:
        got = service.get(form % 2)
        check(got[0] == 200 and got[1] == b'{"root": 2}',
              "roots: %s is served once published (got %d)" % (form % 2, got[0]))


def periods_served(service, edge_before, prefix):
    """The cache periods in which the edge answered requests for paths starting with PREFIX."""
    return {period for _, path, _, _, period in service.edge_log()[edge_before:]
            if path.startswith(prefix)}


def check_query_left_out(service):
    """Three downloads of one file with different stamps cost the origin one request per cache
    period they fall in (one, but on a stalled machine)."""
    name = "launcher/sk4d.dll"
    service.write_published(name, b"sk4d build 1")
    edge_before = len(service.edge_log())
    origin_before = len(service.origin_log())
    bodies = [service.get(name + query)[1]
              for query in ("?q=20261216101112", "?q=20261216101113", "")]
    check(bodies == [b"sk4d build 1"] * 3, "query: the file is served whatever its query")
    fetched = [p for p in origin_paths_since(service, origin_before) if p.startswith("/" + name)]
    periods = periods_served(service, edge_before, "/" + name)
    check(len(fetched) == len(periods),
          "query: three stamps cost the origin one request per period (got %s in %d period(s))"
          % (fetched, len(periods)))


def check_listing_and_signature_together(service, version):
    """With nothing of the listing cached: the signature first, then a publish, then the
    listing, within one period. The listing served must be the one cached with the signature,
    not the newly published one, which the cached signature does not cover. Returns the
    version last published."""
    for attempt in range(3):
        if attempt:
            # What the last try cached ends with its period.
            wait_for_next_period()
        edge_before = len(service.edge_log())
        origin_before = len(service.origin_log())
        signature = service.get("quorvane/launcher/.sig")[1]
        fetched = origin_paths_since(service, origin_before)
        publish_listing(service, b"listing %d" % (version + 1), b"signature %d" % (version + 1))
        listing = service.get("quorvane/launcher/")[1]
        fallback = service.get("download/?file=launcher/")[1]
        signature_again = service.get("download/?file=launcher/.sig")[1]
        periods = {period for *_, period in service.edge_log()[edge_before:]}
        version += 1
        if len(periods) != 1:
            continue  # a period ended in between: what was cached with what is not told
        check(fetched == ["/quorvane/launcher/", "/quorvane/launcher/.sig"],
              "together: a signature asked for first fetches its period's listing before it "
              "(origin saw %s)" % fetched)
        old = version - 1
        check(signature == b"signature %d" % old and signature_again == signature,
              "together: the signature stays the period's")
        check(listing == b"listing %d" % old and fallback == listing,
              "together: after a publish within the period, both listing forms serve the "
              "listing cached with the signature (got %r, %r with %r)" %
              (listing, fallback, signature))
        check(not [p for p in origin_paths_since(service, origin_before)[2:]],
              "together: the rest of the period costs the origin nothing")
        return version
    check(False, "together: three tries each straddled two periods")
    return version


def check_publish_reaches(service, version):
    """Once the period of a publish is over, the edge serves the new listing, signature and
    files."""
    for path in ("quorvane/launcher/", "quorvane/launcher/.sig", "launcher/qv.exe?q=1"):
        service.get(path)  # all cached
    version += 1
    publish_listing(service, b"listing %d" % version, b"signature %d" % version)
    service.write_published("launcher/qv.exe", b"qv build 2")
    wait_for_next_period()
    check(service.get("quorvane/launcher/")[1] == b"listing %d" % version,
          "publish: the new listing is served within one cache period")
    check(service.get("download/?file=launcher/.sig")[1] == b"signature %d" % version,
          "publish: the new signature is served within one cache period")
    check(service.get("launcher/qv.exe?q=20261216101114")[1] == b"qv build 2",
          "publish: the new qv.exe is served within one cache period")


def check_real_launchers(service, work):
    """Launchers whose settings name the edge: a signed listing verified, both files
    downloaded as published, qv.exe started; the origin sees one request for each per cache
    period."""
    launcher_dir = os.path.join(service.www, "launcher")
    # A stand-in main launcher that notes its start in its working folder (a program: qvpublish
    # publishes no qv.exe that is not one).
    with open(os.path.join(BIN, "main_launcher_standin"), "rb") as f:
        service.write_published("launcher/qv.exe", f.read())
    os.chmod(os.path.join(launcher_dir, "qv.exe"), 0o755)
    service.write_published("launcher/sk4d.dll", os.urandom(300000))
    service.write_published("launcher/internet_test.txt", b"Quorvane service reachable.\n")
    # The listings so far were the test's own texts, which qvpublish would not take for the
    # listing it replaces: this publish starts the service afresh.
    for name in ("listing.json", "listing.json.sig"):
        os.remove(os.path.join(service.www, name))
    qvpublish = os.path.join(BIN, "qvpublish")
    key_file = os.path.join(work, "publisher-key.pem")
    public_key = subprocess.run([qvpublish, "keygen", key_file], check=True,
                                capture_output=True, text=True).stdout.strip()
    subprocess.run([qvpublish, "--sign", key_file, launcher_dir], check=True,
                   stdout=subprocess.DEVNULL)
    # Whatever the edge cached of earlier listings has ended.
    wait_for_next_period()

    edge_before = len(service.edge_log())
    origin_before = len(service.origin_log())
    games = [GameFolder(os.path.join(work, "game-%d" % index), BIN, service, public_key)
             for index in range(3)]
    # One after the other, each (where it can) with a process table of its own: a launcher
    # neither starts qv.exe while one runs nor lets one run while it updates, whichever game
    # folder it is from, and other tests may run launchers meanwhile.
    wrapper = own_process_table("qv-starts.txt")
    for game in games:
        ended_by_itself(game.start(wrapper), 120)
    # The main launcher is started detached: its note may come a moment later.
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not all(g.read("qv-starts.txt") for g in games):
        time.sleep(0.05)
    for index, game in enumerate(games):
        for name in ("qv.exe", "sk4d.dll"):
            with open(os.path.join(launcher_dir, name), "rb") as f:
                check(game.read(name) == f.read(),
                      "launcher %d: %s downloaded through the edge as published" %
                      (index + 1, name))
        notes = game.read("qv-starts.txt") or b""
        check(len(notes.splitlines()) == 1,
              "launcher %d: the downloaded qv.exe was started once (its notes: %r)" %
              (index + 1, notes))
    for name in ("qv.exe", "sk4d.dll", "internet_test.txt"):
        path = "/launcher/" + name
        fetched = [p for p in origin_paths_since(service, origin_before) if p.startswith(path)]
        periods = periods_served(service, edge_before, path)
        check(len(fetched) == len(periods),
              "launchers: three launchers cost the origin one request for %s per period (got %d "
              "in %d period(s))" % (name, len(fetched), len(periods)))
    # The listing is fetched in each period the listing or its signature is asked for.
    listing_forms = ("/quorvane/launcher/", "/download/?file=launcher/")
    signature_forms = ("/quorvane/launcher/.sig", "/download/?file=launcher/.sig")
    for path, asked in (("/quorvane/launcher/", listing_forms + signature_forms),
                        ("/quorvane/launcher/.sig", signature_forms)):
        fetched = [p for p in origin_paths_since(service, origin_before) if p == path]
        periods = {period for _, p, _, _, period in service.edge_log()[edge_before:]
                   if p in asked}
        check(len(fetched) == len(periods),
              "launchers: three launchers cost the origin one request for %s per period (got %d "
              "in %d period(s))" % (path, len(fetched), len(periods)))


def main():
    work = make_work("qv-edge-cache-")
    service = None
    try:
        service = OriginAndEdge(work, SOURCE)
        service.write_published("launcher/qv.exe", b"qv build 1")
        publish_listing(service, b"listing 1", b"signature 1")

        # First, while the edge has cached nothing.
        version = check_listing_and_signature_together(service, 1)
        check_access_key(service, version)
        check_query_left_out(service)
        check_roots(service)
        check_publish_reaches(service, version)
        check_real_launchers(service, work)
    except Exception as error:  # a broken step is one more failure; the rest is cleaned up
        check(False, "the test ran to its end (%r)" % error)
    finally:
        clean_up(work, service)
    return exit_status()


if __name__ == "__main__":
    sys.exit(main())
