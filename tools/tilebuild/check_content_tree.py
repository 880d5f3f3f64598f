#!/usr/bin/env python3
"""Checks a content-server tree (as orvanta-tilebuild --out writes it) the way
a client reads it, with a reader of its own: status.json, the archive paths
and names, every archive's 127-byte header, root and leaf directories, and
the tiles they point at, down to every block of every elevation tile, which
it decodes as a client's loader does (a zstd frame holding a LERC raster of
the level's block size), and every record of every metadata and amenity
tile (an amenity is a grill place, type 99, or a farm, type 100).

    check_content_tree.py TREE [--expect KIND:Z/X/Y ...] [--expect KIND ...] [--base-map]

--expect KIND:Z/X/Y asks for that tile, --expect KIND for at least one tile
of the kind (such as Amenity, which a tree built without an OSM extract
lacks). --base-map checks the world base map too: the Ovt tiles of zooms 0-5
are all there, each a vector tile; the open sea is water, land inland is not,
and each zoom names countries.

Prints one line per archive and "ok" at the end; exits 1 with the faults
found. Needs python3, the zstd command (directories and Ovt tiles are zstd
frames) and the zstd and LERC libraries the program itself links (elevation
blocks). Written apart from the C++ reader and writer on purpose: the two
cannot agree on a wrong layout without this one noticing.
"""

import ctypes
import ctypes.util
import json
import math
import os
import re
import subprocess
import sys

MAGIC = b"OVTiles"
HEADER_SIZE = 127
# Clients fetch an archive's header and root directory in one 256-byte range.
FIRST_RANGE = 256
# Server path per kind, the highest zoom the application asks for, and the
# lowest file version a client accepts (0: any).
KINDS = {
    "Dem": ("app/earth/xdem/v11", 11),
    "Met": ("app/earth/meta/v11", 11),
    "Amenity": ("app/earth/amenity/v11", 0),
    "Ovt": ("app/earth/ovt/v1", 0),
}
ARCHIVE_NAME = re.compile(r"^(\d+)_(\d{2,})_(\d{2,})\.ovtiles$")
LAST_TILE_ID = 0x5555555555555554
XDEM_SIZES = {512, 514, 1024, 2048, 4096, 8192}
# The point types an amenity tile may hold: grill places and farms.
AMENITY_TYPES = {99, 100}
# A block's compressed bytes and its LERC raster never need more than its
# samples plus this much (the loader's own limit).
LERC_SLACK = 4096


class Fault(Exception):
    pass


# ---- tile ids: Hilbert order within a zoom, zooms one after the other ----

def zoom_start(z):
    return (4 ** z - 1) // 3


def tile_id(z, x, y):
    if z >= 32:
        raise OverflowError("tile zoom exceeds 64-bit limit")
    if x > (1 << z) - 1 or y > (1 << z) - 1:
        raise OverflowError("tile x/y outside zoom level bounds")
    d = 0
    s = (1 << z) >> 1
    while s > 0:
        rx = 1 if x & s else 0
        ry = 1 if y & s else 0
        d += s * s * ((3 * rx) ^ ry)
        if ry == 0:
            if rx == 1:
                x = s - 1 - x
                y = s - 1 - y
            x, y = y, x
        s >>= 1
    return zoom_start(z) + d


def zxy(tid):
    if tid > LAST_TILE_ID:
        raise OverflowError("tile zoom exceeds 64-bit limit")
    z = 0
    while zoom_start(z + 1) <= tid:
        z += 1
    p = tid - zoom_start(z)
    x = y = 0
    s = 1
    while s < (1 << z):
        rx = 1 & (p // 2)
        ry = 1 & (p ^ rx)
        if ry == 0:
            if rx == 1:
                x = s - 1 - x
                y = s - 1 - y
            x, y = y, x
        x += s * rx
        y += s * ry
        p //= 4
        s *= 2
    return z, x, y


def archive_of(z, x, y):
    if z <= 5:
        return (0, 0, 0)
    return (6, x >> (z - 6), y >> (z - 6))


def global_of(archive, local):
    lz, lx, ly = zxy(local)
    az, ax, ay = archive
    z = az + lz
    if z > 5:
        return (z, lx + (ax << (z - 6)), ly + (ay << (z - 6)))
    return (lz, lx, ly)


def local_id(z, x, y):
    if z <= 5:
        return tile_id(z, x, y)
    m = (1 << (z - 6)) - 1
    return tile_id(z - 6, x & m, y & m)


# ---- archive decoding ----

def u(data, at, width):
    return int.from_bytes(data[at:at + width], "little")


def s32(data, at):
    return int.from_bytes(data[at:at + 4], "little", signed=True)


def read_header(data):
    if len(data) < 7 or data[:7] != MAGIC:
        raise Fault("magic is not OVTiles")
    if len(data) < HEADER_SIZE or data[7] != 3:
        raise Fault("version is not 3")
    names = ["root_offset", "root_length", "metadata_offset", "metadata_length",
             "leaves_offset", "leaves_length", "data_offset", "data_length",
             "addressed", "entries", "contents"]
    h = {name: u(data, 8 + 8 * i, 8) for i, name in enumerate(names)}
    h["clustered"] = data[96] == 1
    h["internal_compression"] = data[97]
    h["tile_compression"] = data[98]
    h["tile_type"] = data[99]
    h["min_zoom"] = data[100]
    h["max_zoom"] = data[101]
    h["bounds"] = [s32(data, 102), s32(data, 106), s32(data, 110), s32(data, 114)]
    h["file_version"] = 0 if data[118:122] == b"0000" else u(data, 118, 4)
    return h


def varint(data, pos):
    value = 0
    for i in range(10):
        if pos >= len(data):
            raise Fault("directory ends inside a varint")
        byte = data[pos]
        pos += 1
        if i == 9 and byte > 1:
            raise Fault("varint too long")
        value |= (byte & 0x7F) << (7 * i)
        if byte < 0x80:
            return value, pos
    raise Fault("varint too long")


def decompress(data, compression):
    if compression == 1:
        return bytes(data)
    if compression != 4:
        raise Fault("directory compression %d is neither 1 nor 4" % compression)
    run = subprocess.run(["zstd", "-d", "-q", "-c"], input=bytes(data), capture_output=True)
    if run.returncode != 0:
        raise Fault("a directory is not a zstd frame: " + run.stderr.decode(errors="replace"))
    return run.stdout


def read_directory(raw):
    """Entries (id, offset, length, run, version) of a decompressed directory."""
    n, pos = varint(raw, 0)
    if n // 4 > len(raw):
        raise Fault("directory count %d too large for %d bytes" % (n, len(raw)))
    columns = []
    for _ in range(5):
        column = []
        for _ in range(n):
            value, pos = varint(raw, pos)
            column.append(value)
        columns.append(column)
    if pos != len(raw):
        raise Fault("directory has %d bytes left over" % (len(raw) - pos))
    deltas, runs, lengths, offsets, versions = columns
    entries = []
    tid = 0
    for i in range(n):
        tid += deltas[i]
        if tid >= 1 << 64 or runs[i] >= 1 << 32 or lengths[i] >= 1 << 32:
            raise Fault("directory value out of range")
        if versions[i] > 0xFFFF:
            raise Fault("directory version %d above 0xFFFF" % versions[i])
        if i > 0 and offsets[i] == 0:
            offset = entries[-1][1] + entries[-1][2]
        else:
            offset = offsets[i] - 1
            if offset < 0:
                raise Fault("first directory offset is 0")
        entries.append((tid, offset, lengths[i], runs[i], versions[i]))
    return entries


def be16(data, at):
    return int.from_bytes(data[at:at + 2], "big", signed=True)


def zstd_frame_ok(frame):
    # Through the library the program links: a process a tile costs a
    # minute over the world base map's 1365 tiles.
    try:
        unzstd(bytes(frame))
        return True
    except Fault:
        return False


class BlockDecoder:
    """Decodes an elevation block with the libraries the program links: the
    zstd frame, then the LERC raster inside it, with the loader's limits."""
    _libraries = None

    @classmethod
    def libraries(cls):
        if cls._libraries is None:
            found = []
            for name, soname in (("zstd", "libzstd.so.1"), ("Lerc", "libLerc.so.4")):
                try:
                    found.append(ctypes.CDLL(ctypes.util.find_library(name) or soname))
                except OSError:
                    raise Fault("cannot read elevation blocks: the %s library (%s) is not "
                                "installed" % (name, soname))
            zstd, lerc = found
            zstd.ZSTD_getFrameContentSize.restype = ctypes.c_ulonglong
            zstd.ZSTD_getFrameContentSize.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
            zstd.ZSTD_decompress.restype = ctypes.c_size_t
            zstd.ZSTD_decompress.argtypes = [ctypes.c_void_p, ctypes.c_size_t,
                                             ctypes.c_char_p, ctypes.c_size_t]
            zstd.ZSTD_isError.restype = ctypes.c_uint
            zstd.ZSTD_isError.argtypes = [ctypes.c_size_t]
            zstd.ZSTD_getErrorName.restype = ctypes.c_char_p
            zstd.ZSTD_getErrorName.argtypes = [ctypes.c_size_t]
            lerc.lerc_getBlobInfo.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_void_p,
                                              ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
            lerc.lerc_decode.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                         ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                         ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                         ctypes.c_void_p]
            cls._libraries = (zstd, lerc)
        return cls._libraries

    @classmethod
    def decode(cls, frame, side):
        """Raises Fault with the reason a block of side x side samples is
        unreadable."""
        zstd, lerc = cls.libraries()
        samples = side * side
        capacity = samples * 2 + LERC_SLACK
        if len(frame) > capacity:
            raise Fault("%d bytes, more than a %dx%d block can hold" % (len(frame), side, side))
        content = zstd.ZSTD_getFrameContentSize(frame, len(frame))
        if content >= (1 << 64) - 2:
            raise Fault("no zstd frame with its size")
        if content > capacity:
            raise Fault("states %d bytes, more than a %dx%d block can hold" % (content, side, side))
        raster = ctypes.create_string_buffer(capacity)
        written = zstd.ZSTD_decompress(raster, capacity, frame, len(frame))
        if zstd.ZSTD_isError(written):
            raise Fault("zstd: %s" % zstd.ZSTD_getErrorName(written).decode())
        info = (ctypes.c_uint * 10)()
        ranges = (ctypes.c_double * 3)()
        if lerc.lerc_getBlobInfo(raster, written, info, ranges, 10, 3) != 0:
            raise Fault("not a LERC raster")
        depth, columns, rows, bands = info[2], info[3], info[4], info[5]
        # The loader lays the raster's rows out as the block's: the right
        # number of samples in another shape puts every row out of place.
        if depth != 1 or bands != 1 or columns != side or rows != side:
            raise Fault("a LERC raster of %dx%dx%dx%d, not %dx%d"
                        % (columns, rows, depth, bands, side, side))
        out = (ctypes.c_int16 * samples)()
        if lerc.lerc_decode(raster, written, 0, None, 1, columns, rows, 1, 2, out) != 0:
            raise Fault("the LERC raster does not decode")


def check_dem_blocks(blob, size, levels, where):
    """Every block of every level, decoded as the loader does."""
    for res, tiles, offsets in levels:
        divisor = (1 << res) * tiles
        side = size // divisor if divisor else 0
        if side <= 0:
            raise Fault("%s: level %d leaves no samples per block" % (where, res))
        for k in range(tiles * tiles):
            try:
                BlockDecoder.decode(blob[offsets[k]:offsets[k + 1]], side)
            except Fault as e:
                raise Fault("%s: block %d/%d of level %d: %s"
                            % (where, k % tiles, k // tiles, res, e))

def zstd_section(data, where):
    run = subprocess.run(["zstd", "-d", "-q", "-c"], input=bytes(data), capture_output=True)
    if run.returncode != 0:
        raise Fault("%s is not a zstd frame" % where)
    return run.stdout


def be32(data, at):
    return int.from_bytes(data[at:at + 4], "big")


def tile_bounds(z, x, y):
    """West, south, east, north of a Web-Mercator tile, in degrees."""
    n = 1 << z
    lat = lambda row: math.degrees(math.atan(math.sinh(math.pi * (1 - 2 * row / n))))
    return x * 360.0 / n - 180.0, lat(y + 1), (x + 1) * 360.0 / n - 180.0, lat(y)


def read_met(blob, tile, where):
    """The records of a metadata tile as a client reads them (its own
    coordinates blanked in the archive, so `tile` places them): a list of
    (id, latitude, longitude, elevation, type, name)."""
    if len(blob) < 100:
        raise Fault("%s: metadata tile shorter than its header" % where)
    if be16(blob, 0) <= 3:
        raise Fault("%s: metadata file version %d is no longer read" % (where, be16(blob, 0)))
    count = int.from_bytes(blob[4:8], "big", signed=True)
    if count < 0:
        raise Fault("%s: %d records" % (where, count))
    flag = lambda at: blob[at] != 0
    compressed = flag(18)
    skip4, has_id, regions, skip1, second, importance, skip2, short, skip8, charset, \
        fraction = (flag(at) for at in range(20, 31))
    long_position = be16(blob, 0) >= 11 and flag(31)
    extra = flag(32)
    offsets = [be32(blob, at) for at in range(40, 84, 4)]
    entries_start, entries_end, names_start, names_text, second_start, _, regions_start, \
        _, _, charset_start, extra_start = offsets
    if not entries_start <= entries_end <= names_start <= len(blob):
        raise Fault("%s: sections out of order" % where)
    names_end = next((o for o in (second_start, extra_start, regions_start, charset_start) if o),
                     len(blob))
    if not names_start <= names_end <= len(blob):
        raise Fault("%s: names section outside the tile" % where)

    def section(start, end, name):
        raw = blob[start:end]
        return zstd_section(raw, "%s: the %s section" % (where, name)) if compressed else raw

    entries = section(entries_start, entries_end, "entries")
    size = (4 if has_id else 0) + (4 if short else 8 if long_position else 0) + \
        (8 if skip8 else 0) + 4 + (2 if importance else 0) + (2 if skip2 else 0) + \
        (1 if skip1 else 0) + (4 if skip4 else 0) + 1
    if len(entries) != count * size:
        raise Fault("%s: %d bytes of entries for %d records of %d bytes"
                    % (where, len(entries), count, size))
    names = section(names_start, names_end, "names")
    text = names_text - names_start
    name_offsets = [be32(names, 4 * i) for i in range(count + 1)] if len(names) >= 4 * (count + 1) \
        else None
    if name_offsets is None or name_offsets != sorted(name_offsets) or \
            text < 4 * (count + 1) or text + name_offsets[-1] > len(names):
        raise Fault("%s: name offsets outside the names section" % where)
    if not short and fraction:
        raise Fault("%s: tile-fraction positions without short positions" % where)
    west, south, east, north = tile_bounds(*tile)
    records = []
    for i in range(count):
        at = i * size
        rid = be32(entries, at) if has_id else i
        at += 4 if has_id else 0
        if short and fraction:
            u16, v16 = int.from_bytes(entries[at:at + 2], "big"), \
                int.from_bytes(entries[at + 2:at + 4], "big")
            latitude = north - (north - south) * v16 / 65536.0
            longitude = west + (east - west) * u16 / 65536.0
        else:
            latitude = longitude = None
        at += 4 if short else 8 if long_position else 0
        at += 8 if skip8 else 0
        elevation = be16(entries, at)
        at += 4 + (2 if importance else 0) + (2 if skip2 else 0) + (1 if skip1 else 0) + \
            (4 if skip4 else 0)
        kind = entries[at]
        try:
            name = names[text + name_offsets[i]:text + name_offsets[i + 1]].decode("utf-8")
        except UnicodeDecodeError:
            raise Fault("%s: the name of record %d is not UTF-8" % (where, i))
        records.append((rid, latitude, longitude, elevation, kind, name))
    return records


def check_tile(kind, blob, version, min_file_version, where, tile):
    if len(blob) < 4:
        raise Fault("%s: tile of %d bytes has no version" % (where, len(blob)))
    file_version, data_version = be16(blob, 0), be16(blob, 2)
    if file_version < min_file_version:
        raise Fault("%s: file version %d below %d: clients reject it"
                    % (where, file_version, min_file_version))
    if data_version != version:
        raise Fault("%s: directory lists version %d, the tile says %d"
                    % (where, version, data_version))
    if kind == "Dem":
        if len(blob) < 34 or be16(blob, 4) not in XDEM_SIZES:
            raise Fault("%s: not an elevation tile" % where)
        levels = be16(blob, 32)
        pos = 34
        end = 0
        tables = []
        for _ in range(max(levels, 0)):
            if pos + 4 > len(blob):
                raise Fault("%s: level table cut short" % where)
            n = blob[pos + 1]
            offsets = [int.from_bytes(blob[pos + 4 + 4 * k:pos + 8 + 4 * k], "big")
                       for k in range(n * n + 1)]
            if offsets != sorted(offsets):
                raise Fault("%s: block offsets not ascending" % where)
            end = offsets[-1]
            tables.append((blob[pos], n, offsets))
            pos += 4 + 4 * (n * n + 1)
        if levels < 1 or end != len(blob):
            raise Fault("%s: blocks end at %d, the tile at %d" % (where, end, len(blob)))
        check_dem_blocks(blob, be16(blob, 4), tables, where)
    elif kind in ("Met", "Amenity"):
        records = read_met(blob, tile, where)
        if not records:
            raise Fault("%s: a metadata tile without records" % where)
        for rid, latitude, longitude, _, point_type, name in records:
            if kind == "Amenity" and point_type not in AMENITY_TYPES:
                raise Fault("%s: record %d (%s) of type %d is no grill place or farm"
                            % (where, rid, name, point_type))
    elif kind == "Ovt":
        if len(blob) <= 20 or not zstd_frame_ok(blob[20:]):
            raise Fault("%s: no zstd frame after the 20-byte header" % where)


def check_archive(path, kind, archive, min_file_version):
    with open(path, "rb") as f:
        data = f.read()
    h = read_header(data[:FIRST_RANGE])
    if h["root_offset"] + h["root_length"] > FIRST_RANGE:
        raise Fault("root directory ends at byte %d, beyond the first %d"
                    % (h["root_offset"] + h["root_length"], FIRST_RANGE))
    sections = [("root", h["root_offset"], h["root_length"]),
                ("metadata", h["metadata_offset"], h["metadata_length"]),
                ("leaves", h["leaves_offset"], h["leaves_length"]),
                ("data", h["data_offset"], h["data_length"])]
    for name, offset, length in sections:
        if offset < HEADER_SIZE or offset + length > len(data):
            raise Fault("%s section %d+%d outside the file of %d bytes"
                        % (name, offset, length, len(data)))
    json.loads(data[h["metadata_offset"]:h["metadata_offset"] + h["metadata_length"]] or b"{}")
    root = read_directory(decompress(data[h["root_offset"]:h["root_offset"] + h["root_length"]],
                                     h["internal_compression"]))
    if not root:
        # An archive of a place without data (the sea, or beside the region
        # a tree was built for) lists no tile and holds none.
        if any(h[name] for name in ("addressed", "entries", "contents",
                                    "leaves_length", "data_length")):
            raise Fault("empty root directory in an archive that counts tiles")
        return {}
    tiles = {}
    entries = 0
    addressed = 0
    contents = set()
    previous_root = -1
    for rid, roffset, rlength, rrun, _ in root:
        if rrun != 0:
            raise Fault("root entry %d names a tile, not a leaf directory" % rid)
        # A client looks a tile up in the leaf of the last root entry not
        # above its id: a leaf reaching past the next root id hides tiles.
        if rid <= previous_root:
            raise Fault("root entry %d does not follow the ids of the leaf before it" % rid)
        if roffset + rlength > h["leaves_length"]:
            raise Fault("leaf directory of %d outside the leaf section" % rid)
        start = h["leaves_offset"] + roffset
        leaf = read_directory(decompress(data[start:start + rlength], h["internal_compression"]))
        if not leaf or leaf[0][0] != rid:
            raise Fault("leaf directory of %d does not start at its id" % rid)
        previous = -1
        for tid, offset, length, run, version in leaf:
            if tid <= previous or run == 0:
                raise Fault("leaf entry %d out of order or without run length" % tid)
            if offset + length > h["data_length"]:
                raise Fault("tile %d at %d+%d outside the data section" % (tid, offset, length))
            blob = data[h["data_offset"] + offset:h["data_offset"] + offset + length]
            for k in range(run):
                g = global_of(archive, tid + k)
                if archive_of(*g) != archive:
                    raise Fault("tile %d/%d/%d does not belong in this archive" % g)
                tiles[g] = (blob, version)
            previous = tid + run - 1
            previous_root = previous
            entries += 1
            addressed += run
            contents.add(offset)
    for name, have in (("addressed", addressed), ("entries", entries),
                       ("contents", len(contents))):
        if h[name] != have:
            raise Fault("header counts %d %s tiles, the directories %d" % (h[name], name, have))
    lowest = None
    for g, (blob, version) in tiles.items():
        check_tile(kind, blob, version, min_file_version, "%s %d/%d/%d" % ((kind,) + g), g)
        lowest = be16(blob, 0) if lowest is None else min(lowest, be16(blob, 0))
    # A stored tile counts as current when its file version is at least the
    # archive's: one above a tile's would make updates fetch it for ever.
    if lowest is not None and h["file_version"] > lowest:
        raise Fault("archive file version %d above a tile's %d" % (h["file_version"], lowest))
    return tiles


def check_status_areas(areas):
    """The regions with data: boxes [west, south, east, north] in degrees."""
    if not isinstance(areas, list):
        return ["status.json: areas is not a list"]
    faults = []
    for box in areas:
        ok = (isinstance(box, list) and len(box) == 4 and
              all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in box))
        if not ok or not (-180 <= box[0] < box[2] <= 180 and -90 <= box[1] < box[3] <= 90):
            faults.append("status.json: %r is not a box west, south, east, north" % (box,))
    return faults


# ---- the world base map: the Ovt tiles of zooms 0-5 ----------------------------------------

BASE_MAP_ZOOMS = range(0, 6)
# Places whose zoom-5 tiles are all sea (the South Atlantic) and all land
# (the Sahel, far from any sea), as (latitude, longitude).
OPEN_SEA = (-36.0, -28.0)
INLAND = (15.0, 25.0)


def tile_at(lat, lon, z):
    n = 1 << z
    x = int((lon + 180.0) / 360.0 * n)
    r = math.radians(lat)
    y = int((1.0 - math.log(math.tan(r) + 1.0 / math.cos(r)) / math.pi) / 2.0 * n)
    return (z, x, y)


def unzstd(frame):
    zstd = BlockDecoder.libraries()[0]
    size = zstd.ZSTD_getFrameContentSize(frame, len(frame))
    if size >= (1 << 64) - 2 or size > 64 << 20:
        raise Fault("no zstd frame that states a size")
    out = ctypes.create_string_buffer(max(int(size), 1))
    written = zstd.ZSTD_decompress(out, int(size), frame, len(frame))
    if zstd.ZSTD_isError(written):
        raise Fault("zstd: %s" % zstd.ZSTD_getErrorName(written).decode())
    return out.raw[:written]


def fields(data):
    """(field number, wire type, value) of a protocol buffer message."""
    pos = 0
    while pos < len(data):
        key, pos = varint(data, pos)
        number, wire = key >> 3, key & 7
        if wire == 0:
            value, pos = varint(data, pos)
        elif wire == 2:
            length, pos = varint(data, pos)
            if pos + length > len(data):
                raise Fault("a field runs past its message")
            value, pos = data[pos:pos + length], pos + length
        elif wire == 5:
            value, pos = data[pos:pos + 4], pos + 4
        elif wire == 1:
            value, pos = data[pos:pos + 8], pos + 8
        else:
            raise Fault("wire type %d" % wire)
        yield number, wire, value


def packed(data):
    pos, out = 0, []
    while pos < len(data):
        v, pos = varint(data, pos)
        out.append(v)
    return out


def vector_tile_layers(data):
    """{layer name: (extent, [(type, properties, geometry commands)])}."""
    layers = {}
    for number, _, layer in fields(data):
        if number != 3:
            continue
        name, extent, keys, values, features = None, 4096, [], [], []
        for n, wire, v in fields(layer):
            if n == 1:
                name = v.decode()
            elif n == 5:
                extent = v
            elif n == 3:
                keys.append(v.decode())
            elif n == 4:
                value = None
                for vn, _, vv in fields(v):
                    value = vv.decode() if vn == 1 else vv
                values.append(value)
            elif n == 2:
                features.append(v)
        decoded = []
        for feature in features:
            kind, tags, geometry = 0, [], []
            for n, _, v in fields(feature):
                if n == 3:
                    kind = v
                elif n == 2:
                    tags = packed(v)
                elif n == 4:
                    geometry = packed(v)
            props = {keys[tags[i]]: values[tags[i + 1]] for i in range(0, len(tags) - 1, 2)}
            decoded.append((kind, props, geometry))
        layers[name] = (extent, decoded)
    return layers


def geometry_rings(geometry):
    """The rings (lists of (x, y) in tile units) of a polygon feature, or
    the single point of a point feature as a ring of one."""
    x = y = 0
    rings, ring = [], []
    i = 0
    while i < len(geometry):
        command, count = geometry[i] & 7, geometry[i] >> 3
        i += 1
        if command == 7:
            rings.append(ring)
            ring = []
            continue
        for _ in range(count):
            dx, dy = geometry[i], geometry[i + 1]
            i += 2
            x += (dx >> 1) ^ -(dx & 1)
            y += (dy >> 1) ^ -(dy & 1)
            if command == 1:
                if ring:
                    rings.append(ring)
                ring = [(x, y)]
            else:
                ring.append((x, y))
    if ring:
        rings.append(ring)
    return rings


def inside_rings(point, rings):
    """Whether a point lies inside the rings by the even-odd rule (holes are
    rings too)."""
    px, py = point
    inside = False
    for ring in rings:
        for k in range(len(ring)):
            (x1, y1), (x2, y2) = ring[k], ring[(k + 1) % len(ring)]
            if (y1 > py) != (y2 > py) and px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
                inside = not inside
    return inside


def polygon_area(geometry, extent):
    """The area of a polygon feature's rings, outer ones counted positive,
    as a share of the tile."""
    total = 0.0
    for ring in geometry_rings(geometry):
        n = len(ring)
        total += sum(ring[k][0] * ring[(k + 1) % n][1] - ring[(k + 1) % n][0] * ring[k][1]
                     for k in range(n)) / 2
    return total / (extent * extent)


def check_base_map(tiles):
    """The world base map in the Ovt archive of zooms 0-5: every tile, each a
    vector tile; the open sea all water, land inland dry; countries named."""
    faults = []
    names = {}
    water = {}
    wet = {}
    for z in BASE_MAP_ZOOMS:
        for x in range(1 << z):
            for y in range(1 << z):
                found = tiles.get((z, x, y))
                if found is None:
                    faults.append("base map: tile %d/%d/%d is missing" % (z, x, y))
                    continue
                try:
                    layers = vector_tile_layers(unzstd(found[0][20:]))
                except (Fault, UnicodeDecodeError, IndexError) as e:
                    faults.append("base map: tile %d/%d/%d: %s" % (z, x, y, e))
                    continue
                extent, features = layers.get("water", (4096, []))
                water[(z, x, y)] = sum(polygon_area(g, extent) for kind, _, g in features if kind == 3)
                sea = [r for kind, _, g in features if kind == 3 for r in geometry_rings(g)]
                for kind, props, g in layers.get("place", (0, []))[1]:
                    if kind == 1 and props.get("class") == "country" and props.get("name"):
                        names.setdefault(z, set()).add(props["name"])
                        # A name stands on its country's land, never in the sea.
                        at = geometry_rings(g)
                        if at and at[0] and inside_rings(at[0][0], sea):
                            wet.setdefault(z, []).append(props["name"])
    for z in BASE_MAP_ZOOMS:
        sea, land = tile_at(*OPEN_SEA, z), tile_at(*INLAND, z)
        if z >= 5 and sea in water and water[sea] < 0.99:
            faults.append("base map: the open sea in %d/%d/%d is %.2f water" % (sea + (water[sea],)))
        if z >= 5 and land in water and water[land] > 0.01:
            faults.append("base map: inland Europe in %d/%d/%d is %.2f water" % (land + (water[land],)))
        if not names.get(z):
            faults.append("base map: zoom %d names no country" % z)
        if wet.get(z):
            faults.append("base map: zoom %d writes %s in the sea" % (z, ", ".join(sorted(wet[z]))))
    if len(names.get(5, ())) < 150:
        faults.append("base map: zoom 5 names %d countries, not at least 150" % len(names.get(5, ())))
    if not faults:
        print("base map: zooms 0-5, %d countries named" % len(names.get(5, ())))
    return faults


def check_tree(root, expect=(), base_map=False):
    faults = []
    try:
        with open(os.path.join(root, "status.json"), "rb") as f:
            status = json.load(f)
        if not isinstance(status, dict) or status.get("cdn", {}).get("status") != "ready":
            faults.append("status.json: cdn status is not \"ready\"")
        elif "areas" in status:
            faults.extend(check_status_areas(status["areas"]))
    except (OSError, ValueError, AttributeError) as e:
        faults.append("status.json: %s" % e)
    found = {}
    archives = 0
    base_tiles = None
    for kind, (folder, min_file_version) in KINDS.items():
        directory = os.path.join(root, folder)
        if not os.path.isdir(directory):
            continue
        for name in sorted(os.listdir(directory)):
            m = ARCHIVE_NAME.match(name)
            where = "%s/%s" % (folder, name)
            if not m:
                faults.append("%s: not an archive name" % where)
                continue
            archive = tuple(int(v) for v in m.groups())
            if name != "%d_%02d_%02d.ovtiles" % archive or archive[0] not in (0, 6) or \
                    (archive[0] == 0 and archive != (0, 0, 0)) or \
                    max(archive[1], archive[2]) >= 1 << archive[0]:
                faults.append("%s: not the name of an archive tile" % where)
                continue
            try:
                tiles = check_archive(os.path.join(directory, name), kind, archive,
                                      min_file_version)
            except (Fault, OverflowError, ValueError) as e:
                faults.append("%s: %s" % (where, e))
                continue
            archives += 1
            print("%s: %d tiles" % (where, len(tiles)))
            if base_map and kind == "Ovt" and archive == (0, 0, 0):
                base_tiles = tiles
            for g in tiles:
                found[(kind, g)] = True
    if archives == 0:
        faults.append("no archives below app/earth")
    if base_map:
        if base_tiles is None:
            faults.append("base map: no Ovt archive of zooms 0-5")
        else:
            faults.extend(check_base_map(base_tiles))
    for item in expect:
        kind, _, tile = item.partition(":")
        if not tile:
            if not any(k == kind for k, _ in found):
                faults.append("no %s tile in the tree" % kind)
            continue
        g = tuple(int(v) for v in tile.split("/"))
        if (kind, g) not in found:
            faults.append("%s %s is not in the tree" % (kind, tile))
    return faults


def main(argv):
    if len(argv) < 2 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) >= 2 else 2
    expect = []
    base_map = False
    args = argv[2:]
    while args:
        if args[0] == "--base-map":
            base_map = True
            args = args[1:]
        elif args[0] == "--expect" and len(args) > 1:
            expect.append(args[1])
            args = args[2:]
        else:
            print("unknown argument " + args[0], file=sys.stderr)
            return 2
    faults = check_tree(argv[1], expect, base_map)
    for fault in faults:
        print("FAULT: " + fault)
    if faults:
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
