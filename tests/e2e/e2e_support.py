"""What the end-to-end tests here share: checks that report each result and keep the failed
ones, the run's own folder, and the clean-up and exit status at the end."""
import os
import shutil
import subprocess
import tempfile

FAILURES = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        FAILURES.append(what)
    return condition


def make_work(prefix, parent=None):
    """A new folder for the run, with a runtime folder of its own for the programs it starts,
    so that none meets another run's."""
    work = tempfile.mkdtemp(prefix=prefix, dir=parent)
    os.environ["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
    os.makedirs(os.environ["XDG_RUNTIME_DIR"], mode=0o700)
    return work


def clean_up(work, *parts):
    """Stops each part that was started (None: not started), in order, then removes WORK."""
    for part in parts:
        if part:
            part.stop()
    shutil.rmtree(work, ignore_errors=True)


def ended_by_itself(process, seconds):
    """Waits up to SECONDS for PROCESS, and ends it when it takes longer; true when it ended in
    time."""
    try:
        process.wait(seconds)
        return True
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return False


def exit_status():
    """1 when a check failed, which it says with their count; 0 otherwise."""
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    return 0
