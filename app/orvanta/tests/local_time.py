#!/usr/bin/env python3
"""Checks the local time the window shows for its viewpoint against the
system's zone rules (zoneinfo), from the ready report of `orvanta
--ready-file` (utcOffsetHours: how far ahead of UTC the local times the
engine shows are).

  local_time.py READY ZONE

The offset must be the zone's now (Nepal's 5 h 45 min, not a whole hour
and not UTC's 0).
"""
import datetime
import json
import sys
import zoneinfo

ready, zone_name = sys.argv[1:3]
report = json.load(open(ready, encoding='utf-8'))
zone = zoneinfo.ZoneInfo(zone_name)
expected = datetime.datetime.now(zone).utcoffset().total_seconds() / 3600
shown = report.get('utcOffsetHours')
print(f'local times shown {shown} h from UTC, {zone_name} now {expected} h')
if shown is None or abs(shown - expected) > 1e-6:
    sys.exit(f'the window shows local times {shown} h from UTC, {zone_name} is {expected} h')
print('ok')
