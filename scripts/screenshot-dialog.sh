#!/bin/sh
# Starts the Kolvar dialog on a virtual X server and saves a screenshot of it as a PNG.
#
#   scripts/screenshot-dialog.sh [BUILD_DIR] [OUT.png] [SCENE]
#
# BUILD_DIR defaults to build (configured with -DKOLVAR_BUILD_FRONTEND=ON and built), OUT.png
# to BUILD_DIR/kolvar-dialog.png. SCENE is dialog (the default: the window as it starts) or one
# of the result boxes over it: success, failure or batch (kolvar-result-scenes, with a stand-in
# converter that prints what the library prints in each case). Needs the apt packages xvfb (the X server), fonts-noto-cjk
# (the Chinese face) and the Qt 6 X11 platform plugin (qt6-qpa-plugins); the screen is grabbed
# by kolvar-grab-screen, built with the dialog. There is no window manager on the virtual
# server, so the picture shows the dialog without a title bar.
set -eu

build=${1:-build}
out=${2:-$build/kolvar-dialog.png}
scene=${3:-dialog}
grab=$build/frontend/kolvar-grab-screen
case $scene in
    dialog) kolvar=$build/frontend/kolvar; set -- ;;
    success|failure|batch) kolvar=$build/frontend/kolvar-result-scenes; set -- "$scene" ;;
    *) echo "screenshot-dialog: unknown scene $scene (dialog, success, failure, batch)" >&2; exit 2 ;;
esac
for program in "$kolvar" "$grab"; do
    if [ ! -x "$program" ]; then
        echo "screenshot-dialog: $program not found; build with -DKOLVAR_BUILD_FRONTEND=ON" >&2
        exit 1
    fi
done
command -v Xvfb >/dev/null || { echo "screenshot-dialog: Xvfb not found (apt package xvfb)" >&2; exit 1; }

# Xvfb picks a free display number and writes it to the descriptor given by -displayfd.
fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 800x500x24 -nolisten tcp 3>"$fifo_dir/display" 2>/dev/null &
xvfb=$!
kolvar_pid=
cleanup() {
    [ -n "$kolvar_pid" ] && kill "$kolvar_pid" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$fifo_dir"
}
trap cleanup EXIT INT TERM
read -r display <"$fifo_dir/display"

export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
"$kolvar" "$@" &
kolvar_pid=$!
"$grab" "$out" 15
