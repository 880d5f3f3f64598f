#!/usr/bin/env python3
"""Reference values for the periodic-term tables, from python3-erfa (the
IAU SOFA routines, written apart from this code), for SeriesReferenceTest.
Exits with 77 when erfa is missing.

Output lines, one per date (TT Julian days from 1800 to 2100):
  jd  moonLon moonLat moonDistKm  dPsi dEps  earthLon earthLat earthR
  - moon: eraMoon98, the complete lunar series of Meeus chapter 47 (the same
    tables as ours), turned from GCRS back to the mean ecliptic and equinox
    of date with the IAU 2006 precession angles it used (degrees, km);
  - nutation: eraNut80, the complete IAU 1980 series whose largest 63 terms
    form Meeus's table 22.A (arc seconds);
  - Earth: eraEpv00 heliocentric Earth, to the mean ecliptic and equinox of
    date likewise (degrees, AU).
"""
import math
import sys
import warnings

try:
    import erfa
    import numpy as np
except ImportError:
    sys.exit(77)

KM_PER_AU = 149597870.7


def to_ecliptic_of_date(jd, p):
    gamb, phib, psib, _ = erfa.pfw06(jd, 0.0)
    r = erfa.ir()
    r = erfa.rz(psib, r)
    r = erfa.rx(-phib, r)
    r = erfa.rz(-gamb, r)
    q = r.T @ np.asarray(p)
    lon = math.degrees(math.atan2(q[1], q[0])) % 360
    lat = math.degrees(math.atan2(q[2], math.hypot(q[0], q[1])))
    return lon, lat, float(np.linalg.norm(q))


def main():
    # eraEpv00 warns outside 1900-2100; its accuracy there is still far
    # better than the truncated series it checks.
    warnings.simplefilter('ignore')
    start, end, n = 2378496.5, 2488069.5, 200
    for i in range(n + 1):
        jd = start + (end - start) * i / n + ((i * 0.618034) % 1.0)
        moon_lon, moon_lat, moon_au = to_ecliptic_of_date(jd, erfa.moon98(jd, 0.0)['p'])
        dpsi, deps = erfa.nut80(jd, 0.0)
        helio = erfa.epv00(jd, 0.0)[0]['p']
        earth_lon, earth_lat, earth_r = to_ecliptic_of_date(jd, helio)
        sys.stdout.write('%.8f %.10f %.10f %.6f %.6f %.6f %.10f %.10f %.10f\n' % (
            jd, moon_lon, moon_lat, moon_au * KM_PER_AU,
            math.degrees(dpsi) * 3600, math.degrees(deps) * 3600,
            earth_lon, earth_lat, earth_r))


if __name__ == '__main__':
    main()
