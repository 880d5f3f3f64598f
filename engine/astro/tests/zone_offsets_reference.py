#!/usr/bin/env python3
"""UTC offsets from Python's zoneinfo (system tzdata) for TimeZoneTest:
regular dates over 1900-2037 and the minutes around every transition of a
few years. Output: zone year month day hour minute offset-hours."""
from datetime import datetime, timedelta, timezone
import sys

try:
    from zoneinfo import ZoneInfo
except ImportError:
    sys.exit(77)

ZONES = ['Europe/Zurich', 'America/New_York', 'Australia/Sydney', 'Asia/Kolkata',
         'Asia/Kathmandu', 'America/St_Johns', 'Pacific/Chatham', 'Europe/Moscow',
         'America/Sao_Paulo', 'Africa/Casablanca', 'Antarctica/Troll', 'Etc/GMT+10',
         'America/Nuuk', 'Asia/Shanghai', 'Europe/Dublin']


def offset(zone, when):
    return when.astimezone(zone).utcoffset().total_seconds() / 3600


def main():
    out = sys.stdout
    for name in ZONES:
        zone = ZoneInfo(name)
        for year in (1900, 1916, 1940, 1945, 1970, 1985, 2000, 2010, 2019, 2024, 2037):
            for month in range(1, 13):
                when = datetime(year, month, 15, 12, 30, tzinfo=timezone.utc)
                out.write('%s %d %d %d %d %d %.6f\n' % (name, year, month, 15, 12, 30, offset(zone, when)))
        for year in (1916, 1980, 2024, 2030):
            when = datetime(year, 1, 1, tzinfo=timezone.utc)
            previous = offset(zone, when)
            while when.year == year:
                now = offset(zone, when)
                if now != previous:
                    # Transitions fall on whole hours of UTC or on half hours.
                    step = when - timedelta(hours=1)
                    while offset(zone, step) == previous:
                        step += timedelta(minutes=1)
                    for t in (step - timedelta(minutes=1), step):
                        out.write('%s %d %d %d %d %d %.6f\n' % (
                            name, t.year, t.month, t.day, t.hour, t.minute, offset(zone, t)))
                    previous = now
                when += timedelta(hours=1)


if __name__ == '__main__':
    main()
