#!/usr/bin/python3
"""Checks the local time the window shows for its viewpoint against the
system's zone rules (zoneinfo) and python3-ephem, from the ready report of
`orvanta --ready-file` (utcOffsetHours, sunRiseSet "↑hh:mm, ↓hh:mm").

  local_time.py READY ZONE LAT LON ELEVATION

The offset must be the zone's now; the sun's rise and set, which the window
finds behind the terrain, must lie between the astronomical rise and set of
the day in that zone (with a little room for the high eye's lower horizon).
Exits 77 when ephem is missing.
"""
import datetime
import json
import re
import sys
import zoneinfo

try:
    import ephem
except ImportError:
    print('skipped: python3-ephem is not installed')
    sys.exit(77)

ready, zone_name, lat, lon, elevation = sys.argv[1:6]
report = json.load(open(ready, encoding='utf-8'))
zone = zoneinfo.ZoneInfo(zone_name)
now = datetime.datetime.now(zone)
expected = now.utcoffset().total_seconds() / 3600
shown = report.get('utcOffsetHours')
print(f'offset shown {shown} h, {zone_name} now {expected} h; sun "{report.get("sunRiseSet")}"')
if shown is None or abs(shown - expected) > 1e-6:
    sys.exit(f'the window shows local times {shown} h from UTC, {zone_name} is {expected} h')

match = re.fullmatch(r'↑(\d\d):(\d\d)( [-+]1d)?, ↓(\d\d):(\d\d)( [-+]1d)?', report.get('sunRiseSet', ''))
if not match:
    sys.exit(f'no sun times in "{report.get("sunRiseSet")}"')
observer = ephem.Observer()
observer.lat, observer.lon, observer.elevation = lat, lon, float(elevation)
noon = now.replace(hour=12, minute=0, second=0, microsecond=0)
observer.date = ephem.Date(noon.astimezone(datetime.timezone.utc).replace(tzinfo=None))
sun = ephem.Sun()


def local(date):
    return ephem.Date(date).datetime().replace(tzinfo=datetime.timezone.utc).astimezone(zone)


rise, set_ = local(observer.previous_rising(sun)), local(observer.next_setting(sun))
margin = datetime.timedelta(minutes=20)
for label, hours, minutes, other_day, low, high in (
        ('rise', match[1], match[2], match[3], rise - margin, set_),
        ('set', match[4], match[5], match[6], rise, set_ + margin)):
    if other_day:
        continue  # a rise or set on another day has no clock time of this one
    at = noon.replace(hour=int(hours), minute=int(minutes))
    print(f'{label} shown {at:%H:%M}, astronomical day {rise:%H:%M} to {set_:%H:%M} {zone_name}')
    if not low <= at <= high:
        sys.exit(f'the sun\'s {label} at {at:%H:%M} is not within the day of {zone_name} '
                 f'({rise:%H:%M} to {set_:%H:%M})')
print('ok')
