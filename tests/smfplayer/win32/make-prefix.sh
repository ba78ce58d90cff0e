#!/usr/bin/env bash
# Makes the Wine prefix the player's Windows tests run in, with the recording MIDI driver
# (winenumorec.drv) as its only sound driver:
#
#   make-prefix.sh WINE-RUN.SH PREFIX DRIVER.drv
#
# A prefix of the tests' own: the driver replaces Wine's sound drivers, which the other
# tests' prefix keeps.
set -euo pipefail
run=$1 prefix=$2 driver=$3
# The first run makes the prefix; the driver goes in once it is there.
bash "$run" --prefix "$prefix" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d numorec /f >/dev/null
cp "$driver" "$prefix/drive_c/windows/system32/winenumorec.drv"
# A process that starts now reads the driver list the server holds.
WINEPREFIX=$prefix wineserver -w
