#!/usr/bin/env bash
# Export: "ZAPISZ NA PULPICIE" puts one poster PNG of the canvas's size on the Desktop and says so in a
# message box; "WYJDŹ Z APLIKACJI" then ends the program with status 0.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

desktop="$HOME/Desktop"

start_app
note "click ZAPISZ NA PULPICIE"
click_control 570 50 158 20
# The file is saved before the message box is shown.
close_message_box

files=$(cd "$desktop" 2>/dev/null && ls -A) || fail "no Desktop folder after the export"
[[ -n "$files" ]] || fail "the Desktop is empty after the export"
[[ $(wc -l <<<"$files") -eq 1 ]] || fail "expected one file on the Desktop, found: $files"
[[ "$files" =~ ^Glimbard-[1-9][0-9]{4}\.png$ ]] || fail "unexpected file name on the Desktop: $files"
size=$(png_size "$desktop/$files") || fail "$files is not a complete PNG file"
[[ "$size" == "495 700" ]] || fail "$files is $size pixels, expected 495 700 (the poster canvas)"
note "exported $files ($size)"

note "click WYJDŹ Z APLIKACJI"
click_control 570 82 158 20
expect_exit 0
echo "PASS"
