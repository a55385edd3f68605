#!/usr/bin/env python3
"""Checks the resources built into FerncoveDiskSpaceAnalyzer.exe.

Usage: resources_check.py EXE [--version X.Y.Z]

Reads the PE file itself (Python standard library only): the headers, then the
resource directory found through data directory entry 2, and verifies
  - the machine is x86-64 and the subsystem is the Windows GUI;
  - RT_MANIFEST id 1: runs asInvoker, is DPI aware (permonitorv2,system and the
    older dpiAware true) and depends on Common Controls 6.0.0.0;
  - the first RT_GROUP_ICON lists exactly 16, 24, 32, 48, 64 and 256 pixels, and
    every RT_ICON it refers to is there and decodes (PNG or 32-bit-style DIB);
  - RT_VERSION: the fixed file and product versions and the U.S. English /
    UTF-16 ("040904b0") strings, and the translation 0x0409, 1200.
The expected version is the project's (from the top CMakeLists.txt) unless given.
Prints a short summary and exits 0 when all holds; prints each problem and exits 1.
"""

from __future__ import annotations

import argparse
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24
TYPE_NAMES = {RT_ICON: "RT_ICON", RT_GROUP_ICON: "RT_GROUP_ICON", RT_VERSION: "RT_VERSION", RT_MANIFEST: "RT_MANIFEST"}

IMAGE_FILE_MACHINE_AMD64 = 0x8664
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2

ICON_SIZES = [16, 24, 32, 48, 64, 256]


def expected_strings(version: str) -> dict[str, str]:
    return {
        "CompanyName": "Ferncove",
        "FileDescription": "Ferncove Disk Space Analyzer",
        "FileVersion": version,
        "InternalName": "FerncoveDiskSpaceAnalyzer",
        "OriginalFilename": "FerncoveDiskSpaceAnalyzer.exe",
        "ProductName": "Ferncove Disk Space Analyzer",
        "ProductVersion": version,
        "Comments": "Free, read-only disk space analyzer",
    }


class BadFile(Exception):
    pass


# ---------------------------------------------------------------------------
# PE headers and the resource tree.

class PE:
    def __init__(self, data: bytes) -> None:
        self.data = data
        if len(data) < 0x40 or data[:2] != b"MZ":
            raise BadFile("not a PE file: no MZ header")
        (pe_off,) = struct.unpack_from("<I", data, 0x3C)
        if pe_off + 24 > len(data) or data[pe_off:pe_off + 4] != b"PE\0\0":
            raise BadFile("not a PE file: no PE signature")
        coff = pe_off + 4
        self.machine, self.nsections, _, _, _, opt_size, _ = struct.unpack_from("<HHIIIHH", data, coff)
        opt = coff + 20
        if opt + opt_size > len(data) or opt_size < 72:
            raise BadFile("truncated optional header")
        (self.magic,) = struct.unpack_from("<H", data, opt)
        if self.magic == 0x20B:      # PE32+
            dd_count_off, dd_off = 108, 112
        elif self.magic == 0x10B:    # PE32
            dd_count_off, dd_off = 92, 96
        else:
            raise BadFile(f"unknown optional header magic 0x{self.magic:x}")
        (self.subsystem,) = struct.unpack_from("<H", data, opt + 68)
        (dd_count,) = struct.unpack_from("<I", data, opt + dd_count_off)
        self.rsrc_rva = self.rsrc_size = 0
        if dd_count > 2 and dd_off + 3 * 8 <= opt_size:
            self.rsrc_rva, self.rsrc_size = struct.unpack_from("<II", data, opt + dd_off + 2 * 8)
        self.sections = []
        sec = opt + opt_size
        for i in range(self.nsections):
            off = sec + 40 * i
            if off + 40 > len(data):
                raise BadFile("truncated section table")
            name = data[off:off + 8].rstrip(b"\0").decode("ascii", "replace")
            vsize, va, raw_size, raw_ptr = struct.unpack_from("<IIII", data, off + 8)
            self.sections.append((name, va, max(vsize, raw_size), raw_ptr, raw_size))

    def offset(self, rva: int, size: int = 1) -> int:
        """The file offset of an RVA whose `size` bytes lie within one section's raw data."""
        for _name, va, vsize, raw_ptr, raw_size in self.sections:
            if va <= rva and rva + size <= va + vsize:
                delta = rva - va
                if delta + size > raw_size or raw_ptr + delta + size > len(self.data):
                    raise BadFile(f"RVA 0x{rva:x}+{size} lies outside the section's data in the file")
                return raw_ptr + delta
        raise BadFile(f"RVA 0x{rva:x} is in no section")

    def resources(self) -> dict[int | str, dict[int | str, list[tuple[int | str, bytes]]]]:
        """type -> name -> [(language, bytes)], in directory order."""
        if not self.rsrc_rva or not self.rsrc_size:
            return {}
        base = self.offset(self.rsrc_rva, 16)
        data = self.data
        seen: set[int] = set()

        def name_of(entry_name: int) -> int | str:
            if entry_name & 0x80000000:
                off = base + (entry_name & 0x7FFFFFFF)
                (length,) = struct.unpack_from("<H", data, off)
                return data[off + 2:off + 2 + 2 * length].decode("utf-16-le")
            return entry_name

        def directory(rel: int) -> list[tuple[int | str, int, bool]]:
            if rel in seen:
                raise BadFile("resource directory loops")
            seen.add(rel)
            off = base + rel
            if off + 16 > len(data):
                raise BadFile("truncated resource directory")
            named, ids = struct.unpack_from("<HH", data, off + 12)
            out = []
            for i in range(named + ids):
                eoff = off + 16 + 8 * i
                if eoff + 8 > len(data):
                    raise BadFile("truncated resource directory entry")
                entry_name, target = struct.unpack_from("<II", data, eoff)
                out.append((name_of(entry_name), target & 0x7FFFFFFF, bool(target & 0x80000000)))
            return out

        def leaf(rel: int) -> bytes:
            off = base + rel
            if off + 16 > len(data):
                raise BadFile("truncated resource data entry")
            rva, size, _codepage, _ = struct.unpack_from("<IIII", data, off)
            start = self.offset(rva, max(size, 1))
            return data[start:start + size]

        tree: dict = {}
        for rtype, rel, is_dir in directory(0):
            if not is_dir:
                raise BadFile("resource type entry is not a directory")
            names = tree.setdefault(rtype, {})
            for rname, rel2, is_dir2 in directory(rel):
                langs = names.setdefault(rname, [])
                if not is_dir2:  # unusual but legal: data directly under the name
                    langs.append((0, leaf(rel2)))
                    continue
                for lang, rel3, is_dir3 in directory(rel2):
                    if is_dir3:
                        raise BadFile("resource language entry is a directory")
                    langs.append((lang, leaf(rel3)))
        return tree


# ---------------------------------------------------------------------------
# Checks. Each returns a list of problems and adds lines to the summary.

def local(tag: str) -> str:
    return tag.rsplit("}", 1)[-1]


def check_manifest(res, summary: list[str]) -> list[str]:
    entries = res.get(RT_MANIFEST, {})
    if not entries:
        return ["no RT_MANIFEST (24) resource"]
    if 1 not in entries:
        return [f"RT_MANIFEST has no id 1 (CREATEPROCESS_MANIFEST_RESOURCE_ID); ids: {list(entries)}"]
    raw = entries[1][0][1]
    try:
        text = raw.decode("utf-8-sig")
        root = ET.fromstring(text)
    except (UnicodeDecodeError, ET.ParseError) as exc:
        return [f"RT_MANIFEST 1 is not well-formed UTF-8 XML: {exc}"]
    problems = []
    levels = [(e.get("level"), e.get("uiAccess")) for e in root.iter() if local(e.tag) == "requestedExecutionLevel"]
    if levels != [("asInvoker", "false")]:
        problems.append(f"manifest: requestedExecutionLevel should be asInvoker, uiAccess false; found {levels}")
    awareness = [(e.text or "").strip() for e in root.iter()
                 if e.tag == "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness"]
    if awareness != ["permonitorv2,system"]:
        problems.append(f"manifest: dpiAwareness (2016 namespace) should be permonitorv2,system; found {awareness}")
    aware = [(e.text or "").strip() for e in root.iter()
             if e.tag == "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware"]
    if aware != ["true"]:
        problems.append(f"manifest: dpiAware (2005 namespace) should be true; found {aware}")
    controls = [e.attrib for e in root.iter()
                if local(e.tag) == "assemblyIdentity" and e.get("name") == "Microsoft.Windows.Common-Controls"]
    want = {"type": "win32", "version": "6.0.0.0", "processorArchitecture": "*",
            "publicKeyToken": "6595b64144ccf1df", "language": "*"}
    if len(controls) != 1 or any(controls[0].get(k, "").lower() != v.lower() for k, v in want.items()):
        problems.append(f"manifest: needs one dependency on Microsoft.Windows.Common-Controls {want}; found {controls}")
    if not problems:
        summary.append("manifest: asInvoker, dpiAwareness permonitorv2,system, dpiAware true, "
                       "Common-Controls 6.0.0.0")
    return problems


def decode_png(data: bytes) -> tuple[int, int]:
    """Decodes a PNG enough to trust it: chunk CRCs, IHDR, and the inflated image data's length."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("no PNG signature")
    pos, idat, ihdr = 8, bytearray(), None
    while True:
        if pos + 12 > len(data):
            raise ValueError("truncated chunk")
        (length,) = struct.unpack_from(">I", data, pos)
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if len(body) != length:
            raise ValueError("truncated chunk")
        (crc,) = struct.unpack_from(">I", data, pos + 8 + length)
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise ValueError(f"bad CRC in {kind!r}")
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    if ihdr is None:
        raise ValueError("no IHDR")
    width, height, depth, color, _comp, _filt, interlace = ihdr
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(color)
    if channels is None:
        raise ValueError(f"bad colour type {color}")
    if interlace:
        raise ValueError("interlaced PNG (Windows' icon loader wants none)")
    raw = zlib.decompress(bytes(idat))
    want = height * (1 + (width * channels * depth + 7) // 8)
    if len(raw) != want:
        raise ValueError(f"image data inflates to {len(raw)} bytes, not {want}")
    return width, height


def decode_dib(data: bytes) -> tuple[int, int]:
    """Checks an icon DIB: BITMAPINFOHEADER, doubled height, and room for the colour and mask bits."""
    if len(data) < 40:
        raise ValueError("shorter than a BITMAPINFOHEADER")
    hsize, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", data, 0)
    if hsize not in (40, 108, 124):
        raise ValueError(f"header size {hsize}, not a BITMAPINFOHEADER")
    if planes != 1 or bits not in (1, 4, 8, 24, 32) or compression != 0:
        raise ValueError(f"planes {planes}, {bits} bits, compression {compression}")
    if height != 2 * width:
        raise ValueError(f"height {height} is not twice the width {width} (colour bits + mask)")
    (colors_used,) = struct.unpack_from("<I", data, 32)
    palette = 4 * (colors_used or (1 << bits if bits <= 8 else 0))
    xor = ((width * bits + 31) // 32) * 4 * width
    mask = ((width + 31) // 32) * 4 * width
    need = hsize + palette + xor + mask
    if len(data) < need:
        raise ValueError(f"{len(data)} bytes, needs {need}")
    return width, width


def check_icons(res, summary: list[str]) -> list[str]:
    groups = res.get(RT_GROUP_ICON, {})
    if not groups:
        return ["no RT_GROUP_ICON (14) resource"]
    icons = res.get(RT_ICON, {})
    gname, glangs = next(iter(groups.items()))  # the one Explorer shows
    g = glangs[0][1]
    if len(g) < 6:
        return [f"RT_GROUP_ICON {gname} is truncated"]
    reserved, gtype, count = struct.unpack_from("<HHH", g, 0)
    if reserved != 0 or gtype != 1 or len(g) < 6 + 14 * count:
        return [f"RT_GROUP_ICON {gname}: bad header (reserved {reserved}, type {gtype}, count {count}, {len(g)} bytes)"]
    problems = []
    sizes = []
    kinds = []
    for i in range(count):
        w, h, _colors, _res, _planes, bits, nbytes, nid = struct.unpack_from("<BBBBHHIH", g, 6 + 14 * i)
        size_w, size_h = w or 256, h or 256
        sizes.append(size_w)
        if size_w != size_h:
            problems.append(f"icon entry {i}: not square ({size_w}x{size_h})")
        if nid not in icons:
            problems.append(f"icon entry {i} ({size_w}px) refers to RT_ICON {nid}, which is missing")
            continue
        data = icons[nid][0][1]
        if len(data) != nbytes:
            problems.append(f"RT_ICON {nid}: {len(data)} bytes, the group says {nbytes}")
        try:
            if data[:8] == b"\x89PNG\r\n\x1a\n":
                dw, dh = decode_png(data)
                kinds.append(f"{size_w} PNG")
            else:
                dw, dh = decode_dib(data)
                kinds.append(f"{size_w} DIB/{bits}bpp")
        except (ValueError, struct.error, zlib.error) as exc:
            problems.append(f"RT_ICON {nid} ({size_w}px) does not decode: {exc}")
            continue
        if (dw, dh) != (size_w, size_h):
            problems.append(f"RT_ICON {nid}: image is {dw}x{dh}, the group says {size_w}x{size_h}")
    if sorted(sizes) != ICON_SIZES:
        problems.append(f"RT_GROUP_ICON {gname} lists sizes {sorted(sizes)}, wanted exactly {ICON_SIZES}")
    if not problems:
        summary.append(f"icon group {gname}: " + ", ".join(kinds))
    return problems


def parse_version_block(data: bytes, off: int, end: int):
    """One VS_VERSIONINFO-style node: (key, type, value bytes, children, next offset)."""
    if off + 6 > end:
        raise ValueError("truncated version block")
    length, value_len, vtype = struct.unpack_from("<HHH", data, off)
    if length < 6 or off + length > end:
        raise ValueError(f"bad version block length {length} at {off}")
    block_end = off + length
    pos = off + 6
    key_end = pos
    while key_end + 1 < block_end and data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos:key_end].decode("utf-16-le")
    pos = (key_end + 2 + 3) & ~3
    value_bytes = value_len * 2 if vtype == 1 else value_len
    value = data[pos:min(pos + value_bytes, block_end)]
    pos = (pos + value_bytes + 3) & ~3
    children = []
    while pos < block_end:
        child = parse_version_block(data, pos, block_end)
        children.append(child[:4])
        pos = (child[4] + 3) & ~3
    return key, vtype, value, children, block_end


def check_version(res, version: str, summary: list[str]) -> list[str]:
    entries = res.get(RT_VERSION, {})
    if not entries:
        return ["no RT_VERSION (16) resource"]
    vname, vlangs = next(iter(entries.items()))
    data = vlangs[0][1]
    try:
        key, _vtype, fixed, children, _ = parse_version_block(data, 0, len(data))
    except (ValueError, struct.error, UnicodeDecodeError) as exc:
        return [f"RT_VERSION {vname} does not parse: {exc}"]
    problems = []
    if key != "VS_VERSION_INFO":
        problems.append(f"RT_VERSION root key is {key!r}, not VS_VERSION_INFO")
    if len(fixed) < 52 or struct.unpack_from("<I", fixed, 0)[0] != 0xFEEF04BD:
        return problems + ["RT_VERSION has no VS_FIXEDFILEINFO"]
    file_ms, file_ls, prod_ms, prod_ls = struct.unpack_from("<IIII", fixed, 8)

    def quad(ms: int, ls: int) -> str:
        return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"

    parts = (version.split(".") + ["0", "0", "0"])[:4]
    want_quad = ".".join(str(int(p)) for p in parts)
    if quad(file_ms, file_ls) != want_quad:
        problems.append(f"fixed file version is {quad(file_ms, file_ls)}, wanted {want_quad}")
    if quad(prod_ms, prod_ls) != want_quad:
        problems.append(f"fixed product version is {quad(prod_ms, prod_ls)}, wanted {want_quad}")

    tables = {}
    translations = []
    for ckey, _t, _v, cchildren in children:
        if ckey == "StringFileInfo":
            for tkey, _tt, _tv, strings in cchildren:
                tables[tkey.lower()] = {
                    skey: svalue.decode("utf-16-le", "replace").split("\0", 1)[0]
                    for skey, _st, svalue, _sc in strings
                }
        elif ckey == "VarFileInfo":
            for vkey, _vt, vvalue, _vc in cchildren:
                if vkey == "Translation":
                    translations += [struct.unpack_from("<HH", vvalue, i) for i in range(0, len(vvalue) - 3, 4)]
    table = tables.get("040904b0")
    if table is None:
        problems.append(f"no StringFileInfo table 040904b0; tables: {sorted(tables)}")
    else:
        for name, want in expected_strings(version).items():
            got = table.get(name)
            if got != want:
                problems.append(f"version string {name} is {got!r}, wanted {want!r}")
        if not table.get("LegalCopyright"):
            problems.append("version string LegalCopyright is missing or empty")
    if (0x0409, 1200) not in translations:
        problems.append(f"VarFileInfo Translation lacks 0x0409, 1200; found {translations}")
    if not problems:
        summary.append(f"version: {want_quad}, strings 040904b0 ({len(table)}), translation 0x0409/1200")
    return problems


def project_version() -> str:
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")
    try:
        with open(top, encoding="utf-8") as f:
            m = re.search(r"project\s*\([^)]*\bVERSION\s+([0-9]+(?:\.[0-9]+){0,3})", f.read(), re.I)
        if m:
            return m.group(1)
    except OSError:
        pass
    return "1.1.0"


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description="Checks the Windows resources of FerncoveDiskSpaceAnalyzer.exe.")
    parser.add_argument("exe")
    parser.add_argument("--version", default=None, help="expected version (default: the project's)")
    args = parser.parse_args(argv)
    version = args.version or project_version()

    try:
        with open(args.exe, "rb") as f:
            data = f.read()
        pe = PE(data)
        res = pe.resources()
    except (OSError, BadFile, struct.error, UnicodeDecodeError) as exc:
        print(f"FAIL {args.exe}: {exc}")
        return 1

    summary: list[str] = []
    problems: list[str] = []
    if pe.machine != IMAGE_FILE_MACHINE_AMD64:
        problems.append(f"machine is 0x{pe.machine:04x}, wanted 0x8664 (x86-64)")
    if pe.subsystem != IMAGE_SUBSYSTEM_WINDOWS_GUI:
        problems.append(f"subsystem is {pe.subsystem}, wanted 2 (Windows GUI)")
    if not problems:
        summary.append("PE32+ x86-64, Windows GUI subsystem" if pe.magic == 0x20B else "x86-64, Windows GUI subsystem")
    if not res:
        problems.append("no resource directory (data directory entry 2 is empty)")
    else:
        problems += check_manifest(res, summary)
        problems += check_icons(res, summary)
        problems += check_version(res, version, summary)

    if problems:
        print(f"FAIL {args.exe}: {len(problems)} problem(s)")
        for p in problems:
            print(f"  - {p}")
        return 1
    types = ", ".join(f"{TYPE_NAMES.get(t, t)} x{len(n)}" for t, n in res.items())
    print(f"OK {args.exe}")
    for line in summary:
        print(f"  {line}")
    print(f"  resources: {types}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
