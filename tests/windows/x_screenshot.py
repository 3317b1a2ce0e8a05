#!/usr/bin/env python3
"""Saves the X display's whole screen (or the window given by id) as a PNG,
with nothing but Xlib and Python: the Windows programs under Wine draw into
real X windows, so this is what a user would see.

usage: x_screenshot.py OUTPUT.png [WINDOW_ID]   (DISPLAY names the display)"""

import ctypes
import ctypes.util
import struct
import sys
import zlib

xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XGetImage.restype = ctypes.c_void_p
xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                           ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("rest", ctypes.c_char * 256)]


class Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def png(width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


display = xlib.XOpenDisplay(None)
if not display:
    sys.exit("x_screenshot: cannot open the display")
window = int(sys.argv[2], 0) if len(sys.argv) > 2 else xlib.XDefaultRootWindow(display)
attributes = WindowAttributes()
xlib.XGetWindowAttributes(display, window, ctypes.byref(attributes))
width, height = attributes.width, attributes.height
image_pointer = xlib.XGetImage(display, window, 0, 0, width, height, 0xFFFFFFFF, 2)  # ZPixmap
if not image_pointer:
    sys.exit("x_screenshot: the window cannot be read")
image = Image.from_address(image_pointer)
if image.bits_per_pixel != 32:
    sys.exit(f"x_screenshot: {image.bits_per_pixel} bits per pixel is not read here")
data = ctypes.string_at(image.data, image.bytes_per_line * height)
rows = []
for y in range(height):
    line = data[y * image.bytes_per_line: y * image.bytes_per_line + width * 4]
    # Little-endian 24-bit TrueColor: B, G, R, unused.
    row = bytearray(width * 3)
    row[0::3], row[1::3], row[2::3] = line[2::4], line[1::4], line[0::4]
    rows.append(bytes(row))
with open(sys.argv[1], "wb") as out:
    out.write(png(width, height, rows))
