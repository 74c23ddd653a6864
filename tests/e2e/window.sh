#!/usr/bin/env bash
# The window: its title and fixed size, and the three ways to end the program (closing the window,
# Ctrl+Q, File > Quit with the mouse), each with exit status 0 and without saving anything.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

settings="$HOME/Documents/Glimbard"

note "start, check the window, close it"
start_app
[[ "$(xprop -id "$MAIN_WINDOW" _NET_WM_NAME)" == '_NET_WM_NAME(UTF8_STRING) = "Glimbard"' ]] ||
    fail "unexpected title: $(xprop -id "$MAIN_WINDOW" _NET_WM_NAME)"
((WINDOW_WIDTH == CONTENT_WIDTH)) || fail "the window is $WINDOW_WIDTH wide, expected $CONTENT_WIDTH"
# The menu bar is part of the window; its height depends on the font, not on us.
((MENUBAR_HEIGHT >= 10 && MENUBAR_HEIGHT <= 60)) ||
    fail "the window is $WINDOW_HEIGHT high: no room for a menu bar above a content area $CONTENT_HEIGHT high"
# A fixed window tells the window manager that its smallest and largest size are its own size.
hints=$(xprop -id "$MAIN_WINDOW" WM_NORMAL_HINTS)
grep -q "minimum size: $WINDOW_WIDTH by $WINDOW_HEIGHT\$" <<<"$hints" || fail "no fixed minimum size: $hints"
grep -q "maximum size: $WINDOW_WIDTH by $WINDOW_HEIGHT\$" <<<"$hints" || fail "no fixed maximum size: $hints"
grep -q WM_DELETE_WINDOW <<<"$(xprop -id "$MAIN_WINDOW" WM_PROTOCOLS)" ||
    fail "the window does not take part in WM_DELETE_WINDOW"
# The settings folder is made at start-up.
wait_until "the folder Documents/Glimbard" test -d "$settings"
send_close_request "$MAIN_WINDOW"
expect_exit 0

note "start again, quit with Ctrl+Q"
start_app
focus_main_window
xdotool key ctrl+q
expect_exit 0

note "start again, quit with File > Quit"
start_app
menu_popup() {
    local id
    for id in $(xdotool search --onlyvisible --class glimbard 2>/dev/null); do
        [[ "$id" == "$MAIN_WINDOW" ]] && continue
        xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -Eq "_NET_WM_WINDOW_TYPE_(DROPDOWN|POPUP)_MENU" || continue
        POPUP=$id
        return 0
    done
    return 1
}
# "File" is the first title on the menu bar.
xdotool mousemove --window "$MAIN_WINDOW" 20 $((MENUBAR_HEIGHT / 2)) click 1
wait_until "the File menu to open" menu_popup
# Quit is the File menu's only item.
eval "$(xdotool getwindowgeometry --shell "$POPUP" | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
xdotool mousemove --window "$POPUP" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
expect_exit 0

# Ending the program saves nothing.
leftovers=$(ls -A "$settings")
[[ -z "$leftovers" ]] || fail "quitting wrote settings files: $leftovers"
echo "PASS"
