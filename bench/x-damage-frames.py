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

from xlib import Damage, XEvent

FRAME_GAP_MS = 4.0


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: x-damage-frames.py WINDOW_ID")
    window = int(sys.argv[1], 0)
    watched = Damage(window, "x-damage-frames")
    watched.watch()
    print("ready", file=sys.stderr, flush=True)

    frame_start = -FRAME_GAP_MS
    event = XEvent()
    while True:
        watched.x11.XNextEvent(watched.display, ctypes.byref(event))
        if event.type != watched.notify_type:
            continue
        watched.clear()
        now = time.clock_gettime(time.CLOCK_MONOTONIC) * 1000
        if now - frame_start >= FRAME_GAP_MS:
            frame_start = now
            print(f"frame {now:.1f}", file=sys.stderr, flush=True)


if __name__ == "__main__":
    main()
