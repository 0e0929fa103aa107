#!/usr/bin/env bash
# Runs the command on a private Xvfb server (1920 x 1080, no window manager) with a private runtime
# folder. The server picks a free display number itself (-displayfd), so runs started at the same
# time never meet on one display, as they can with xvfb-run -a. No reset when the last client leaves:
# a test that shuts SDL down and starts it again must find the server accepting.
set -u
work=$(mktemp -d)
server=
# Xvfb can miss a terminate signal that comes just before it waits for clients again: the signal is
# repeated every tenth of a second until it exits, and after five seconds the server is killed. The
# exit is looked for every hundredth: it usually comes within a few, and every test pays the wait.
cleanup() {
    if [ -n "$server" ]; then
        for _ in $(seq 50); do
            kill "$server" 2>/dev/null || break
            for _ in 1 2 3 4 5 6 7 8 9 10; do
                sleep 0.01
                kill -0 "$server" 2>/dev/null || break 2
            done
        done
        kill -9 "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
mkfifo "$work/display"
mkdir -m 700 "$work/runtime"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/server.log" &
server=$!
if ! read -r -t 20 number <"$work/display" || [ -z "$number" ]; then
    echo "run_on_private_display: Xvfb did not start" >&2
    cat "$work/server.log" >&2
    exit 1
fi
DISPLAY=":$number" XDG_RUNTIME_DIR="$work/runtime" SDL_VIDEODRIVER=x11 "$@"
