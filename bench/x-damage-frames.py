#!/usr/bin/env python3
"""Prints when a window's picture changes on $DISPLAY: the frames it presents.

    x-damage-frames.py WINDOW_ID

One line "frame <ms>" (CLOCK_MONOTONIC, the clock of process.hrtime) per
frame on standard error, flushed at once, after a line "ready". The window's
damage (the X DAMAGE extension) is taken and cleared at every report; the
reports of one frame come within a few ms of each other (a GL swap or a
cairo upload may be cut into several put-images), so those closer than
FRAME_GAP_MS to the first of their frame count once. Nothing here draws or
reads pixels, so it costs the measured programs nothing.
"""
import ctypes
import sys
import time

from xlib import load

DAMAGE_REPORT_NON_EMPTY = 3
DAMAGE_NOTIFY = 0
FRAME_GAP_MS = 4.0


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: x-damage-frames.py WINDOW_ID")
    window = int(sys.argv[1], 0)
    x11 = load("X11", "x-damage-frames")
    damage = load("Xdamage", "x-damage-frames")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
    damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    damage.XDamageCreate.restype = ctypes.c_ulong
    damage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                       ctypes.c_ulong]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("x-damage-frames: cannot open the display")
    event_base, error_base = ctypes.c_int(), ctypes.c_int()
    if not damage.XDamageQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
        sys.exit("x-damage-frames: the X server has no DAMAGE extension")
    handle = damage.XDamageCreate(display, window, DAMAGE_REPORT_NON_EMPTY)
    x11.XFlush(display)
    print("ready", file=sys.stderr, flush=True)

    frame_start = -FRAME_GAP_MS
    event = XEvent()
    while True:
        x11.XNextEvent(display, ctypes.byref(event))
        if event.type != event_base.value + DAMAGE_NOTIFY:
            continue
        damage.XDamageSubtract(display, handle, 0, 0)
        x11.XFlush(display)
        now = time.clock_gettime(time.CLOCK_MONOTONIC) * 1000
        if now - frame_start >= FRAME_GAP_MS:
            frame_start = now
            print(f"frame {now:.1f}", file=sys.stderr, flush=True)


if __name__ == "__main__":
    main()
