#!/usr/bin/env python3
"""Compares the skyline of a picture of orvanta-headless with a ray march
over the SRTM posts of ../shared/data/dem.

Usage: skyline_against_posts.py PICTURE.png LABELS.json LAT,LON AZIMUTH
           [--eye-offset M] [--eye M] [--dem DIR]

PICTURE and LABELS come from one run of the driver (--png, --labels) with the
perspective projection and a shading whose terrain is coloured and whose sky
is white (--mode Terrain --map-source None). Each row is turned into an
elevation angle through the view-projection matrix the driver writes into
LABELS (the camera the picture was drawn with: its field of view, its pitch
and the factor of 1.2 on heights the live screen draws without a camera
picture). In every second column the topmost terrain pixel (a coloured one:
labels, leader lines and the sky are grey or white) counts at its row's top
edge. The march starts from the eye M above the posts' own ground at the
viewpoint (--eye-offset, default 2) or at the elevation --eye, and follows
the great circle of the column's azimuth on a sphere of radius 6371008.8 m,
bilinear between the four posts, in steps of 1 m from 2 m out growing with
the distance to 30 m, the drop 6.5444297e-08 m per square metre of distance
for curvature and refraction. Columns whose ridge reaches the top row, whose
horizon lies below the picture, behind which the data ends within 300 m, or
without terrain are skipped. Prints drawn minus reference in degrees: the
median and extremes per distance band, beyond 1 km and within 200 m.
Without the SRTM files it says so and ends with 0."""
import argparse
import bisect
import json
import math
import os
import sys
from array import array

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'tests'))
from check_colour import rgba_rows  # noqa: E402

EARTH_RADIUS = 6371008.8
CURVATURE = 6.5444297e-08
FAR = 312474.5625
VOID = -32768


class Posts:
    """The SRTM3 files of a folder, 1201 x 1201 big-endian posts each."""

    def __init__(self, folder):
        self.files = {}
        for name in sorted(os.listdir(folder)):
            if len(name) == 11 and name.endswith('.hgt') and name[0] in 'NS' and name[3] in 'EW':
                south = int(name[1:3]) * (1 if name[0] == 'N' else -1)
                west = int(name[4:7]) * (1 if name[3] == 'E' else -1)
                posts = array('h')
                with open(os.path.join(folder, name), 'rb') as f:
                    posts.frombytes(f.read())
                if len(posts) != 1201 * 1201:
                    continue
                if sys.byteorder == 'little':
                    posts.byteswap()
                self.files[(south, west)] = posts

    def elevation(self, latitude, longitude):
        """Bilinear between the four posts; None where one is void or absent."""
        south, west = math.floor(latitude), math.floor(longitude)
        posts = self.files.get((south, west))
        if posts is None:
            return None
        r = (south + 1 - latitude) * 1200.0
        c = (longitude - west) * 1200.0
        r0, c0 = min(int(r), 1199), min(int(c), 1199)
        fr, fc = r - r0, c - c0
        i = r0 * 1201 + c0
        a, b, d, e = posts[i], posts[i + 1], posts[i + 1201], posts[i + 1202]
        if VOID in (a, b, d, e):
            return None
        top = a + fc * (b - a)
        bottom = d + fc * (e - d)
        return top + fr * (bottom - top)


def march(posts, latitude, longitude, azimuth, eye):
    """(tangent, distance, first void) of the horizon along the azimuth."""
    phi, lam = math.radians(latitude), math.radians(longitude)
    sin_phi, cos_phi = math.sin(phi), math.cos(phi)
    sin_az, cos_az = math.sin(azimuth), math.cos(azimuth)
    best, where, void = -math.inf, 0.0, math.inf
    d = 2.0
    while d <= FAR:
        delta = d / EARTH_RADIUS
        sin_d, cos_d = math.sin(delta), math.cos(delta)
        sin_lat = sin_phi * cos_d + cos_phi * sin_d * cos_az
        lat = math.asin(sin_lat)
        lon = lam + math.atan2(sin_az * sin_d * cos_phi, cos_d - sin_phi * sin_lat)
        e = posts.elevation(math.degrees(lat), math.degrees(lon))
        if e is None:
            void = min(void, d)
        else:
            t = (e - d * d * CURVATURE - eye) / d
            if t > best:
                best, where = t, d
        d += min(max(d / 400.0, 1.0), 30.0)
    return best, where, void


class Camera:
    """The driver's view-projection (column-major, world x east, y up, z
    south); directions are projected with w = 0, so the eye drops out."""

    def __init__(self, matrix):
        self.m = matrix

    def ndc(self, azimuth, elevation):
        m = self.m
        x = math.sin(azimuth) * math.cos(elevation)
        y = math.sin(elevation)
        z = -math.cos(azimuth) * math.cos(elevation)
        w = m[3] * x + m[7] * y + m[11] * z
        return ((m[0] * x + m[4] * y + m[8] * z) / w, (m[1] * x + m[5] * y + m[9] * z) / w)


def solve(f, target, lo, hi):
    """f(v) = target for an increasing f on [lo, hi], by bisection."""
    for _ in range(60):
        mid = (lo + hi) / 2
        if f(mid) < target:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def is_terrain(row, x):
    r, g, b = row[4 * x], row[4 * x + 1], row[4 * x + 2]
    return max(r, g, b) - min(r, g, b) > 24


def spread(values):
    values = sorted(values)
    if not values:
        return 'none'
    median = values[len(values) // 2]
    below = sum(v < 0 for v in values) / len(values)
    return (f'{len(values)} columns, median {median:+.2f}, lowest {values[0]:+.2f}, '
            f'highest {values[-1]:+.2f}, below {below:.0%}')


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('picture')
    parser.add_argument('labels')
    parser.add_argument('place', help='LAT,LON of the viewpoint')
    parser.add_argument('azimuth', type=float, help='view direction, degrees')
    parser.add_argument('--eye-offset', type=float, default=2.0)
    parser.add_argument('--eye', type=float)
    parser.add_argument('--dem', default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'shared', 'data', 'dem'))
    args = parser.parse_args()
    if not os.path.isdir(args.dem):
        print(f'skipped: no SRTM files in {args.dem}')
        return
    posts = Posts(args.dem)
    latitude, longitude = (float(v) for v in args.place.split(','))
    ground = posts.elevation(latitude, longitude)
    if ground is None:
        sys.exit(f'no posts at {args.place}')
    eye = args.eye if args.eye is not None else ground + args.eye_offset

    with open(args.labels) as f:
        report = json.load(f)
    camera = Camera(report['matrix'])
    width, rows = rgba_rows(args.picture)
    height = len(rows)
    print(f'posts\' ground {ground:.2f} m, march eye {eye:.2f} m, '
          f'picture\'s eye {report["eye"][1]:.2f} m')

    centre = math.radians(args.azimuth)
    bands = [0, 200, 1000, 3000, 10000, 30000, 80000, math.inf]
    by_band = [[] for _ in bands[:-1]]
    for x in range(1, width, 2):
        top = next((y for y in range(height) if is_terrain(rows[y], x)), None)
        if top is None or top == 0:
            continue  # no terrain, or the ridge is above the picture
        ndc_x = (x + 0.5) / width * 2 - 1
        azimuth = solve(lambda a: camera.ndc(a, 0.0)[0], ndc_x, centre - 1.5, centre + 1.5)
        tangent, distance, void = march(posts, latitude, longitude, azimuth, eye)
        if distance <= 0 or void < distance + 300.0:
            continue  # no horizon, or the data ends behind it
        reference = math.atan(tangent)
        if camera.ndc(azimuth, reference)[1] < -1:
            continue  # the horizon is below the picture
        drawn = solve(lambda e: camera.ndc(azimuth, e)[1], 1 - 2.0 * top / height, -1.5, 1.5)
        band = bisect.bisect_right(bands, distance) - 1
        by_band[band].append(math.degrees(drawn - reference))

    for band, values in enumerate(by_band):
        if values:
            print(f'  {bands[band]:6.0f}-{min(bands[band + 1], 1e6):<7.0f} m: {spread(values)}')
    print('beyond 1 km:', spread([v for band in by_band[2:] for v in band]))
    print('within 200 m:', spread(by_band[0]))


if __name__ == '__main__':
    main()
