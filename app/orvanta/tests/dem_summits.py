"""Writes the highest post of each cell of an SRTM3 file as a peak list
(name,lat,lon,ele), so that every place of the file has summits near it.

Usage: dem_summits.py FILE.hgt OUT.csv CELLS_PER_DEGREE
"""
import csv
import struct
import sys

path, out, cells = sys.argv[1], sys.argv[2], int(sys.argv[3])
posts_per_cell = 1200 // cells
name = path.rsplit('/', 1)[-1]
south = int(name[1:3]) * (1 if name[0] == 'N' else -1)
west = int(name[4:7]) * (1 if name[3] == 'E' else -1)
with open(path, 'rb') as f:
    posts = struct.unpack('>%dh' % (1201 * 1201), f.read())
with open(out, 'w', newline='') as f:
    writer = csv.writer(f)
    writer.writerow(['name', 'lat', 'lon', 'ele'])
    for i in range(cells):
        for j in range(cells):
            ele, row, col = max((posts[r * 1201 + c], r, c)
                                for r in range(i * posts_per_cell, (i + 1) * posts_per_cell + 1)
                                for c in range(j * posts_per_cell, (j + 1) * posts_per_cell + 1))
            lat, lon = south + 1 - row / 1200, west + col / 1200
            writer.writerow([f'Summit {lat:.3f} {lon:.3f}', f'{lat:.5f}', f'{lon:.5f}', ele])
