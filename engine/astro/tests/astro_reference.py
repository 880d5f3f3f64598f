#!/usr/bin/env python3
"""Reference positions of sun and moon from python3-ephem (libastro), for the
cross-check in AstroReferenceTest. Exits with 77 when ephem is missing.

Output lines (whitespace separated):
  P jd lat lon height  sunRA sunDec sunAz sunAlt  moonRA moonDec moonAz moonAlt
    moonDistKm moonPhase                       (geocentric apparent RA/Dec of
    date in hours/degrees; az/alt topocentric without refraction, degrees)
  E jd lat lon height body kind eventJd        (flat-horizon rise/set of the
    body's centre with refraction at 1013 hPa, 10 C, within jd +- 1.5 days)
"""
import math
import sys

try:
    import ephem
except ImportError:
    sys.exit(77)

PLACES = [
    (46.0207, 7.7491, 1620),     # Zermatt
    (69.6492, 18.9553, 10),      # Tromso, high latitude
    (-33.9249, 18.4241, 0),      # Cape Town, southern hemisphere
    (39.7392, -104.9903, 1609),  # Denver, western longitudes
    (-54.8019, -68.3030, 20),    # Ushuaia, far south
]
DUBLIN = 2415020.0
KM_PER_AU = 149597870.7


def dates():
    start, end = 2378496.5, 2488069.5  # 1800-01-01 .. 2100-01-01
    n = 200
    for i in range(n):
        yield start + (end - start) * i / n + ((i * 0.618034) % 1.0)


def main():
    out = sys.stdout
    for i, jd in enumerate(dates()):
        for lat, lon, height in PLACES:
            obs = ephem.Observer()
            obs.lat, obs.lon = str(lat), str(lon)
            obs.elevation = height
            obs.pressure = 0
            obs.date = ephem.Date(jd - DUBLIN)
            obs.epoch = obs.date
            sun, moon = ephem.Sun(), ephem.Moon()
            sun.compute(obs)
            moon.compute(obs)
            geocentric = ephem.Moon(obs.date)  # distance from the Earth's centre
            out.write('P %.8f %.4f %.4f %d %.9f %.9f %.9f %.9f %.9f %.9f %.9f %.9f %.3f %.6f\n' % (
                jd, lat, lon, height,
                math.degrees(sun.g_ra) / 15, math.degrees(sun.g_dec),
                math.degrees(sun.az), math.degrees(sun.alt),
                math.degrees(moon.g_ra) / 15, math.degrees(moon.g_dec),
                math.degrees(moon.az), math.degrees(moon.alt),
                geocentric.earth_distance * KM_PER_AU, geocentric.moon_phase))
            if i % 4:
                continue
            obs.pressure, obs.temp, obs.horizon = 1013, 10, '0'
            for name, body in (('Sun', ephem.Sun()), ('Moon', ephem.Moon())):
                for kind, search in (('rise', obs.next_rising), ('set', obs.next_setting)):
                    obs.date = ephem.Date(jd - 1.5 - DUBLIN)
                    while obs.date + DUBLIN < jd + 1.5:
                        try:
                            event = search(body, use_center=True)
                        except (ephem.AlwaysUpError, ephem.NeverUpError):
                            obs.date = obs.date + 0.25
                            continue
                        if event + DUBLIN > jd + 1.5:
                            break
                        out.write('E %.8f %.4f %.4f %d %s %s %.8f\n' % (
                            jd, lat, lon, height, name, kind, event + DUBLIN))
                        obs.date = event + ephem.minute
            obs.pressure = 0


if __name__ == '__main__':
    main()
