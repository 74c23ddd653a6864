# Shared steps of the end-to-end scenarios: start the real program in the X server given by DISPLAY,
# find its window, click and type as a person would, and watch the process end.
# Sourced by the scenario scripts; each one calls e2e_init with the program's path first.

# shellcheck disable=SC2034  # the scenarios read these

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly CONTENT_WIDTH=936
readonly CONTENT_HEIGHT=739
# Long enough for a sanitizer build on a busy machine; the scenarios poll, never wait a fixed time.
readonly WAIT_SECONDS=30

APP_PID=""
APP_STATUS=""
MAIN_WINDOW=""
MENUBAR_HEIGHT=""

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

note() {
    echo "-- $*"
}

e2e_cleanup() {
    local status=$?
    if [[ -n "$APP_PID" ]] && kill -0 "$APP_PID" 2>/dev/null; then
        kill "$APP_PID" 2>/dev/null
        local i
        for ((i = 0; i < 50; i++)); do app_alive || break; sleep 0.1; done
        app_alive && kill -9 "$APP_PID" 2>/dev/null
        wait "$APP_PID" 2>/dev/null
    fi
    if [[ $status -ne 0 ]]; then
        xdotool getdisplaygeometry >/dev/null 2>&1 ||
            echo "note: the X server $DISPLAY no longer answers: something outside the scenario ended it" >&2
        if [[ -s "$E2E_TMP/app.log" ]]; then
            echo "--- output of glimbard:" >&2
            cat "$E2E_TMP/app.log" >&2
        fi
    fi
    [[ -n "$E2E_TMP" && -d "$E2E_TMP" ]] && rm -rf "$E2E_TMP"
    exit $status
}

# e2e_init PROGRAM: checks the tools, gives the scenario its own empty home and arms the clean-up.
e2e_init() {
    GLIMBARD_BIN=$1
    [[ -x "$GLIMBARD_BIN" ]] || fail "the program is not an executable file: '$GLIMBARD_BIN'"
    [[ -n "$DISPLAY" ]] || fail "DISPLAY is not set: run the scenario under xvfb-run"
    local tool
    for tool in xdotool xprop python3; do
        command -v "$tool" >/dev/null || fail "$tool is not installed"
    done

    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/glimbard-e2e.XXXXXX") || fail "mktemp failed"
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM HUP

    # Its own Documents and Desktop, and the X11 platform even when the caller chose offscreen.
    export HOME="$E2E_TMP/home"
    mkdir -p "$HOME"
    export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
    export QT_AUTO_SCREEN_SCALE_FACTOR=0
}

app_alive() {
    [[ -n "$APP_PID" ]] || return 1
    kill -0 "$APP_PID" 2>/dev/null || return 1
    # A child that has ended but is not yet reaped still answers kill -0.
    local state
    state=$(awk '{print $3}' "/proc/$APP_PID/stat" 2>/dev/null) || return 1
    [[ "$state" != Z ]]
}

# wait_until DESCRIPTION COMMAND...: polls COMMAND until it succeeds, or fails the scenario after WAIT_SECONDS.
wait_until() {
    local what=$1
    shift
    local deadline=$((SECONDS + WAIT_SECONDS))
    until "$@"; do
        ((SECONDS < deadline)) || fail "timed out after ${WAIT_SECONDS}s waiting for $what"
        sleep 0.1
    done
}

visible_glimbard_windows() {
    xdotool search --onlyvisible --name '^Glimbard$' 2>/dev/null
}

find_main_window() {
    app_alive || fail "glimbard ended before its window appeared"
    MAIN_WINDOW=$(visible_glimbard_windows | head -n 1)
    [[ -n "$MAIN_WINDOW" ]]
}

# start_app: starts the program and waits for its window; sets MAIN_WINDOW and MENUBAR_HEIGHT.
start_app() {
    app_alive && fail "glimbard is already running"
    [[ -z "$(visible_glimbard_windows)" ]] || fail "a window titled Glimbard is already on the screen"
    "$GLIMBARD_BIN" >>"$E2E_TMP/app.log" 2>&1 &
    APP_PID=$!
    APP_STATUS=""
    wait_until "the window titled Glimbard" find_main_window
    local WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$MAIN_WINDOW" | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
    [[ -n "$WIDTH" && -n "$HEIGHT" ]] || fail "cannot read the geometry of window $MAIN_WINDOW"
    WINDOW_WIDTH=$WIDTH
    WINDOW_HEIGHT=$HEIGHT
    # The menu bar sits above the fixed content area inside the same window.
    MENUBAR_HEIGHT=$((HEIGHT - CONTENT_HEIGHT))
    note "window $MAIN_WINDOW is ${WIDTH}x${HEIGHT}, menu bar ${MENUBAR_HEIGHT} high"
}

# Keyboard input goes to the window that has the X input focus; there is no window manager to give it.
focus_main_window() {
    xdotool windowfocus "$MAIN_WINDOW" || fail "cannot focus the main window"
}

# click_at X Y: one left click at a point of the content area.
click_at() {
    xdotool mousemove --window "$MAIN_WINDOW" "$1" $(($2 + MENUBAR_HEIGHT)) click 1 ||
        fail "cannot click at $1,$2"
}

# click_control LEFT TOP WIDTH HEIGHT: one left click in the middle of a control.
click_control() {
    click_at $(($1 + $3 / 2)) $(($2 + $4 / 2))
}

other_glimbard_window() {
    local id
    for id in $(visible_glimbard_windows); do
        [[ "$id" == "$MAIN_WINDOW" ]] || { echo "$id"; return 0; }
    done
    return 1
}

box_found() {
    app_alive || fail "glimbard ended while a message box was expected"
    MESSAGE_BOX=$(other_glimbard_window)
}

box_gone() {
    ! visible_glimbard_windows | grep -qx "$MESSAGE_BOX"
}

# close_message_box: waits for the message box titled Glimbard and confirms it with Return.
close_message_box() {
    MESSAGE_BOX=""
    wait_until "a message box titled Glimbard" box_found
    note "message box $MESSAGE_BOX"
    xdotool windowfocus "$MESSAGE_BOX" || fail "cannot focus the message box"
    xdotool key Return || fail "cannot press Return"
    wait_until "the message box to close" box_gone
}

app_ended() {
    ! app_alive
}

# expect_exit STATUS: waits for the program to end and checks its exit status.
expect_exit() {
    wait_until "glimbard to end" app_ended
    wait "$APP_PID"
    APP_STATUS=$?
    APP_PID=""
    [[ "$APP_STATUS" == "$1" ]] || fail "glimbard ended with status $APP_STATUS, expected $1"
    note "glimbard ended with status $APP_STATUS"
    wait_until "the window to disappear" no_glimbard_window
}

no_glimbard_window() {
    [[ -z "$(visible_glimbard_windows)" ]]
}

# send_close_request WINDOW: asks the window to close the way a window manager does (WM_DELETE_WINDOW);
# xdotool's windowclose would destroy it behind the program's back.
send_close_request() {
    python3 "$E2E_DIR/x11.py" close "$1" || fail "cannot send WM_DELETE_WINDOW"
}

# png_size FILE: prints "WIDTH HEIGHT" of a complete PNG file, or fails.
png_size() {
    python3 "$E2E_DIR/x11.py" pngsize "$1"
}

# expect_file_content FILE TEXT: the file holds exactly TEXT (no line break added).
expect_file_content() {
    [[ -f "$1" ]] || fail "missing file $1"
    cmp -s "$1" <(printf '%s' "$2") || fail "$1 holds '$(cat "$1")', expected exactly '$2'"
}
