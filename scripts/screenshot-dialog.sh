#!/usr/bin/env bash
# Starts the Kolvar dialog on a virtual X server and saves a screenshot of it as a PNG.
#
#   scripts/screenshot-dialog.sh [BUILD_DIR] [OUT.png] [SCENE]
#
# BUILD_DIR defaults to build (configured with -DKOLVAR_BUILD_FRONTEND=ON and built), OUT.png
# to BUILD_DIR/kolvar-dialog.png. SCENE is dialog (the default: the window as it starts) or one
# of the result boxes over it: success, failure or batch (kolvar-result-scenes, with a stand-in
# converter that prints what the library prints in each case); preview, the preview window of
# examples/jacquard.000 converted into a temporary folder; or english, the window as it starts
# in English. KOLVAR_LANGUAGE=en in the environment shows any scene in English. Needs the apt packages xvfb (the X server), fonts-noto-cjk
# (the Chinese face) and the Qt 6 X11 platform plugin (qt6-qpa-plugins); the screen is grabbed
# by kolvar-grab-screen, built with the dialog. There is no window manager on the virtual
# server, so the picture shows the dialog without a title bar.
#
#   scripts/screenshot-dialog.sh --windows [BUILD_DIR] [OUT.png] [dialog|batch|preview]
#
# The Windows form: the native dialog of a Windows cross build (BUILD_DIR defaults to
# build-win64, OUT.png to BUILD_DIR/kolvar-dialog-windows.png) under Wine, as it starts or
# (batch) started with the two examples and a damaged file, converted, with the summary over its
# list; or, with preview, its preview window of examples/jacquard.000 converted into a temporary
# folder (kolvar-preview-scene). KOLVAR_LANGUAGE=en shows any of them in English. It runs in a
# Wine desktop window of its own, so that Wine draws the title bar, on the virtual X server. The
# Wine prefix
# is BUILD_DIR/wineprefix, with "宋体" mapped to Noto Sans CJK SC (scripts/wine-prefix.sh); the
# window is grabbed by kolvar-grab-window, built with the dialog.
set -eu
xvfb=
fifo_dir=
# The dialogs follow the user's interface language (English on a default Wine prefix): the
# pictures are Chinese unless KOLVAR_LANGUAGE says otherwise.
export KOLVAR_LANGUAGE="${KOLVAR_LANGUAGE:-zh}"

start_xvfb() {
    # Xvfb picks a free display number and writes it to the descriptor given by -displayfd.
    fifo_dir=$(mktemp -d)
    mkfifo "$fifo_dir/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo_dir/display" 2>/dev/null &
    xvfb=$!
    read -r display <"$fifo_dir/display"
    export DISPLAY=":$display"
}

if [ "${1:-}" = "--windows" ]; then
    shift
    build=${1:-build-win64}
    out=${2:-$build/kolvar-dialog-windows.png}
    scene=${3:-dialog}
    for program in "$build/bin/kolvar.exe" "$build/bin/kolvar-grab-window.exe" \
                   "$build/bin/kolvar-preview-scene.exe" "$build/bin/kolvar-convert.exe"; do
        if [ ! -f "$program" ]; then
            echo "screenshot-dialog: $program not found; run scripts/windows.sh first" >&2
            exit 1
        fi
    done
    command -v Xvfb >/dev/null || { echo "screenshot-dialog: Xvfb not found (apt package xvfb)" >&2; exit 1; }
    prefix=$(cd "$build" && pwd)/wineprefix
    bash -c '. "$1/wine-prefix.sh" && kolvar_wine_prefix "$2"' _ "$(dirname "$0")" "$prefix"
    export WINEPREFIX="$prefix" WINEDEBUG=-all
    mkdir -p "$(dirname "$out")"
    out_abs=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
    rm -f "$out_abs"
    start_xvfb
    cleanup() {
        wineserver -k 2>/dev/null || true
        kill "$xvfb" 2>/dev/null || true
        rm -rf "$fifo_dir" ${work:+"$work"}
    }
    trap cleanup EXIT INT TERM
    files=()
    press=()
    case $scene in
        dialog|preview) ;;
        batch)
            # In a folder of the prefix's drive C:, so that the picture shows a plain path.
            work="$prefix/drive_c/花样"
            mkdir -p "$work"
            cp "$(dirname "$0")/../examples/jacquard.000" "$(dirname "$0")/../examples/single-system.000" "$work/"
            head -c 300 /dev/zero | tr '\0' 'Z' >"$work/坏.000"  # not a knitting program
            files=('C:\花样\jacquard.000' 'C:\花样\坏.000' 'C:\花样\single-system.000')
            # the convert button, then the summary box
            if [ "${KOLVAR_LANGUAGE:-}" = en ]; then press=(1002 "Batch conversion"); else press=(1002 "批量转换"); fi
            ;;
        *) echo "screenshot-dialog: unknown Windows scene $scene (dialog, batch, preview)" >&2; exit 2 ;;
    esac
    # Both programs run in the same Wine desktop; explorer returns once each has started.
    if [ "$scene" = preview ]; then
        work=$(mktemp -d)
        wine "$build/bin/kolvar-convert.exe" -q --output-dir "Z:$(printf '%s' "$work" | tr / '\\')" \
            "Z:$(cd "$(dirname "$0")/.." && pwd | tr / '\\')\\examples\\jacquard.000" >/dev/null 2>&1
        if [ "${KOLVAR_LANGUAGE:-}" = en ]; then caption="Preview: jacquard.con"; else caption="预览：jacquard.con"; fi
        wine explorer /desktop=kolvar,1024x740 "$build/bin/kolvar-preview-scene.exe" \
            "Z:$(printf '%s' "$work" | tr / '\\')\\jacquard.000" >/dev/null 2>&1 &
        desktop=1024x740
    else
        caption=Kolvar
        wine explorer /desktop=kolvar,960x720 "$build/bin/kolvar.exe" "${files[@]}" >/dev/null 2>&1 &
        desktop=960x720
    fi
    sleep 2
    wine explorer /desktop=kolvar,$desktop "$build/bin/kolvar-grab-window.exe" "$caption" \
        "Z:$(printf '%s' "$out_abs" | tr / '\\')" 30 "${press[@]}" >/dev/null 2>&1
    waited=0
    while [ ! -s "$out_abs" ] && [ $waited -lt 60 ]; do
        sleep 1
        waited=$((waited + 1))
    done
    [ -s "$out_abs" ] || { echo "screenshot-dialog: no picture was taken" >&2; exit 1; }
    echo "$out"
    exit 0
fi

build=${1:-build}
out=${2:-$build/kolvar-dialog.png}
scene=${3:-dialog}
grab=$build/frontend/kolvar-grab-screen
case $scene in
    dialog) kolvar=$build/frontend/kolvar; set -- ;;
    english) kolvar=$build/frontend/kolvar; export KOLVAR_LANGUAGE=en; set -- ;;
    success|failure|batch) kolvar=$build/frontend/kolvar-result-scenes; set -- "$scene" ;;
    preview)
        kolvar=$build/frontend/kolvar-result-scenes
        work=$(mktemp -d)
        "$build/tools/kolvar-convert" -q --output-dir "$work" "$(dirname "$0")/../examples/jacquard.000" >/dev/null
        set -- preview "$work/jacquard.000" ;;
    *) echo "screenshot-dialog: unknown scene $scene (dialog, english, success, failure, batch, preview)" >&2; exit 2 ;;
esac
for program in "$kolvar" "$grab"; do
    if [ ! -x "$program" ]; then
        echo "screenshot-dialog: $program not found; build with -DKOLVAR_BUILD_FRONTEND=ON" >&2
        exit 1
    fi
done
command -v Xvfb >/dev/null || { echo "screenshot-dialog: Xvfb not found (apt package xvfb)" >&2; exit 1; }

kolvar_pid=
cleanup() {
    [ -n "$kolvar_pid" ] && kill "$kolvar_pid" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$fifo_dir"
    [ -n "${work:-}" ] && rm -rf "$work" || true
}
trap cleanup EXIT INT TERM
start_xvfb

export QT_QPA_PLATFORM=xcb
"$kolvar" "$@" &
kolvar_pid=$!
"$grab" "$out" 15
