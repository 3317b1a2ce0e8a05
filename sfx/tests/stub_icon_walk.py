#!/usr/bin/env python3
"""Walks the shipped stub exactly as the packer's icon step does and checks
that it finds the 744-byte image of icon 1, holding the stub's own icon.
Also checks that the stub is a 32-bit program that needs no DLL beyond
those every Windows has.

Usage: stub_icon_walk.py ZipSFX.bin sfx.ico
"""

import struct
import sys
from pathlib import Path

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "shell32.dll",
               "ole32.dll", "advapi32.dll", "msvcrt.dll"}


def u16(data, at):
    return struct.unpack_from("<H", data, at)[0]


def u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


def find_icon_image(data):
    """The packer's steps, fixed offsets and all; returns the image's file position."""
    assert data[:2] == b"MZ", "no MZ"
    p = u32(data, 0x3C)
    assert data[p:p + 4] == b"PE\0\0", "no PE signature"
    sections = u16(data, p + 6)
    rsrc = None
    for i in range(sections):
        header = p + 248 + 40 * i
        if data[header:header + 8].rstrip(b"\0") == b".rsrc":
            rsrc = header
            break
    assert rsrc is not None, "no .rsrc section"
    va, raw_size, raw_pointer = u32(data, rsrc + 12), u32(data, rsrc + 16), u32(data, rsrc + 20)
    directory_rva = u32(data, p + 136)
    assert directory_rva != 0 and va <= directory_rva < va + raw_size, "resource directory outside .rsrc"
    root = directory_rva - va + raw_pointer

    def walk(directory, level):
        named, ids = u16(data, directory + 12), u16(data, directory + 14)
        for i in range(named + ids):
            entry = directory + 16 + 8 * i
            name, target = u32(data, entry), u32(data, entry + 4)
            if name & 0x80000000:
                continue
            if level == 0 and name != 3 or level == 1 and name != 1:
                continue
            if target & 0x80000000:
                found = walk(root + (target & 0x7FFFFFFF), level + 1)
                if found is not None:
                    return found
            elif u32(data, root + target + 4) == 744:
                return u32(data, root + target)
        return None

    image_rva = walk(root, 0)
    assert image_rva is not None, "no 744-byte image of icon 1"
    return image_rva - va + raw_pointer


def imported_dlls(data):
    p = u32(data, 0x3C)
    sections = [struct.unpack_from("<IIII", data, p + 248 + 40 * i + 8) for i in range(u16(data, p + 6))]

    def offset(rva):
        for virtual_size, va, raw_size, raw_pointer in sections:
            if va <= rva < va + max(virtual_size, raw_size):
                return rva - va + raw_pointer
        raise AssertionError(f"RVA {rva:#x} is in no section")

    names = []
    descriptor = offset(u32(data, p + 128))
    while u32(data, descriptor + 12):
        name_at = offset(u32(data, descriptor + 12))
        names.append(data[name_at:data.index(b"\0", name_at)].decode().lower())
        descriptor += 20
    return names


def main():
    stub = Path(sys.argv[1]).read_bytes()
    icon = Path(sys.argv[2]).read_bytes()
    p = u32(stub, 0x3C)
    assert u16(stub, p + 4) == 0x14C and u16(stub, p + 24) == 0x10B, "the shipped stub is not a 32-bit (PE32) program"
    assert u16(stub, p + 20) == 224, "optional header is not 224 bytes: the packer's P + 248 would miss the sections"
    image = find_icon_image(stub)
    assert stub[image:image + 744] == icon[22:], "icon 1 is not the image of sfx.ico"
    dlls = imported_dlls(stub)
    assert set(dlls) <= SYSTEM_DLLS, f"the stub needs DLLs beyond the system's: {sorted(set(dlls) - SYSTEM_DLLS)}"
    print(f"stub: {len(stub)} bytes, icon 1 image at {image:#x}, imports {', '.join(dlls)}")


if __name__ == "__main__":
    main()
