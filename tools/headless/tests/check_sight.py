#!/usr/bin/env python3
"""Whether listed peaks clear the terrain before them, by a ray march over the
SRTM posts themselves (bilinear between posts), independent of the engine.

The eye stands EYE metres above the posts' ground at the viewpoint. Along the
great circle to each peak the march takes 1 m steps up to 400 m, then steps
growing with the distance (at most 30 m), and stops 300 m short of the
summit (its own top). The earth's surface drops d^2 (1 - 1/6) / 2R below the
eye's plane (radius 6371 km, refraction coefficient 1/6). For each peak it
prints the summit's elevation angle, the highest angle of the terrain before
it and where that lies, the highest within 100 m (the eye's own ground), and
how far the summit stands above the line over that terrain, in metres at its
distance. It fails unless every peak named after --visible clears the terrain
by --margin degrees, and every one named after --hidden lies that far below.

Usage: check_sight.py HGT LAT,LON PEAKS_CSV [--eye M] [--margin DEG]
                      [--visible NAME ...] [--hidden NAME ...]
"""
import array
import csv
import math
import os
import sys

EARTH_RADIUS = 6371008.8
REFRACTION = 1.0 / 6.0


class Posts:
    """One SRTM3 file: 1201 x 1201 big-endian posts, row 0 at the north edge."""

    def __init__(self, path):
        name = os.path.basename(path)
        self.south = int(name[1:3]) * (1 if name[0] == 'N' else -1)
        self.west = int(name[4:7]) * (1 if name[3] == 'E' else -1)
        self.posts = array.array('h')
        with open(path, 'rb') as f:
            self.posts.frombytes(f.read())
        if sys.byteorder == 'little':
            self.posts.byteswap()
        if len(self.posts) != 1201 * 1201:
            raise SystemExit(f"{path}: not an SRTM3 file")

    def elevation(self, latitude, longitude):
        r = (self.south + 1 - latitude) * 1200.0
        c = (longitude - self.west) * 1200.0
        if not (0 <= r <= 1200 and 0 <= c <= 1200):
            return None
        r0, c0 = min(int(r), 1199), min(int(c), 1199)
        fr, fc = r - r0, c - c0
        at = lambda i, j: self.posts[i * 1201 + j]
        a, b, d, e = at(r0, c0), at(r0, c0 + 1), at(r0 + 1, c0), at(r0 + 1, c0 + 1)
        if -32768 in (a, b, d, e):
            return None
        top, bottom = a + fc * (b - a), d + fc * (e - d)
        return top + fr * (bottom - top)


def destination(latitude, longitude, azimuth, distance):
    """The point `distance` metres along the great circle of `azimuth`."""
    phi, lam = math.radians(latitude), math.radians(longitude)
    delta = distance / EARTH_RADIUS
    sin_lat = math.sin(phi) * math.cos(delta) + math.cos(phi) * math.sin(delta) * math.cos(azimuth)
    lat = math.asin(sin_lat)
    lon = lam + math.atan2(math.sin(azimuth) * math.sin(delta) * math.cos(phi),
                           math.cos(delta) - math.sin(phi) * sin_lat)
    return math.degrees(lat), math.degrees(lon)


def course(latitude, longitude, target_latitude, target_longitude):
    """Azimuth (radians) and distance (metres) of the great circle to a place."""
    phi1, phi2 = math.radians(latitude), math.radians(target_latitude)
    dlam = math.radians(target_longitude - longitude)
    azimuth = math.atan2(math.sin(dlam) * math.cos(phi2),
                         math.cos(phi1) * math.sin(phi2) -
                         math.sin(phi1) * math.cos(phi2) * math.cos(dlam))
    a = (math.sin((phi2 - phi1) / 2) ** 2 +
         math.cos(phi1) * math.cos(phi2) * math.sin(dlam / 2) ** 2)
    return azimuth, 2 * EARTH_RADIUS * math.asin(math.sqrt(a))


def drop(distance):
    return distance * distance * (1.0 - REFRACTION) / (2.0 * EARTH_RADIUS)


def sight(posts, latitude, longitude, eye, peak):
    azimuth, distance = course(latitude, longitude, peak['lat'], peak['lon'])
    summit = math.atan((peak['ele'] - drop(distance) - eye) / distance)
    best, best_at, near = -math.pi, 0.0, -math.pi
    d = 1.0
    while d < distance - 300.0:
        e = posts.elevation(*destination(latitude, longitude, azimuth, d))
        if e is not None:
            angle = math.atan((e - drop(d) - eye) / d)
            if angle > best:
                best, best_at = angle, d
            if d <= 100.0:
                near = max(near, angle)
        d += 1.0 if d < 400.0 else min(30.0, d / 400.0)
    return {'azimuth': math.degrees(azimuth) % 360, 'distance': distance,
            'summit': math.degrees(summit), 'before': math.degrees(best), 'at': best_at,
            'near': math.degrees(near),
            'above': distance * (math.tan(summit) - math.tan(best))}


def main(argv):
    if len(argv) < 4:
        raise SystemExit(__doc__)
    posts = Posts(argv[1])
    latitude, longitude = (float(v) for v in argv[2].split(','))
    with open(argv[3], newline='', encoding='utf-8') as f:
        peaks = {row['name']: {'lat': float(row['lat']), 'lon': float(row['lon']),
                               'ele': float(row['ele'])} for row in csv.DictReader(f)}
    eye_height, margin, expect, mode = 2.0, 0.25, {}, None
    args = argv[4:]
    i = 0
    while i < len(args):
        if args[i] == '--eye':
            eye_height, i = float(args[i + 1]), i + 2
        elif args[i] == '--margin':
            margin, i = float(args[i + 1]), i + 2
        elif args[i] in ('--visible', '--hidden'):
            mode, i = args[i][2:], i + 1
        else:
            expect[args[i]] = mode
            i += 1
    eye = posts.elevation(latitude, longitude) + eye_height
    print(f"posts: eye {eye:.2f} m ({eye_height:g} m above the posts' ground)")
    failed = False
    for name, wanted in expect.items():
        s = sight(posts, latitude, longitude, eye, peaks[name])
        clear = s['summit'] - s['before']
        print(f"posts: {name} at {s['azimuth']:.1f} deg, {s['distance'] / 1000:.1f} km: "
              f"{s['summit']:.2f} deg up, the terrain before it {s['before']:.2f} deg "
              f"({s['at']:.0f} m away; within 100 m {s['near']:.2f} deg): "
              f"{s['above']:+.0f} m above it")
        if (wanted == 'visible' and clear < margin) or (wanted == 'hidden' and clear > -margin):
            print(f"FAIL: {name} is not {wanted} by {margin} deg over the posts")
            failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
