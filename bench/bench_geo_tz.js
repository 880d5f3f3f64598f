#!/usr/bin/env node
// Times the npm package geo-tz ("all" data set, cache warmed) on the time-zone
// reference points, for comparison with BM_TimeZoneLookup in bench_astro.
// Usage: node bench/bench_geo_tz.js [RUNS]   (after scripts/setup installed geo-tz)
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
// Wall-clock and CPU time (the latter comparable with Google Benchmark's CPU
// column on a busy machine); the median of several runs.
const rounds = 50;
const runs = Number(process.argv[2] || 5);
const results = [];
let sink = 0;
for (let run = 0; run < runs; ++run) {
  const cpuStart = process.cpuUsage();
  const start = process.hrtime.bigint();
  for (let r = 0; r < rounds; ++r) {
    for (const [lat, lon] of points) sink += geoTz.find(lat, lon).length;
  }
  const wall = Number(process.hrtime.bigint() - start) / 1e9;
  const cpu = process.cpuUsage(cpuStart);
  results.push({ wall, cpu: (cpu.user + cpu.system) / 1e6 });
}
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
const lookups = rounds * points.length;
const wall = median(results.map((r) => r.wall));
const cpu = median(results.map((r) => r.cpu));
console.log(`geo-tz: ${lookups} lookups per run, median of ${runs} runs: ` +
  `wall ${(wall / lookups * 1e6).toFixed(2)} us/lookup (${(lookups / wall).toFixed(0)}/s), ` +
  `cpu ${(cpu / lookups * 1e6).toFixed(2)} us/lookup (${(lookups / cpu).toFixed(0)}/s) [${sink}]`);
