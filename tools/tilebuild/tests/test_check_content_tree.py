#!/usr/bin/env python3
"""The content-tree checker against trees built here by hand: a sound one
passes, and each kind of fault a writer could make is found."""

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


def met_tile(version=0, file_version=11):
    blob = bytearray(120)
    blob[0:2] = file_version.to_bytes(2, "big", signed=True)
    blob[2:4] = version.to_bytes(2, "big", signed=True)
    return bytes(blob)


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


class Trees(unittest.TestCase):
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

    def test_a_root_directory_beyond_the_first_range_is_found(self):
        tiles = {ct.tile_id(4, x, y): met_tile() for x in range(16) for y in range(16)}
        self.put("6_33_22.ovtiles", archive(tiles, compression=1, leaf_ids=sorted(tiles)))
        self.assertTrue(any("first 256" in f for f in self.faults()))


if __name__ == "__main__":
    unittest.main()
