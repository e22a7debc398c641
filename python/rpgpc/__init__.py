"""The PC as a program started by the game sees it: the rpgpc library.

A battle, village, status or scene program calls attach() first; from then
on screen() is the game's own screen, the colour registers are the game's,
and the waits and key polls are the game's, paced by its clock of 70 frames
a second. Run alone (not started by the game), attach() raises Error and
every other function works on a private stand-in, as in C.

While attached, a function that has to ask the game ends the program with
status 1 when the game has gone (see rpgpc.h); nothing else does. Failures
that C reports with -1 raise Error with the library's reason.

The library is found through RPGPC_LIBRARY (a path), else beside this module
as installed, else as librpgpc.so.1 on the system's library path.
"""

import ctypes
import os

__all__ = [
    "Error", "attach", "attached", "screen", "drawn", "dac_write_index",
    "dac_write", "dac_read_index", "dac_read", "dac_registers", "set_mode",
    "wait_in_retrace", "wait_retrace_start", "poll_key", "flush_keyboard",
    "read_port60", "time_of_day", "detach", "version", "error", "set_colours",
    "fade_in", "fade_down", "wait_frames", "frame", "draw_text", "load_pic",
    "load_pal",
]

SCREEN_BYTES = 64000
WIDTH, HEIGHT = 320, 200

# Scan codes of the keyboard port (read_port60), as in rpgpc.h.
SCAN_ESC = 1
SCAN_ENTER = 28
SCAN_SPACE = 57
SCAN_UP = 72
SCAN_LEFT = 75
SCAN_RIGHT = 77
SCAN_DOWN = 80
SCAN_RELEASED = 128  # added to the make code once the key is let go

# Key texts of poll_key.
KEY_BACKSPACE = b"\x08"
KEY_TAB = b"\x09"
KEY_ENTER = b"\r"
KEY_ESC = b"\x1b"
KEY_SPACE = b" "
KEY_UP = bytes([0, SCAN_UP])
KEY_LEFT = bytes([0, SCAN_LEFT])
KEY_RIGHT = bytes([0, SCAN_RIGHT])
KEY_DOWN = bytes([0, SCAN_DOWN])


class Error(Exception):
    """A failure the library reported, with its reason."""


def _library():
    here = os.path.dirname(os.path.abspath(__file__))
    tried = []
    candidates = []
    if os.environ.get("RPGPC_LIBRARY"):
        candidates.append(os.environ["RPGPC_LIBRARY"])
    try:
        from . import _installed  # written by the install: where the library went
        candidates.append(os.path.normpath(os.path.join(here, _installed.LIBDIR, "librpgpc.so.1")))
    except ImportError:
        pass
    candidates.append("librpgpc.so.1")
    for name in candidates:
        try:
            return ctypes.CDLL(name)
        except OSError as e:
            tried.append(str(e))
    raise ImportError("rpgpc: the library librpgpc.so.1 is not found: " + "; ".join(tried))


_lib = _library()

_u8 = ctypes.c_uint8
_u8p = ctypes.POINTER(ctypes.c_uint8)


def _declare(name, restype, *argtypes):
    f = getattr(_lib, "rpgpc_" + name)
    f.restype = restype
    f.argtypes = list(argtypes)
    return f


_attach = _declare("attach", ctypes.c_int)
_attached = _declare("attached", ctypes.c_int)
_screen = _declare("screen", ctypes.c_void_p)
_drawn = _declare("drawn", None)
_dac_write_index = _declare("dac_write_index", None, _u8)
_dac_write = _declare("dac_write", None, _u8)
_dac_read_index = _declare("dac_read_index", None, _u8)
_dac_read = _declare("dac_read", _u8)
_dac_registers = _declare("dac_registers", None, _u8p)
_set_mode = _declare("set_mode", None)
_wait_in_retrace = _declare("wait_in_retrace", None)
_wait_retrace_start = _declare("wait_retrace_start", None)
_poll_key = _declare("poll_key", ctypes.c_int, ctypes.c_char_p)
_flush_keyboard = _declare("flush_keyboard", None)
_read_port60 = _declare("read_port60", _u8)
_time_of_day = _declare("time_of_day", ctypes.c_uint32)
_detach = _declare("detach", None)
_version = _declare("version", ctypes.c_int)
_error = _declare("error", ctypes.c_char_p)
_set_colours = _declare("set_colours", ctypes.c_int, ctypes.c_int, ctypes.c_int, _u8p)
_fade_in = _declare("fade_in", None, _u8p)
_fade_down = _declare("fade_down", ctypes.c_int, ctypes.c_int)
_wait_frames = _declare("wait_frames", None, ctypes.c_int)
_frame = _declare("frame", ctypes.c_uint32)
_draw_text = _declare("draw_text", None, ctypes.c_int, ctypes.c_int, ctypes.c_char_p, _u8)
_load_pic = _declare("load_pic", ctypes.c_int, ctypes.c_char_p, _u8p, ctypes.c_size_t)
_load_pal = _declare("load_pal", ctypes.c_int, ctypes.c_char_p, _u8p)


def _check(result):
    if result < 0:
        raise Error(error())
    return result


def _colours(rgb, count):
    """rgb as a ctypes array of count bytes (values 0..255)."""
    data = bytes(rgb)
    if len(data) != count:
        raise ValueError("%d colour values given, %d wanted" % (len(data), count))
    return (_u8 * count).from_buffer_copy(data)


def _text(s):
    return s.encode("latin-1") if isinstance(s, str) else bytes(s)


def attach():
    """Attach to the game that started this program; Error (with the reason) otherwise."""
    _check(_attach())


def attached():
    """True while attached."""
    return bool(_attached())


def screen():
    """The 64000 screen bytes, 320 a row, as a writable memoryview; call drawn() after writing.

    Take it after attach() (before, it is a private stand-in) and drop it at detach().
    """
    return memoryview((_u8 * SCREEN_BYTES).from_address(_screen())).cast("B")


def drawn():
    """After writing screen bytes: the game's next retrace wait then waits."""
    _drawn()


def dac_write_index(i):
    """Port 0x3C8: the register the next writes go to."""
    _dac_write_index(i)


def dac_write(v):
    """Port 0x3C9 out: red, green, blue in turn, 6-bit; then the next register."""
    _dac_write(v)


def dac_read_index(i):
    """Port 0x3C7: the register the next reads come from."""
    _dac_read_index(i)


def dac_read():
    """Port 0x3C9 in: red, green, blue in turn; then the next register."""
    return _dac_read()


def dac_registers():
    """All 256 registers' red, green and blue: 768 6-bit values as bytes."""
    rgb = (_u8 * 768)()
    _dac_registers(rgb)
    return bytes(rgb)


def set_mode():
    """Mode 13h through the video BIOS: screen cleared, default colours (a grey ramp)."""
    _set_mode()


def wait_in_retrace():
    """The game's retrace wait: at once after another with nothing drawn since."""
    _wait_in_retrace()


def wait_retrace_start():
    """The game's wait for the start of a retrace: always a new frame."""
    _wait_retrace_start()


def poll_key():
    """The key poll: b"" (none), or the key text: one character, or 0 and a scan code."""
    key = ctypes.create_string_buffer(2)
    n = _poll_key(key)
    return key.raw[:n]


def flush_keyboard():
    """Empties the keyboard buffer."""
    _flush_keyboard()


def read_port60():
    """The keyboard port 0x60: the make code of the key held, or its release code."""
    return _read_port60()


def time_of_day():
    """Hundredths of a second since midnight, the game's clock."""
    return _time_of_day()


def detach():
    """Ends the connection (also done at exit); what was drawn and set stays."""
    _detach()


def version():
    """The library's version as (major, minor, patch)."""
    v = _version()
    return (v // 10000, v // 100 % 100, v % 100)


def error():
    """Why the last failing call failed ("" before any)."""
    return _error().decode("latin-1")


def set_colours(first, rgb):
    """Registers first, first + 1, ... from rgb, three 6-bit values a register."""
    data = bytes(rgb)
    if len(data) % 3:
        raise ValueError("%d colour values: not whole registers" % len(data))
    count = len(data) // 3
    _check(_set_colours(first, count, _colours(data, len(data)) if data else None))


def fade_in(rgb):
    """The game's fade-in to rgb (768 values): black at once, then 64 frames up."""
    _fade_in(_colours(rgb, 768))


def fade_down(n=100):
    """The game's fade-down: n + 1 passes of 1 down, a frame each when n > 2 (100: to black)."""
    _check(_fade_down(n))


def wait_frames(n):
    """Lets n frames pass."""
    _wait_frames(n)


def frame():
    """The game's frame number, as its trace counts frames."""
    return _frame()


def draw_text(x, y, text, colour):
    """Text (str of codes 0..255, or bytes) in the PC's 8 x 8 font, top left at (x, y), clipped.

    The glyphs are the game's, handed over at the attach: alone nothing is
    drawn, and error() says why."""
    data = _text(text)
    if b"\0" in data:
        raise ValueError("text holds a NUL")
    _draw_text(x, y, data, colour)


def load_pic(name, size=65535):
    """The data part of the game's image file name ("battles\\\\grass1.pic") as bytes."""
    block = (_u8 * max(size, 1))()
    n = _check(_load_pic(_text(name), block, size))
    return bytes(block[:n])


def load_pal(base_name):
    """The game's palette base_name + ".pal" ("palettes\\\\rpg") as 768 6-bit values."""
    rgb = (_u8 * 768)()
    _check(_load_pal(_text(base_name), rgb))
    return bytes(rgb)
