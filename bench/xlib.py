"""What the benchmarks' X listeners (x-press-times.py, x-damage-frames.py,
x-pixel-watch.py) share: Xlib's libraries loaded through ctypes, so that they
need no Python package beyond the standard library, and a window's damage
reports."""
import ctypes
import ctypes.util
import sys


def load(name, tool):
    """The library lib<name>, or an exit naming `tool` and what is missing."""
    path = ctypes.util.find_library(name)
    if path is None:
        sys.exit(f"{tool}: lib{name} not found")
    return ctypes.CDLL(path)


DAMAGE_REPORT_NON_EMPTY = 3
DAMAGE_NOTIFY = 0


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


class Damage:
    """The X display, with a damage report for every change of `window`'s
    picture: `notify_type` is the event type of those reports, and
    `clear()` takes the window's damage, so that the next change is
    reported. Exits naming `tool` where the display or the extension is
    missing."""

    def __init__(self, window, tool):
        self.x11 = load("X11", tool)
        self.damage = load("Xdamage", tool)
        x11, damage = self.x11, self.damage
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(ctypes.c_int)]
        damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        damage.XDamageCreate.restype = ctypes.c_ulong
        damage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                           ctypes.c_ulong]
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            sys.exit(f"{tool}: cannot open the display")
        self.window = window
        self.tool = tool

    def watch(self):
        """Asks for the window's damage reports; call after any error handler
        of the caller's own is set."""
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not self.damage.XDamageQueryExtension(self.display, ctypes.byref(event_base),
                                                 ctypes.byref(error_base)):
            sys.exit(f"{self.tool}: the X server has no DAMAGE extension")
        self.notify_type = event_base.value + DAMAGE_NOTIFY
        self.handle = self.damage.XDamageCreate(self.display, self.window, DAMAGE_REPORT_NON_EMPTY)
        self.x11.XFlush(self.display)

    def clear(self):
        self.damage.XDamageSubtract(self.display, self.handle, 0, 0)
        self.x11.XFlush(self.display)
