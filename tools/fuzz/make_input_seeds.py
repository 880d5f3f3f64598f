#!/usr/bin/env python3
"""Seeds for the harnesses of the engine's smaller outside inputs: sprite atlas
documents and images, label texts, photos (JPEG, and HEIF and AVIF made by
heif-enc, exiftool and ImageMagick), the content server's status document,
archive directories for download planning and the marks and history
databases (made by sqlite3 with the engine's own table definitions).
    tools/fuzz/make_input_seeds.py SHARED_DATA BUILD_DIR   (from the checkout)
"""
import glob, json, os, shutil, sqlite3, subprocess, sys, tempfile

from seed_folders import put, seed_folder as seeds

shared, build = sys.argv[1], sys.argv[2]


# Sprite atlases: the first frames of the built atlas, and its meta block.
atlas = json.load(open(f"{build}/resources/textures/textureatlas050.json"))
folder = seeds("engine/ui", "sprite_atlas")
frames = dict(list(atlas["frames"].items())[:6])
put(folder, "atlas050-head.json", json.dumps({"frames": frames, "meta": atlas.get("meta", {})}, indent=1))
put(folder, "one-frame.json", '{"frames": {"a": {"frame": {"x": 1, "y": 2, "w": 3, "h": 4}}}}')

# Label texts: the first byte is the line width, the rest the text.
folder = seeds("engine/ui", "label_text")
names = [row.split(",")[0] for row in open(f"{shared}/peaks/himalaya_peaks.csv", encoding="utf-8")][1:4]
texts = names + ["Piz d'Err\nPiz Jenatsch", "\u05d7\u05e8\u05de\u05d5\u05df Mount \u05d7",
                 "\u062c\u0628\u0644 Alp \u2026", "Gro\u00dfglockner \ue900 3798 m", "WWWW WW W"]
for i, text in enumerate(texts):
    put(folder, f"text-{i}.bin", bytes([40 + 30 * i]) + text.encode())

# Images: the first byte is the photo's orientation code, the rest the file.
folder = seeds("engine/ui", "image_decode")
photo = open(f"{shared}/exif/ianare-exif-samples/jpg/Kodak_CX7530.jpg", "rb").read()
put(folder, "photo-upright.bin", bytes([1]) + photo)
put(folder, "photo-turned.bin", bytes([6]) + photo)
put(folder, "photo-mirrored.bin", bytes([7]) + photo)
sprite = min(glob.glob(f"{build}/resources/textures/*.png"), key=os.path.getsize)
put(folder, "sprite.bin", bytes([1]) + open(sprite, "rb").read())

# HEIF and AVIF: real cameras' EXIF blocks (without maker notes and
# thumbnail) on a 16-pixel picture, encoded by libheif's heif-enc, which
# stores the JPEG's EXIF as the file's EXIF item.
folder = seeds("engine/core", "heif_photo")
with tempfile.TemporaryDirectory() as work:
    for name, source in [("iphone4s", f"{shared}/exif/goexif/has-lens-info.jpg"),
                         ("iphone11", f"{shared}/exif/ianare-exif-samples/heic/IMG_5195.HEIC")]:
        tiny = f"{work}/{name}.jpg"
        subprocess.run(["convert", "-size", "16x16", "gradient:skyblue-grey", "-strip", tiny], check=True)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-tagsFromFile", source, "-exif:all",
                        "--makernotes", "--ifd1:all", tiny], check=True)
        for suffix, options in [("heic", []), ("avif", ["-A"])]:
            out = f"{folder}/{name}.{suffix}"
            subprocess.run(["heif-enc", "-q", "20", *options, tiny, "-o", out], check=True,
                           stdout=subprocess.DEVNULL)

folder = seeds("app/cloud", "server_status")
put(folder, "ready.json", '{"cdn": {"status": "ready"}}\n')
put(folder, "maintenance.json", '{"cdn": {"status": "maintenance", "until": "2026-12-16"}}')
put(folder, "not-an-object.json", '["cdn", "ready"]')

folder = seeds("engine/data", "download_plan")
for path in glob.glob("engine/data/fuzz/seeds/tile_archive/*"):
    shutil.copy(path, folder)

# The databases, with the tables the engine makes and a few rows.
folder = seeds("engine/poi", "marks_database")
path = f"{folder}/data_v1.0.db"
db = sqlite3.connect(path)
db.execute("CREATE VIRTUAL TABLE Marks USING fts3(objectid TEXT NOT NULL PRIMARY KEY, dbid INTEGER, "
           "active INTEGER, lat REAL, lng REAL, grp TEXT, color TEXT, name TEXT, editname TEXT, "
           "elevoff INTEGER, source INTEGER)")
db.execute("CREATE TABLE Settings (key TEXT NOT NULL PRIMARY KEY, value TEXT)")
db.executemany("INSERT INTO Marks VALUES (?,?,?,?,?,?,?,?,?,?,?)", [
    ("f1", 7, 1, 47.05, 9.52, "favorite", "red", "Alp", "Buin H\u00fctte", 2, 0),
    ("s1", -1, 1, 46.5, 9.8, "star", "black", "Piz d'Err", "", 0, 1),
    ("h1", 0, 0, 47.0, 9.0, "home", "blue", "Zuhause", "", 5, 2)])
db.executemany("INSERT INTO Settings VALUES (?,?)", [("deviceid", "abcdefghijkl"),
                                                     ("lastcloudsync", "2026-12-01T10:00:00Z")])
db.commit()
db.execute("VACUUM")
db.close()

folder = seeds("engine/core", "history_database")
path = f"{folder}/history_v1.0.db"
db = sqlite3.connect(path)
db.execute("CREATE TABLE Viewpoints (lat REAL NOT NULL, lng REAL NOT NULL, name TEXT NOT NULL, "
           "elev INTEGER NOT NULL, off INTEGER NOT NULL, source INTEGER NOT NULL, date TEXT NOT NULL)")
db.executemany("INSERT INTO Viewpoints VALUES (?,?,?,?,?,?,?)", [
    (27.98806, 86.92528, "Mount Everest", 8849, 2, 1, "2026-12-01 10:00:00"),
    (47.1, 9.5, "", 2000, 3, 0, "2026-12-02 11:00:00")])
db.commit()
db.execute("VACUUM")
db.close()
