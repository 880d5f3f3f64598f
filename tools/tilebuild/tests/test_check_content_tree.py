#!/usr/bin/env python3
"""The content-tree checker against trees built here by hand: a sound one
passes, and each kind of fault a writer could make is found."""

import ctypes
import ctypes.util
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import check_content_tree as ct  # noqa: E402


def varint(v):
    out = bytearray()
    while v >= 0x80:
        out.append((v & 0x7F) | 0x80)
        v >>= 7
    out.append(v)
    return bytes(out)


def directory(entries, contiguous=True):
    """entries: (id, offset, length, run, version)."""
    out = bytearray(varint(len(entries)))
    last = 0
    for e in entries:
        out += varint(e[0] - last)
        last = e[0]
    for column in (3, 2):
        for e in entries:
            out += varint(e[column])
    for i, e in enumerate(entries):
        follows = contiguous and i > 0 and e[1] == entries[i - 1][1] + entries[i - 1][2]
        out += varint(0 if follows else e[1] + 1)
    for e in entries:
        out += varint(e[4])
    return bytes(out)


def zstd(data):
    return subprocess.run(["zstd", "-q", "-c"], input=data, capture_output=True,
                          check=True).stdout


def block_frame(raster):
    """A zstd frame that states its content size, as the tile builder writes it."""
    return subprocess.run(["zstd", "-q", "-c", "--stream-size=%d" % len(raster)], input=raster,
                          capture_output=True, check=True).stdout


def met_tile(version=0, file_version=11, points=((7, 32768, 32768, 1500, 1, "Gipfel"),),
             compressed=False, count=None):
    """A metadata tile of records (id, u, v, elevation, type, name): ids,
    short tile-fraction positions and importance, as the builder writes."""
    entries = b"".join(
        i.to_bytes(4, "big") + u.to_bytes(2, "big") + v.to_bytes(2, "big") +
        e.to_bytes(2, "big", signed=True) * 2 + (0).to_bytes(2, "big") + bytes([t])
        for i, u, v, e, t, _ in points)
    texts = [n if isinstance(n, bytes) else n.encode() for *_, n in points]
    offsets = [0]
    for t in texts:
        offsets.append(offsets[-1] + len(t))
    names = b"".join(o.to_bytes(4, "big") for o in offsets) + b"".join(texts)
    stored_entries, stored_names = (zstd(entries), zstd(names)) if compressed else (entries, names)
    blob = bytearray(100)
    blob[0:2] = file_version.to_bytes(2, "big", signed=True)
    blob[2:4] = version.to_bytes(2, "big", signed=True)
    blob[4:8] = (len(points) if count is None else count).to_bytes(4, "big")
    blob[18] = 1 if compressed else 0
    for flag in (21, 25, 27, 30):  # ids, importance, short positions, tile fractions
        blob[flag] = 1
    start = 100
    names_start = start + len(stored_entries)
    for at, value in ((40, start), (44, names_start), (48, names_start),
                      (52, names_start + 4 * (len(points) + 1))):
        blob[at:at + 4] = value.to_bytes(4, "big")
    return bytes(blob) + stored_entries + stored_names


def lerc(samples, side, rows=None):
    """A LERC raster of side x side 16-bit samples, as the tile builder makes
    it, or of side columns and `rows` rows."""
    library = ctypes.CDLL(ctypes.util.find_library("Lerc") or "libLerc.so.4")
    grid = (ctypes.c_int16 * len(samples))(*samples)
    out = ctypes.create_string_buffer(len(samples) * 2 + 4096)
    written = ctypes.c_uint()
    if library.lerc_encode(grid, 2, 1, side, rows or side, 1, 0, None, ctypes.c_double(0.5), out,
                           len(out), ctypes.byref(written)) != 0:
        raise RuntimeError("lerc_encode failed")
    return out.raw[:written.value]


def dem_tile(version=0, size=512, levels=((3, 1), (4, 2)), block=None):
    """An elevation tile of the given levels (res, blocks per side), each
    block a zstd frame of a LERC raster of hilly samples; block(level, k,
    frame) may replace a block's bytes."""
    header = bytearray(34)
    header[0:2] = (11).to_bytes(2, "big")
    header[2:4] = version.to_bytes(2, "big")
    header[4:6] = size.to_bytes(2, "big")
    header[32:34] = len(levels).to_bytes(2, "big")
    frames = []
    for index, (res, tiles) in enumerate(levels):
        side = size // ((1 << res) * tiles)
        for k in range(tiles * tiles):
            samples = [(1000 + 37 * r + 53 * c + (r * c * 7919 + k) % 211) % 4000
                       for r in range(side) for c in range(side)]
            frame = block_frame(lerc(samples, side))
            frames.append(block(index, k, frame) if block else frame)
    table_size = sum(4 + 4 * (tiles * tiles + 1) for _, tiles in levels)
    at = len(header) + table_size
    tables = bytearray()
    frame_index = 0
    for res, tiles in levels:
        tables += bytes([res, tiles, 0, 3])
        for _ in range(tiles * tiles):
            tables += at.to_bytes(4, "big")
            at += len(frames[frame_index])
            frame_index += 1
        tables += at.to_bytes(4, "big")
    return bytes(header) + bytes(tables) + b"".join(frames)


def archive(tiles, compression=4, file_version=11, leaf_ids=None, header_edit=None):
    """tiles: {local id: blob}; one leaf unless leaf_ids names the first id of each."""
    data = bytearray()
    entries = []
    for tid in sorted(tiles):
        blob = tiles[tid]
        entries.append((tid, len(data), len(blob), 1, ct.be16(blob, 2)))
        data += blob
    squeeze = zstd if compression == 4 else (lambda b: b)
    leaf_ids = leaf_ids or [entries[0][0]]
    leaves = bytearray()
    root = []
    for i, first in enumerate(leaf_ids):
        end = leaf_ids[i + 1] if i + 1 < len(leaf_ids) else 1 << 62
        part = squeeze(directory([e for e in entries if first <= e[0] < end]))
        root.append((first, len(leaves), len(part), 0, 0))
        leaves += part
    root_bytes = squeeze(directory(root))
    metadata = b"{}"
    h = bytearray(127)
    h[0:8] = b"OVTiles\x03"
    fields = [127, len(root_bytes), 127 + len(root_bytes), len(metadata),
              127 + len(root_bytes) + len(metadata), len(leaves),
              127 + len(root_bytes) + len(metadata) + len(leaves), len(data),
              len(entries), len(entries), len(entries)]
    for i, value in enumerate(fields):
        h[8 + 8 * i:16 + 8 * i] = value.to_bytes(8, "little")
    h[96], h[97] = 1, compression
    h[118:122] = file_version.to_bytes(4, "little")
    if header_edit:
        header_edit(h)
    return bytes(h) + root_bytes + metadata + bytes(leaves) + bytes(data)


class TileIds(unittest.TestCase):
    def test_ids_of_the_first_zooms_follow_the_hilbert_curve(self):
        cases = [((0, 0, 0), 0), ((1, 0, 0), 1), ((1, 0, 1), 2), ((1, 1, 1), 3),
                 ((1, 1, 0), 4), ((2, 0, 0), 5), ((11, 1072, 718), 4961451), ((6, 33, 22), 4844)]
        for tile, tid in cases:
            self.assertEqual(ct.tile_id(*tile), tid, tile)
            self.assertEqual(ct.zxy(tid), tile, tid)

    def test_archive_addressing(self):
        self.assertEqual(ct.archive_of(11, 1072, 718), (6, 33, 22))
        self.assertEqual(ct.local_id(11, 1072, 718), 1195)
        self.assertEqual(ct.global_of((6, 33, 22), 1195), (11, 1072, 718))
        self.assertEqual(ct.archive_of(5, 31, 31), (0, 0, 0))
        self.assertEqual(ct.local_id(5, 31, 31), ct.tile_id(5, 31, 31))

    def test_ids_out_of_range_overflow(self):
        with self.assertRaises(OverflowError):
            ct.tile_id(3, 8, 0)
        with self.assertRaises(OverflowError):
            ct.tile_id(32, 0, 0)
        with self.assertRaises(OverflowError):
            ct.zxy(0x5555555555555555)


class Directories(unittest.TestCase):
    def test_offset_zero_follows_the_previous_entry(self):
        raw = directory([(5, 10, 4, 1, 0), (6, 14, 3, 1, 0)])
        self.assertEqual(ct.read_directory(raw), [(5, 10, 4, 1, 0), (6, 14, 3, 1, 0)])

    def test_malformed_directories(self):
        good = directory([(5, 10, 4, 1, 65535)])
        self.assertEqual(ct.read_directory(good)[0][4], 65535)
        for bad in (good + b"\x00",                         # a byte left over
                    directory([(5, 10, 4, 1, 65536)]),     # version above 0xFFFF
                    b"\x80",                               # ends inside a varint
                    b"\xff" * 10 + b"\x01"):               # varint too long
            with self.assertRaises(ct.Fault, msg=bad.hex()):
                ct.read_directory(bad)


class TreeFolder(unittest.TestCase):
    """A content tree in a folder of its own, status ready."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        with open(os.path.join(self.root, "status.json"), "w") as f:
            json.dump({"cdn": {"status": "ready"}}, f)

    def tearDown(self):
        self.dir.cleanup()

    def put(self, name, data, folder="app/earth/meta/v11"):
        path = os.path.join(self.root, folder)
        os.makedirs(path, exist_ok=True)
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)


class Trees(TreeFolder):
    def tiles(self):
        # Zoom-8 tiles below 6/33/22: local zoom 2.
        return {ct.tile_id(2, x, y): met_tile(version=x) for x in range(4) for y in range(2)}

    def faults(self, *expect):
        return ct.check_tree(self.root, expect)

    def test_a_sound_tree_passes_with_both_compressions_and_several_leaves(self):
        tiles = self.tiles()
        self.put("6_33_22.ovtiles", archive(tiles, leaf_ids=sorted(tiles)[::3]))
        self.put("6_34_22.ovtiles", archive(tiles, compression=1))
        self.assertEqual(self.faults("Met:8/132/88", "Met:8/139/89"), [])
        self.assertEqual(len(self.faults("Met:8/140/88")), 1)

    def test_each_fault_is_found(self):
        tiles = self.tiles()
        cases = {
            "magic": archive(tiles, header_edit=lambda h: h.__setitem__(slice(0, 7), b"PMTiles")),
            "version": archive(tiles, header_edit=lambda h: h.__setitem__(7, 2)),
            "compression": archive(tiles, header_edit=lambda h: h.__setitem__(97, 2)),
            "counts": archive(tiles, header_edit=lambda h: h.__setitem__(80, 99)),
            "archive version above the tiles'": archive(tiles, file_version=12),
            "truncated": archive(tiles)[:-5],
            "tile version": archive({k: met_tile(file_version=10) for k in tiles}),
        }
        for name, data in cases.items():
            self.put("6_33_22.ovtiles", data)
            self.assertNotEqual(self.faults(), [], name)

    def test_names_and_status_are_checked(self):
        tiles = self.tiles()
        self.put("6_33_2.ovtiles", archive(tiles))
        self.assertTrue(any("archive" in f for f in self.faults()))
        os.remove(os.path.join(self.root, "app/earth/meta/v11/6_33_2.ovtiles"))
        self.put("6_33_22.ovtiles", archive(tiles))
        with open(os.path.join(self.root, "status.json"), "w") as f:
            f.write('{"cdn": {"status": "busy"}}')
        self.assertEqual(len(self.faults()), 1)

    def test_the_status_areas_are_checked_when_present(self):
        self.put("6_33_22.ovtiles", archive(self.tiles()))
        cases = [
            ({"areas": [[9.84375, 46.558861, 11.25, 47.517201]]}, 0),
            ({"areas": [[9.8, 46.5, 11.2, 47.5], [85.8, 27.1, 87.2, 28.3]]}, 0),
            ({"areas": "9,46,11,47"}, 1),
            ({"areas": [[11.25, 46.5, 9.8, 47.5]]}, 1),
            ({"areas": [[9.8, 46.5, 11.2]]}, 1),
            ({"areas": [[9.8, 46.5, 11.2, True]]}, 1),
            ({"areas": [[9.8, -95, 11.2, 47.5], ["a", 1, 2, 3]]}, 2),
        ]
        for extra, faults in cases:
            with open(os.path.join(self.root, "status.json"), "w") as f:
                json.dump(dict({"cdn": {"status": "ready"}}, **extra), f)
            self.assertEqual(len(self.faults()), faults, extra)

    def test_a_tile_in_the_wrong_archive_is_found(self):
        # The root archive holds zooms 0-5 under their own ids: a zoom-6 id
        # there names a tile of another archive.
        self.put("0_00_00.ovtiles", archive({ct.tile_id(6, 33, 22): met_tile()}))
        self.assertTrue(any("belong" in f for f in self.faults()))

    def test_metadata_records_are_read_and_amenities_are_grill_places_or_farms(self):
        amenity = "app/earth/amenity/v11"
        farm = (3, 0, 65535, 455, 100, "Hof")
        grill = (4, 32768, 16384, 610, 99, "Feuerstelle")
        for compressed in (False, True):
            blob = met_tile(points=(farm, grill), compressed=compressed)
            records = ct.read_met(blob, (8, 134, 89), "tile")
            west, south, east, north = ct.tile_bounds(8, 134, 89)
            self.assertEqual([(r[0], r[3], r[4], r[5]) for r in records],
                             [(3, 455, 100, "Hof"), (4, 610, 99, "Feuerstelle")])
            self.assertAlmostEqual(records[0][2], west)
            self.assertAlmostEqual(records[0][1], north - (north - south) * 65535 / 65536)
            self.assertAlmostEqual(records[1][2], (west + east) / 2)
        self.put("6_33_22.ovtiles", archive({ct.tile_id(2, 2, 1): met_tile(points=(farm, grill))}),
                 folder=amenity)
        self.assertEqual(self.faults("Amenity", "Amenity:8/134/89"), [])
        self.assertEqual(self.faults("Met"), ["no Met tile in the tree"])
        cases = {
            "a peak among the amenities": met_tile(points=(farm, (5, 1, 1, 2000, 1, "Spitz"))),
            "a name that is not UTF-8": met_tile(points=((3, 0, 0, 455, 100, b"H\xf6f"),)),
            "more records counted than stored": met_tile(points=(farm,), count=2),
            "no records": met_tile(points=()),
            "file version 3": met_tile(points=(farm,), file_version=3),
        }
        for name, blob in cases.items():
            self.put("6_33_22.ovtiles", archive({ct.tile_id(2, 2, 1): blob}, file_version=3),
                     folder=amenity)
            self.assertNotEqual(self.faults(), [], name)

    def test_a_root_directory_beyond_the_first_range_is_found(self):
        tiles = {ct.tile_id(4, x, y): met_tile() for x in range(16) for y in range(16)}
        self.put("6_33_22.ovtiles", archive(tiles, compression=1, leaf_ids=sorted(tiles)))
        self.assertTrue(any("first 256" in f for f in self.faults()))


class ElevationBlocks(TreeFolder):
    """Every block of every elevation tile is decoded as the loader does: a
    tree whose tile headers are whole but one block is damaged fails,
    naming the tile and the block."""

    CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_content_tree.py")
    # The tile the elevation loader's tests and fuzz replay refuse too: a tile
    # of dem_tile()'s two levels whose level-4 block 1/0 holds its 256 samples
    # as a 32x8 raster where 16x16 is due.
    WRONG_SHAPE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                               "engine/data/fuzz/regressions/elevation_tile/"
                               "block-32x8-where-16x16-is-due.bin")

    def check(self, damaged=None, block=None, blob=None):
        """Checks a tree of four zoom-8 tiles below 6/33/22; `damaged` (x, y)
        gets its blocks through block(), or is `blob`."""
        tiles = {ct.tile_id(2, x, y): (blob or dem_tile(block=block)) if (x, y) == damaged
                 else dem_tile() for x in range(2) for y in range(2)}
        self.put("6_33_22.ovtiles", archive(tiles), folder="app/earth/xdem/v11")
        done = subprocess.run([sys.executable, self.CHECKER, self.root],
                              capture_output=True, text=True, check=False)
        return done.returncode, done.stdout + done.stderr

    def test_a_sound_tree_passes(self):
        code, out = self.check()
        self.assertEqual(code, 0, out)
        self.assertTrue(out.endswith("ok\n"), out)

    def test_a_damaged_block_fails_naming_its_tile(self):
        def flipped(frame, at):
            return frame[:at] + bytes([frame[at] ^ 0x5A]) + frame[at + 1:]

        def raster_flipped(frame):
            raster = subprocess.run(["zstd", "-d", "-q", "-c"], input=frame, capture_output=True,
                                    check=True).stdout
            return block_frame(flipped(raster, len(raster) // 2))

        cases = {
            "a byte inside the frame": (1, 2, lambda frame: flipped(frame, len(frame) // 2)),
            "a byte inside the raster": (0, 0, raster_flipped),
            "a raster of another size": (1, 0, lambda frame: block_frame(lerc([5] * 8 * 8, 8))),
            "the frame cut short": (1, 1, lambda frame: frame[:-3]),
        }
        for name, (level, k, damage) in cases.items():
            with self.subTest(damage=name):
                code, out = self.check(damaged=(1, 0), block=lambda index, block_k, frame:
                                       damage(frame) if (index, block_k) == (level, k) else frame)
                self.assertEqual(code, 1, out)
                # Tile 2/1/0 below 6/33/22 is 8/133/88.
                res, tiles = ((3, 1), (4, 2))[level]
                self.assertIn("Dem 8/133/88: block %d/%d of level %d" % (k % tiles, k // tiles, res),
                              out)
                self.assertNotIn("\nok\n", out)

    def test_a_block_of_the_right_count_in_another_shape_fails(self):
        with open(self.WRONG_SHAPE, "rb") as f:
            blob = f.read()
        code, out = self.check(damaged=(1, 0), blob=blob)
        self.assertEqual(code, 1, out)
        self.assertIn("Dem 8/133/88: block 1/0 of level 4: a LERC raster of 32x8x1x1, not 16x16",
                      out)
        self.assertNotIn("\nok\n", out)



def field(number, payload):
    """A length-delimited protocol buffer field."""
    return varint(number << 3 | 2) + varint(len(payload)) + payload


def vector_tile(name, at=(100, 100), sea_width=4096):
    """One tile of sea: a water polygon over the whole tile (extent 4096),
    or its left `sea_width` units, and a country point named `name` at `at`."""
    def zigzag(v):
        return (v << 1) ^ (v >> 63)
    square = [9, zigzag(0), zigzag(0), (3 << 3) | 2,
              zigzag(sea_width), zigzag(0), zigzag(0), zigzag(4096), zigzag(-sea_width), zigzag(0), 15]
    water = field(2, field(2, b"\x00\x00") + varint(3 << 3) + varint(3) +
                  field(4, b"".join(varint(v) for v in square)))
    water = field(1, b"water") + water + field(3, b"class") + field(4, field(1, b"ocean"))
    place = field(2, field(2, b"\x00\x00\x01\x01") + varint(3 << 3) + varint(1) +
                  field(4, b"".join(varint(v) for v in (9, zigzag(at[0]), zigzag(at[1])))))
    place = (field(1, b"place") + place + field(3, b"class") + field(3, b"name") +
             field(4, field(1, b"country")) + field(4, field(1, name.encode())))
    return field(3, water) + field(3, place)


class BaseMapTest(unittest.TestCase):
    def test_base_map_faults_are_found(self):
        blob = bytes(20) + block_frame(vector_tile("Atlantis"))
        tiles = {(z, x, y): (blob, 0) for z in range(6) for x in range(1 << z) for y in range(1 << z)}
        faults = ct.check_base_map(tiles)
        # All sea: the Sahel is water, and one name is far too few.
        self.assertTrue(any("inland" in f for f in faults), faults)
        self.assertTrue(any("names 1 countries" in f for f in faults), faults)
        self.assertFalse(any("open sea" in f for f in faults), faults)
        # The name stands in the water that covers the tile.
        self.assertTrue(any("writes Atlantis in the sea" in f for f in faults), faults)
        # On the dry half of a tile whose left half is sea it stands on land.
        dry = bytes(20) + block_frame(vector_tile("Atlantis", at=(3000, 2000), sea_width=2048))
        faults = ct.check_base_map({key: (dry, 0) for key in tiles})
        self.assertFalse(any("in the sea" in f for f in faults), faults)
        del tiles[(3, 2, 5)]
        tiles[(4, 1, 1)] = (bytes(20) + b"not zstd", 0)
        faults = ct.check_base_map(tiles)
        self.assertTrue(any("3/2/5 is missing" in f for f in faults), faults)
        self.assertTrue(any("4/1/1" in f for f in faults), faults)

if __name__ == "__main__":
    unittest.main()
