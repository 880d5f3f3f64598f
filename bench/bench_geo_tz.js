#!/usr/bin/env node
// Times the npm package geo-tz ("all" data set, cache warmed) on the time-zone
// reference points, for comparison with BM_TimeZoneLookup in bench_astro.
// Usage: node bench/bench_geo_tz.js   (after scripts/setup installed geo-tz)
'use strict';
const fs = require('fs');
const path = require('path');
const root = path.join(__dirname, '..');
const geoTz = require(path.join(root, 'tools/npm/geo-tz/node_modules/geo-tz/dist/find-all.js'));
const csv = path.join(root, '..', 'shared', 'data', 'timezones', 'tz_reference_points.csv');
const points = fs.readFileSync(csv, 'utf8').trim().split('\n').slice(1)
  .map((line) => line.split(',')).map((f) => [Number(f[1]), Number(f[2])]);

geoTz.preCache();
for (const [lat, lon] of points) geoTz.find(lat, lon);  // warm up
const rounds = 50;
const start = process.hrtime.bigint();
let sink = 0;
for (let r = 0; r < rounds; ++r) {
  for (const [lat, lon] of points) sink += geoTz.find(lat, lon).length;
}
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
const lookups = rounds * points.length;
console.log(`geo-tz: ${lookups} lookups in ${seconds.toFixed(3)} s, ` +
  `${(lookups / seconds).toFixed(0)} lookups/s, ${(seconds / lookups * 1e6).toFixed(2)} us/lookup (${sink})`);
