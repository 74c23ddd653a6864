#!/usr/bin/env bash
# Remembering: a text typed into the first text area and a nudge of its line are saved by
# "ZAPAMIĘTAJ WYGLĄD" and come back after a restart.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

settings="$HOME/Documents/Glimbard"
typed="Ala ma kota"

start_app
note "type into tekst1, move its line right twice, remember"
focus_main_window
click_control 607 180 278 92
xdotool key ctrl+a
xdotool type --delay 20 "$typed"
click_control 891 180 25 25
click_control 891 180 25 25
click_control 570 20 158 20
close_message_box
expect_file_content "$settings/w0.tekst1" "$typed"
expect_file_content "$settings/w0.tekst1_x" 110
# The other values were saved as they started.
expect_file_content "$settings/w0.tekst1_y" 300
expect_file_content "$settings/w0.tekst2_x" 120
focus_main_window
xdotool key ctrl+q
expect_exit 0

# Saving again untouched writes back what came back: the defaults ("Popraw tekst....", 100) would show
# that the layout was lost on the way.
note "start again and remember without changes"
start_app
click_control 570 20 158 20
close_message_box
expect_file_content "$settings/w0.tekst1" "$typed"
expect_file_content "$settings/w0.tekst1_x" 110
click_control 570 82 158 20
expect_exit 0
echo "PASS"
