#!/bin/sh
# Runs a test in a process-id space of its own when it can (as root), so that programs running
# elsewhere on the machine are not in the process table it and the launcher see, and whatever
# it leaves running ends with it. Otherwise the test runs as it is.
# Usage: in_pid_namespace.sh COMMAND [ARG...]
if [ "$(id -u)" = 0 ] && unshare --pid --fork --mount-proc --kill-child true 2>/dev/null; then
  exec unshare --pid --fork --mount-proc --kill-child "$@"
fi
exec "$@"
