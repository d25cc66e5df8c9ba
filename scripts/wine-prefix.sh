# Makes the Wine prefix the Windows builds' tests and screenshots run in. Sourced.
#
#   kolvar_wine_prefix DIR
#
# Creates DIR once (wineboot), then maps the dialog's font "宋体" (SimSun) to the installed
# Noto Sans CJK SC, through the prefix's font replacements, so that the Chinese texts render.
kolvar_wine_prefix() {
  local prefix=$1
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$prefix"
    WINEPREFIX=$prefix wineboot -i >/dev/null 2>&1
    WINEPREFIX=$prefix wineserver -w
  fi
  if ! grep -q "Fonts\\\\\\\\Replacements" "$prefix/user.reg" 2>/dev/null; then
    local reg
    reg=$(mktemp --suffix=.reg)
    # regedit reads UTF-16 files; the key names the replaced faces, the values the real one.
    printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
      '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
      '"宋体"="Noto Sans CJK SC"' '"SimSun"="Noto Sans CJK SC"' '"新宋体"="Noto Sans CJK SC"' \
      '"NSimSun"="Noto Sans CJK SC"' '' | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$reg"
    # A path starting with "/" would read as a switch: the file is named through drive Z:.
    WINEPREFIX=$prefix wine regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1
    WINEPREFIX=$prefix wineserver -w
    rm -f "$reg"
  fi
}
