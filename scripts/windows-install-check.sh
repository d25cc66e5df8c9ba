#!/usr/bin/env bash
# Checks a Windows installer as installed, in a Wine prefix: a silent install puts the programs,
# the examples, the Start-menu entry and the .000 file type in place; the dialog starts through
# the shortcut; a silent uninstall leaves nothing behind, in the files or the registry.
#
#   scripts/windows-install-check.sh BUILD_DIR
#
# Then once more with another program owning .000, which keeps it.
#
# BUILD_DIR is a Windows cross build with its installer (cpack -G NSIS) and its Wine prefix
# (BUILD_DIR/wineprefix, scripts/wine-prefix.sh). Needs xvfb-run for the dialog.
set -euo pipefail
build=$1
export WINEPREFIX
WINEPREFIX=$(cd "$build" && pwd)/wineprefix
export WINEDEBUG=-all
installer=$(ls "$build"/kolvar-*-win*.exe)
drive_c=$WINEPREFIX/drive_c
failed=0
check() {  # check WHAT COMMAND...: runs the command quietly, prints ok or FAIL
    local what=$1
    shift
    if "$@" >/dev/null 2>&1; then echo "ok   $what"; else echo "FAIL $what"; failed=1; fi
}
# A registry key in either view: the installer is a 32-bit program, so its own keys land in
# the 32-bit view of a 64-bit system.
key_exists() {
    wine reg query "$1" /reg:64 >/dev/null 2>&1 || wine reg query "$1" /reg:32 >/dev/null 2>&1
}
value_has() {  # value_has KEY TEXT: the key's default value holds TEXT
    # Exported, since a query prints in the console's code page and loses the Chinese.
    local out
    out=$(mktemp --suffix=.reg)
    wine reg export "$1" "Z:${out//\//\\}" /y >/dev/null 2>&1 || { rm -f "$out"; return 1; }
    iconv -f UTF-16 -t UTF-8 "$out" | tr -d '\r' | grep -F '@=' | grep -qF -- "$2"
    local found=$?
    rm -f "$out"
    return $found
}
no_key() { ! key_exists "$1"; }

# A prefix kept from an earlier run may hold what an older installer put there and its
# uninstaller did not know of: the check starts from no Kolvar folder at all.
rm -rf "$drive_c"/Program\ Files*/Kolvar
wine "$installer" /S
wineserver -w
folder=$(ls -d "$drive_c"/Program\ Files*/Kolvar 2>/dev/null | head -n 1)
menu=$(ls -d "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kolvar"* 2>/dev/null |
    head -n 1)
check "installed: kolvar.exe and tarvo.dll" test -f "$folder/kolvar.exe" -a -f "$folder/tarvo.dll"
check "installed: the examples that check clean" \
    test -f "$folder/examples/jacquard.000" -a -f "$folder/examples/single-system.000"
check "installed: the Start-menu entry" test -f "$menu/Kolvar.lnk"
check "installed: .000 opens as a Tarvo program" value_has 'HKLM\Software\Classes\.000' Kolvar.Program
check "installed: the file type's command starts kolvar.exe with the file" \
    value_has 'HKLM\Software\Classes\Kolvar.Program\shell\open\command' 'kolvar.exe\" \"%1\"'
check "installed: the command is named 用 Kolvar 转换" \
    value_has 'HKLM\Software\Classes\Kolvar.Program\shell\open' '用 Kolvar 转换'
check "installed: the installer's own key" key_exists 'HKLM\Software\Kolvar'

# README.txt's recipe, in the installed folder: both examples convert and check clean. The
# outputs go again before the uninstall.
recipe_checks_clean() {  # recipe_checks_clean NAME [OPTION]
    (cd "$folder" && wine kolvar-convert.exe ${2:-} "examples\\$1.000" &&
        wine kolvar-inspect.exe --check "examples\\$1.con" | tr -d '\r' | tail -n 1 | grep -qx consistent)
}
check "README.txt's recipe: jacquard.000 checks clean" recipe_checks_clean jacquard
check "README.txt's recipe: single-system.000 checks clean" \
    recipe_checks_clean single-system --single-system
rm -f "$folder"/examples/*.con "$folder"/examples/*.dat

# The Start-menu entry, opened as the Start menu opens it, starts the dialog.
link="C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\$(basename "$menu")\\Kolvar.lnk"
# Every program of the prefix ended first, so that the dialog gets the virtual display.
wineserver -w
check "the Start-menu entry starts the dialog" \
    xvfb-run -a wine "$build/bin/kolvar-dialog-driver.exe" --shortcut "$link"
wineserver -w

wine "$folder/Uninstall.exe" /S
wineserver -w
check "uninstalled: the program's folder is gone" test ! -e "$folder"
check "uninstalled: the Start-menu folder is gone" test ! -e "$menu"
check "uninstalled: no Software\\Kolvar" no_key 'HKLM\Software\Kolvar'
check "uninstalled: no .000 file type" no_key 'HKLM\Software\Classes\.000'
check "uninstalled: no Kolvar.Program" no_key 'HKLM\Software\Classes\Kolvar.Program'
check "uninstalled: no uninstall entry" \
    no_key 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\kolvar 1.70'

# When another program owns .000, a silent install leaves it so (the offer's default is no),
# and so does the uninstall.
wine reg add 'HKLM\Software\Classes\.000' /ve /d Other.Program /f
wineserver -w
wine "$installer" /S
wineserver -w
check "another program's .000: kept by the install" value_has 'HKLM\Software\Classes\.000' Other.Program
check "another program's .000: no Kolvar file type made" no_key 'HKLM\Software\Classes\Kolvar.Program'
wine "$folder/Uninstall.exe" /S
wineserver -w
check "another program's .000: kept by the uninstall" value_has 'HKLM\Software\Classes\.000' Other.Program
wine reg delete 'HKLM\Software\Classes\.000' /f
wineserver -w
exit $failed
