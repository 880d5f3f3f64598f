#!/usr/bin/env python3
"""Checks the driver's sun and moon times of one place and date, logged once
with the time-zone database ("(local)") and once without it ("(UTC)"),
against references of its own: the zone of the place by geo-tz (node), its
offset at that instant by Python's zone rules (tzdata), and each rise and
set against python3-ephem's over a flat horizon: the terrain may make a rise
later and a set earlier, by an hour at most.

    check_local_times.py LOCAL_LOG UTC_LOG LAT LON HEIGHT YYYY-MM-DDTHH:MM GEO_TZ_MODULES
"""

import datetime
import json
import os
import re
import subprocess
import sys
import zoneinfo

import ephem

LINE = re.compile(r'developer: sun at \S+ UTC: rise (?P<sun_rise>.+?), set (?P<sun_set>.+?) '
                  r'\((?P<label>[^)]*)\); moon rise (?P<moon_rise>.+?), set (?P<moon_set>.+)$')
EVENTS = ('sun_rise', 'sun_set', 'moon_rise', 'moon_set')
SLACK = datetime.timedelta(minutes=3)
TERRAIN = datetime.timedelta(hours=1)


def logged(path):
    with open(path, encoding='utf-8', errors='replace') as file:
        found = [LINE.search(line) for line in file]
    found = [match for match in found if match]
    if len(found) != 1:
        sys.exit(f'{path}: {len(found)} lines of sun and moon times, not one')
    match = found[0]
    times = {event: datetime.datetime.strptime(match.group(event), '%d. %b %Y %H:%M')
             for event in EVENTS}
    return match.group('label'), times


def zone_of(lat, lon, modules):
    script = f'console.log(JSON.stringify(require("geo-tz/all").find({lat}, {lon})));'
    names = json.loads(subprocess.run(['node', '-e', script], capture_output=True, text=True,
                                      env=dict(os.environ, NODE_PATH=modules),
                                      check=True).stdout)
    if len(names) != 1:
        sys.exit(f'geo-tz names {names} at {lat}, {lon}')
    return names[0]


def flat_horizon(lat, lon, height, body, kind, near):
    """ephem's rise or set of the body nearest to the naive UTC time NEAR."""
    observer = ephem.Observer()
    observer.lat, observer.lon, observer.elevation = str(lat), str(lon), height
    observer.date = ephem.Date(near - datetime.timedelta(hours=12))
    search = observer.next_rising if kind == 'rise' else observer.next_setting
    return search(body(), use_center=True).datetime().replace(second=0, microsecond=0)


def main():
    local_log, utc_log, lat, lon, height, when, modules = sys.argv[1:]
    lat, lon, height = float(lat), float(lon), float(height)
    local_label, local = logged(local_log)
    utc_label, utc = logged(utc_log)
    faults = []
    if local_label != 'local':
        faults.append(f'with the database the times are called "{local_label}", not "local"')
    if utc_label != 'UTC':
        faults.append(f'without the database the times are called "{utc_label}", not "UTC"')
    zone = zone_of(lat, lon, modules)
    instant = datetime.datetime.strptime(when, '%Y-%m-%dT%H:%M').replace(tzinfo=datetime.timezone.utc)
    offset = instant.astimezone(zoneinfo.ZoneInfo(zone)).utcoffset()
    print(f'{zone}: UTC{"+" if offset >= datetime.timedelta(0) else "-"}{abs(offset)}')
    for event in EVENTS:
        body = ephem.Sun if event.startswith('sun') else ephem.Moon
        kind = event.split('_')[1]
        reference = flat_horizon(lat, lon, height, body, kind, utc[event])
        print(f'{event}: {local[event]:%H:%M} local, {utc[event]:%d %H:%M} UTC, '
              f'flat horizon {reference:%d %H:%M} UTC')
        if local[event] - utc[event] != offset:
            faults.append(f'{event}: local {local[event]} is not UTC {utc[event]} + {offset}')
        early, late = (-SLACK, TERRAIN) if kind == 'rise' else (-TERRAIN, SLACK)
        if not early <= utc[event] - reference <= late:
            faults.append(f'{event}: {utc[event]} UTC, the flat horizon\'s {reference}')
    for fault in faults:
        print(f'FAIL: {fault}')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
