#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The X side of the Wine and weston prototypes, through libX11 and libXtst alone (ctypes): lists
# the titled windows, reads a window's pixels, clicks, types keys, asks a window to close.
#   xwin.py windows                  id, place of the client area, size and title of each mapped
#                                    titled window, one a line, in stacking order (bottom first)
#   xwin.py read ID FILE.png         the window's pixels as a PNG; prints WxH and their digest
#   xwin.py settle ID FILE.png [S]   reads until two reads 200 ms apart agree (S seconds at most)
#   xwin.py click X Y [FX FY]        moves the pointer to root X,Y and clicks button 1 (XTest); from
#                                    FX,FY first, if given: weston's x11 backend takes the pointer's
#                                    place only as it enters its window, and follows motion by deltas
#   xwin.py keys KEYSYM N            presses and releases KEYSYM N times (XTest)
#   xwin.py close ID                 sends WM_DELETE_WINDOW, as a window manager does
#   xwin.py focus                    the window that has the input focus
#   xwin.py setfocus ID              gives the window the input focus (XSetInputFocus)
#   xwin.py raise ID                 raises the top-level window that holds it (a window manager may
#                                    refuse; weston's does, a click raises there)
#   xwin.py visible ID               a root point inside the window that no top-level window above
#                                    it covers (frames included), or nothing
#   xwin.py wmstate ID               marks the window as a window manager marks one it has taken on
#                                    (WM_STATE NormalState)
import ctypes
import ctypes.util
import hashlib
import struct
import sys
import time
import zlib

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                           ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(Window)]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XInternAtom.restype = Atom
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(Window), ctypes.POINTER(ctypes.c_int)]
x11.XSetInputFocus.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_ulong]
x11.XRaiseWindow.argtypes = [ctypes.c_void_p, Window]
x11.XChangeProperty.argtypes = [ctypes.c_void_p, Window, Atom, Atom, ctypes.c_int, ctypes.c_int,
                               ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

# A window that goes while it is looked at is no reason to stop.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore = ERROR_HANDLER(lambda d, e: 0)
x11.XSetErrorHandler(_ignore)

dpy = x11.XOpenDisplay(None)
if not dpy:
    sys.exit("xwin.py: cannot open the display")
root = x11.XDefaultRootWindow(dpy)


def children(w):
    r, p = Window(), Window()
    kids = ctypes.POINTER(Window)()
    n = ctypes.c_uint()
    if not x11.XQueryTree(dpy, w, ctypes.byref(r), ctypes.byref(p), ctypes.byref(kids), ctypes.byref(n)):
        return []
    out = [kids[i] for i in range(n.value)]
    if kids:
        x11.XFree(kids)
    return out


def title(w):
    name = ctypes.c_char_p()
    if x11.XFetchName(dpy, w, ctypes.byref(name)) and name.value is not None:
        text = name.value.decode("utf-8", "replace")
        return text
    return None


def attributes(w):
    a = XWindowAttributes()
    if not x11.XGetWindowAttributes(dpy, w, ctypes.byref(a)):
        return None
    return a


def origin(w):
    x, y = ctypes.c_int(), ctypes.c_int()
    child = Window()
    x11.XTranslateCoordinates(dpy, w, root, 0, 0, ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
    return x.value, y.value


def titled(w, depth=0):
    """The titled windows at or below w (a window manager's frame holds the client one level down)."""
    t = title(w)
    if t is not None:
        return [(w, t)]
    if depth >= 2:
        return []
    out = []
    for c in children(w):
        out += titled(c, depth + 1)
    return out


def top_of(w):
    """The child of the root that holds w."""
    while True:
        r, p = Window(), Window()
        kids = ctypes.POINTER(Window)()
        n = ctypes.c_uint()
        if not x11.XQueryTree(dpy, w, ctypes.byref(r), ctypes.byref(p), ctypes.byref(kids), ctypes.byref(n)):
            return w
        if kids:
            x11.XFree(kids)
        if p.value == root or p.value == 0:
            return w
        w = p.value


def visible(w):
    a = attributes(w)
    x, y = origin(w)
    top = top_of(w)
    tops = children(root)
    above = []
    if top in tops:
        for t in tops[tops.index(top) + 1:]:
            ta = attributes(t)
            if ta is None or ta.map_state != 2 or ta.width <= 1 or ta.height <= 1:
                continue
            tx, ty = origin(t)
            above.append((tx - ta.border_width, ty - ta.border_width, ta.width + 2 * ta.border_width,
                          ta.height + 2 * ta.border_width))
    step = 8
    for py in range(y + 5, y + a.height - 5, step):
        for px in range(x + 5, x + a.width - 5, step):
            if not any(ax <= px < ax + aw and ay <= py < ay + ah for ax, ay, aw, ah in above):
                return px, py
    return None


def windows():
    out = []
    for top in children(root):
        a = attributes(top)
        if a is None or a.map_state != 2:  # IsViewable
            continue
        for w, t in titled(top):
            wa = attributes(w)
            if wa is None or wa.map_state != 2:
                continue
            x, y = origin(w)
            out.append((w, x, y, wa.width, wa.height, t))
    return out


def read(w):
    a = attributes(w)
    if a is None:
        return None
    img = x11.XGetImage(dpy, w, 0, 0, a.width, a.height, 0xFFFFFFFF, 2)  # ZPixmap
    if not img:
        return None
    im = img.contents
    if im.bits_per_pixel != 32:
        sys.exit("xwin.py: only 32 bits a pixel are read")
    raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
    rows = []
    for y in range(im.height):
        line = raw[y * im.bytes_per_line:y * im.bytes_per_line + im.width * 4]
        rgb = bytearray(im.width * 3)
        # LSBFirst: B, G, R, pad.
        rgb[0::3] = line[2::4]
        rgb[1::3] = line[1::4]
        rgb[2::3] = line[0::4]
        rows.append(bytes(rgb))
    width, height = im.width, im.height
    x11.XFree(im.data)
    x11.XFree(img)
    return width, height, rows


def png(path, width, height, rows):
    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    body = b"".join(b"\0" + r for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(body, 6)) + chunk(b"IEND", b""))


def digest(rows):
    return hashlib.sha256(b"".join(rows)).hexdigest()[:16]


def main(argv):
    cmd = argv[1] if len(argv) > 1 else ""
    if cmd == "windows":
        for w, x, y, width, height, t in windows():
            print(f"0x{w:x} {x} {y} {width} {height} {t}")
    elif cmd in ("read", "settle"):
        w = int(argv[2], 0)
        end = time.monotonic() + (float(argv[4]) if len(argv) > 4 else 5.0)
        got = read(w)
        if cmd == "settle":
            while time.monotonic() < end:
                time.sleep(0.2)
                again = read(w)
                if again == got:
                    break
                got = again
        if got is None:
            sys.exit(f"xwin.py: cannot read window {argv[2]}")
        png(argv[3], *got)
        print(f"{got[0]}x{got[1]} {digest(got[2])}")
    elif cmd == "click":
        if len(argv) > 5:
            xtst.XTestFakeMotionEvent(dpy, -1, int(argv[4]), int(argv[5]), 0)
            x11.XSync(dpy, 0)
            time.sleep(0.05)
        xtst.XTestFakeMotionEvent(dpy, -1, int(argv[2]), int(argv[3]), 0)
        x11.XSync(dpy, 0)
        time.sleep(0.05)
        xtst.XTestFakeButtonEvent(dpy, 1, 1, 0)
        xtst.XTestFakeButtonEvent(dpy, 1, 0, 0)
        x11.XSync(dpy, 0)
    elif cmd == "keys":
        code = x11.XKeysymToKeycode(dpy, x11.XStringToKeysym(argv[2].encode()))
        for _ in range(int(argv[3])):
            xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
            xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
            x11.XSync(dpy, 0)
    elif cmd == "close":
        w = int(argv[2], 0)
        e = XEvent()
        e.xclient.type = 33  # ClientMessage
        e.xclient.window = w
        e.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        e.xclient.format = 32
        e.xclient.l[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        e.xclient.l[1] = 0  # CurrentTime
        x11.XSendEvent(dpy, w, 0, 0, ctypes.byref(e))
        x11.XSync(dpy, 0)
    elif cmd == "wmstate":
        w = int(argv[2], 0)
        state = (ctypes.c_long * 2)(1, 0)  # NormalState, no icon window
        atom = x11.XInternAtom(dpy, b"WM_STATE", 0)
        x11.XChangeProperty(dpy, w, atom, atom, 32, 0, state, 2)  # PropModeReplace
        x11.XSync(dpy, 0)
    elif cmd == "setfocus":
        x11.XSetInputFocus(dpy, int(argv[2], 0), 1, 0)  # RevertToPointerRoot, CurrentTime
        x11.XSync(dpy, 0)
    elif cmd == "raise":
        x11.XRaiseWindow(dpy, top_of(int(argv[2], 0)))
        x11.XSync(dpy, 0)
    elif cmd == "visible":
        point = visible(int(argv[2], 0))
        if point is None:
            sys.exit(1)
        print(f"{point[0]} {point[1]}")
    elif cmd == "focus":
        w, revert = Window(), ctypes.c_int()
        x11.XGetInputFocus(dpy, ctypes.byref(w), ctypes.byref(revert))
        print(f"0x{w.value:x}")
    else:
        sys.exit(__doc__ if __doc__ else "usage: xwin.py windows|read|settle|click|keys|close|focus ...")


main(sys.argv)
