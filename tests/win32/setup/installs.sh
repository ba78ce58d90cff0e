# The setup program's steps as a player (or a script) takes them under Wine, and what each
# must leave. Sourced after tests/win32/lib.sh; SETUP is the setup program. Sets INSTALLED to
# the install's Unix path.

UNINSTALL_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\numo'
INSTALL_FILES=(numo.exe numo-launcher.exe smfplayer.dll uninstall.exe dat/asa.mid fresh/stat.bmp fresh/numo.bmp fresh/sav.dat)

# c_path PREFIX UNIX: the Windows name of a path below PREFIX's drive C.
c_path() {
    local rest=${2#"$1"/drive_c}
    printf 'C:%s' "${rest//\//\\}"
}

# Every file below DIR with its bytes' digest, size, time stamp and the folders: what a
# player's folder is, for comparing it before and after.
folder_digest() { (cd "$1" && find . -printf '%p %y %s %T@\n' | sort && find . -type f -exec sha256sum {} + | sort); }

# install_game PREFIX WHAT: the silent install, as a script runs it; the setup program
# installs in the foreground, yet Wine may still be writing the registry: wait for all.
install_game() {
    local prefix=$1 started=$EPOCHREALTIME
    wine_in "$prefix" wine "$SETUP" /S >>"$WORK/setup.log" 2>&1 || fail "$2: the setup program failed (see setup.log)"
    wine_in "$prefix" wineserver -w
    INSTALLED=$(user_folder "$prefix" "Local AppData")/Programs/numo
    [ -f "$INSTALLED/numo.exe" ] || fail "$2: nothing was installed in $INSTALLED (a 32-bit setup program fails so under Wine)"
    INSTALL_SECONDS=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
    say "$2: installed in ${INSTALL_SECONDS}s"
}

# expect_installed PREFIX: the program's files as built, the Start menu entry.
expect_installed() {
    local f
    for f in "${INSTALL_FILES[@]}"; do
        [ -f "$INSTALLED/$f" ] || fail "the install lacks $f"
    done
    # No dat\ records in the install: a game started there must not find a save to write.
    [ -e "$INSTALLED/dat/sav.dat" ] && fail "the install holds a save file of its own in dat\\"
    MENU_ENTRY=$(user_folder "$1" Programs)/ぬも.lnk
    [ -f "$MENU_ENTRY" ] || fail "no Start menu entry ぬも at $MENU_ENTRY"
    say "ok: the install's files and the Start menu entry"
}

# reg_value PREFIX NAME: the uninstall entry's value NAME as the registry holds it: a string
# as it is, a number as "dword:" and its eight hex digits. Read from reg export's file, which
# is UTF-16: reg query prints through the console's code page, which has no Japanese here.
reg_value() {
    local file=${SCRATCH:-$WORK}/uninstall-entry.reg
    rm -f "$file"
    wine_in "$1" wine reg export "$UNINSTALL_KEY" "$(windows_path "$file")" /y >>"$WORK/wine.log" 2>&1 || return 1
    iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r' | awk -v n="\"$2\"" '
        index($0, n "=") == 1 {
            v = substr($0, length(n) + 2)
            if (v ~ /^".*"$/) { v = substr(v, 2, length(v) - 2); gsub(/\\"/, "\"", v); gsub(/\\\\/, "\\", v) }
            print v; exit
        }'
}

# expect_uninstall_entry PREFIX: Windows' list of installed programs shows the game.
expect_uninstall_entry() {
    local prefix=$1 dir name want got
    dir=$(c_path "$prefix" "$INSTALLED")
    while IFS='=' read -r name want; do
        got=$(reg_value "$prefix" "$name")
        [ "$got" = "$want" ] || fail "the uninstall entry's $name is [$got], not [$want]"
    done <<EOF
DisplayName=ぬも
DisplayVersion=1.3
DisplayIcon=$dir\\numo.exe,0
InstallLocation=$dir
UninstallString="$dir\\uninstall.exe"
QuietUninstallString="$dir\\uninstall.exe" /S
NoModify=dword:00000001
NoRepair=dword:00000001
EOF
    got=$(reg_value "$prefix" Publisher)
    [[ $got =~ ^[^\ ] ]] || fail "the uninstall entry names no publisher: [$got]"
    # The size in KiB, as Windows shows it: the install's files, within a few KiB.
    local size kib
    size=$(reg_value "$prefix" EstimatedSize)
    [[ $size =~ ^dword:[0-9a-f]{8}$ ]] || fail "the uninstall entry's EstimatedSize is [$size]"
    size=0x${size#dword:}
    kib=$(du -s --apparent-size -k "$INSTALLED" | awk '{ print $1 }')
    awk -v s="$((size))" -v k="$kib" 'BEGIN { exit !(s > 0 && s <= k + 8 && s >= k - 64) }' ||
        fail "the uninstall entry's EstimatedSize is $((size)) KiB, the install $kib KiB"
    say "ok: the uninstall entry: ぬも 1.3, its icon, $((size)) KiB, uninstall and quiet uninstall, no modify or repair"
}

# start_from_menu PREFIX: the Start menu entry, as Explorer starts it: the shortcut's target
# in its working folder. start returns at once; what it started runs on.
start_from_menu() {
    local entry
    entry=$(user_folder "$1" Programs)/ぬも.lnk
    [ -f "$entry" ] || fail "no Start menu entry to start"
    wine_in "$1" wine start /unix "$entry" >>"$WORK/wine.log" 2>&1 || fail "wine start could not start the Start menu entry"
}

# uninstall_game PREFIX: the quiet uninstall as Windows' list of programs runs it. It reruns
# itself from a temporary copy and returns before it is done: wait for all of the prefix.
uninstall_game() {
    local prefix=$1 command
    command=$(reg_value "$prefix" QuietUninstallString)
    [ "$command" = "\"$(c_path "$prefix" "$INSTALLED")\\uninstall.exe\" /S" ] || fail "the quiet uninstall command is [$command]"
    wine_in "$prefix" wine "$INSTALLED/uninstall.exe" /S >>"$WORK/setup.log" 2>&1 || fail "the uninstaller failed (see setup.log)"
    wine_in "$prefix" wineserver -w
    [ -e "$INSTALLED" ] && fail "the uninstall left $(cd "$INSTALLED" && find . | tr '\n' ' ')"
    [ -e "$(user_folder "$prefix" Programs)/ぬも.lnk" ] && fail "the uninstall left the Start menu entry"
    wine_in "$prefix" wine reg query "$UNINSTALL_KEY" >>"$WORK/wine.log" 2>&1 && fail "the uninstall left its entry in the registry"
    say "ok: uninstalled: the program, the Start menu entry and the uninstall entry are gone"
}
