# Sourced by the end-to-end scripts that need a real X display.
#
# start_virtual_display WORK_DIR: starts a virtual X server, adds it to the caller's `pids`, and
# exports DISPLAY once the server answers. The server picks a free display number itself, so
# runs side by side do not collide, and it never resets: without a window manager every client
# leaves between two launcher runs, and a server that resets then refuses the next launcher for
# a moment.
start_virtual_display() {
  Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$1/display" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 400); do [ -s "$1/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -1 "$1/display")"
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
}
