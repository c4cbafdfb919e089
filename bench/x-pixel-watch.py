#!/usr/bin/env python3
"""Prints when one pixel of a window on $DISPLAY changes colour.

    x-pixel-watch.py WINDOW_ID

Reads lines "watch X Y" (window pixels) on standard input: from then on the
pixel at (X, Y) is read back at every change of the window's picture (the X
DAMAGE extension) and a line "pixel <ms> <rrggbb>" written on standard
error, flushed at once, whenever its colour differs from the last one
reported; a new watch reports the colour it finds first. The time is
CLOCK_MONOTONIC (the X server's clock for its event times, and
process.hrtime's) taken when the damage report arrived, before the pixel is
read: the moment the X server held the new pixels. A frame cut into several
put-images gives several reports, and the one after the put-image that
covers the pixel is the one that shows it. A "ready" line comes first.

Reading one pixel per report is a round trip of well under a millisecond;
the program measured draws nothing differently for it.
"""
import ctypes
import os
import select
import sys
import time

from xlib import Damage, XEvent

Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the colour masks.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
                ("blue_mask", ctypes.c_ulong)]


def channel(value, mask):
    shift = (mask & -mask).bit_length() - 1
    return ((value & mask) >> shift) * 255 // (mask >> shift)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: x-pixel-watch.py WINDOW_ID")
    window = int(sys.argv[1], 0)
    watched = Damage(window, "x-pixel-watch")
    x11, display = watched.x11, watched.display
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetPixel.argtypes = [ctypes.POINTER(XImage), ctypes.c_int, ctypes.c_int]
    x11.XGetPixel.restype = ctypes.c_ulong
    x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
    x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    # A read that fails (the window going away at the end) is not fatal.
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    ignore_errors = handler_type(lambda _display, _error: 0)
    x11.XSetErrorHandler(ctypes.cast(ignore_errors, ctypes.c_void_p))
    watched.watch()
    print("ready", file=sys.stderr, flush=True)

    def colour_at(x, y):
        image = x11.XGetImage(display, window, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        value = x11.XGetPixel(image, 0, 0)
        im = image.contents
        rgb = "".join(f"{channel(value, m):02x}" for m in (im.red_mask, im.green_mask, im.blue_mask))
        x11.XDestroyImage(image)
        return rgb

    point = None
    last = None
    x_fd = x11.XConnectionNumber(display)
    stdin_rest = b""
    event = XEvent()
    while True:
        readable, _, _ = select.select([x_fd, 0], [], []) if not x11.XPending(display) else ([x_fd], [], [])
        if 0 in readable:
            chunk = os.read(0, 4096)
            if not chunk:
                return
            stdin_rest += chunk
            while b"\n" in stdin_rest:
                line, stdin_rest = stdin_rest.split(b"\n", 1)
                words = line.decode().split()
                if len(words) == 3 and words[0] == "watch":
                    point = (int(words[1]), int(words[2]))
                    last = colour_at(*point)
                    now = time.clock_gettime(time.CLOCK_MONOTONIC) * 1000
                    print(f"pixel {now:.2f} {last}", file=sys.stderr, flush=True)
        changed = False
        while x11.XPending(display):
            x11.XNextEvent(display, ctypes.byref(event))
            if event.type == watched.notify_type:
                changed = True
        if not changed:
            continue
        now = time.clock_gettime(time.CLOCK_MONOTONIC) * 1000
        watched.clear()
        if point is None:
            continue
        colour = colour_at(*point)
        if colour is not None and colour != last:
            last = colour
            print(f"pixel {now:.2f} {colour}", file=sys.stderr, flush=True)


if __name__ == "__main__":
    main()
