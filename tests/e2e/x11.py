"""Small X11 and file helpers for the end-to-end scenarios, on the standard library alone.

    x11.py close WINDOW   asks WINDOW to close as a window manager does (WM_DELETE_WINDOW)
    x11.py pngsize FILE   prints "WIDTH HEIGHT" of a complete PNG file
"""

import ctypes
import ctypes.util
import struct
import sys

CLIENT_MESSAGE = 33


class XEvent(ctypes.Union):
    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    _fields_ = [("type", ctypes.c_int), ("client", ClientMessage), ("pad", ctypes.c_long * 24)]


def xlib():
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    vp, ul = ctypes.c_void_p, ctypes.c_ulong
    x.XOpenDisplay.restype = vp
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ul
    x.XInternAtom.argtypes = [vp, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [vp, ul, ctypes.c_int, ctypes.c_long, vp]
    x.XFlush.argtypes = [vp]
    x.XCloseDisplay.argtypes = [vp]
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    return x, display


def close(window):
    x, display = xlib()
    event = XEvent()
    event.client.type = CLIENT_MESSAGE
    event.client.window = window
    event.client.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.client.data[1] = 0  # CurrentTime
    if not x.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
        sys.exit("XSendEvent failed")
    x.XFlush(display)
    x.XCloseDisplay(display)


def pngsize(path):
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit("not a PNG file")
    if not data.endswith(b"IEND\xaeB`\x82"):
        sys.exit("the PNG file is cut short")
    width, height = struct.unpack(">II", data[16:24])
    print(width, height)


if __name__ == "__main__":
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "close" and len(sys.argv) == 3:
        close(int(sys.argv[2], 0))
    elif command == "pngsize" and len(sys.argv) == 3:
        pngsize(sys.argv[2])
    else:
        sys.exit(__doc__)
