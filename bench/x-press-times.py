#!/usr/bin/env python3
"""Prints the X server's time of every mouse-button press on $DISPLAY.

One line "press <button> <ms>" per press on standard error (where the
benchmarks' X sessions read what their programs write), flushed at once.
The time is the server's own event time: Xvfb stamps events with
CLOCK_MONOTONIC in ms, the clock that WebKitGTK means to carry into a press
event's timeStamp. XInput 2 raw events reach this listener whatever window
the press lands on, so the presses still go to the program as they would
without it.
"""
import ctypes
import sys

from xlib import load

GENERIC_EVENT = 35
XI_RAW_BUTTON_PRESS = 15
XI_ALL_MASTER_DEVICES = 1


class XIEventMask(ctypes.Structure):
    _fields_ = [("deviceid", ctypes.c_int), ("mask_len", ctypes.c_int),
                ("mask", ctypes.POINTER(ctypes.c_ubyte))]


class XGenericEventCookie(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("extension", ctypes.c_int), ("evtype", ctypes.c_int),
                ("cookie", ctypes.c_uint), ("data", ctypes.c_void_p)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("cookie", XGenericEventCookie), ("pad", ctypes.c_long * 24)]


class XIRawEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("extension", ctypes.c_int), ("evtype", ctypes.c_int),
                ("time", ctypes.c_ulong), ("deviceid", ctypes.c_int), ("sourceid", ctypes.c_int),
                ("detail", ctypes.c_int), ("flags", ctypes.c_int)]


def main():
    x11 = load("X11", "x-press-times")
    xi = load("Xi", "x-press-times")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XQueryExtension.argtypes = [ctypes.c_void_p, ctypes.c_char_p] + [ctypes.POINTER(ctypes.c_int)] * 3
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x11.XGetEventData.argtypes = [ctypes.c_void_p, ctypes.POINTER(XGenericEventCookie)]
    x11.XFreeEventData.argtypes = [ctypes.c_void_p, ctypes.POINTER(XGenericEventCookie)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    xi.XIQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    xi.XISelectEvents.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XIEventMask), ctypes.c_int]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("x-press-times: cannot open the display")
    opcode, first_event, first_error = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
    if not x11.XQueryExtension(display, b"XInputExtension", ctypes.byref(opcode),
                               ctypes.byref(first_event), ctypes.byref(first_error)):
        sys.exit("x-press-times: no XInput extension")
    major, minor = ctypes.c_int(2), ctypes.c_int(2)
    if xi.XIQueryVersion(display, ctypes.byref(major), ctypes.byref(minor)) != 0:
        sys.exit("x-press-times: XInput 2 is not available")

    bits = (ctypes.c_ubyte * 4)()
    bits[XI_RAW_BUTTON_PRESS >> 3] |= 1 << (XI_RAW_BUTTON_PRESS & 7)
    mask = XIEventMask(XI_ALL_MASTER_DEVICES, len(bits), bits)
    xi.XISelectEvents(display, x11.XDefaultRootWindow(display), ctypes.byref(mask), 1)
    x11.XFlush(display)
    print("ready", file=sys.stderr, flush=True)

    event = XEvent()
    while True:
        x11.XNextEvent(display, ctypes.byref(event))
        cookie = event.cookie
        if cookie.type != GENERIC_EVENT or cookie.extension != opcode.value:
            continue
        if not x11.XGetEventData(display, ctypes.byref(cookie)):
            continue
        if cookie.evtype == XI_RAW_BUTTON_PRESS:
            raw = ctypes.cast(cookie.data, ctypes.POINTER(XIRawEvent)).contents
            print(f"press {raw.detail} {raw.time}", file=sys.stderr, flush=True)
        x11.XFreeEventData(display, ctypes.byref(cookie))


if __name__ == "__main__":
    main()
