"""What the benchmarks' X listeners (x-press-times.py, x-damage-frames.py)
share: Xlib's libraries loaded through ctypes, so that they need no Python
package beyond the standard library."""
import ctypes
import ctypes.util
import sys


def load(name, tool):
    """The library lib<name>, or an exit naming `tool` and what is missing."""
    path = ctypes.util.find_library(name)
    if path is None:
        sys.exit(f"{tool}: lib{name} not found")
    return ctypes.CDLL(path)
