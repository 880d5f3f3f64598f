#!/usr/bin/env node
// Times the backend's address rule (app/cloud/server/cloud/addresses.js
// normalAddress): a short address, the worst forms at the limit of 254
// characters (dots, combining marks, full-width letters), and the same forms
// far beyond it (refused before any work), to show the time stays flat.
// Usage: node bench/bench_addresses.js [RUNS]
'use strict';
const path = require('path');
const { normalAddress } = require(path.join(__dirname, '..', 'app/cloud/server/cloud/addresses.js'));

const limit = 254;
const cases = [
  ['short address', 'Anna.Muster@Example.org'],
  ['dots at the limit', `a@${'.'.repeat(limit - 3)}x`],
  ['combining marks at the limit', `a@b${'\u0301\u0316'.repeat((limit - 3) / 2)}`.slice(0, limit)],
  ['full-width at the limit', `${'\uff41'.repeat(limit - 6)}@x.de.`],
  ['dots, 150,000', `a@${'.'.repeat(150000)}x`],
  ['combining marks, 1 MB', `a@b${'\u0301\u0316'.repeat(250000)}`],
];

// Wall-clock and CPU time per call, the median of several runs.
const runs = Number(process.argv[2] || 5);
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
let sink = 0;
for (const [name, text] of cases) {
  const calls = 2000;
  for (let i = 0; i < 100; i += 1) sink += String(normalAddress(text)).length;  // warm up
  const walls = [];
  const cpus = [];
  for (let run = 0; run < runs; run += 1) {
    const cpuStart = process.cpuUsage();
    const start = process.hrtime.bigint();
    for (let i = 0; i < calls; i += 1) sink += String(normalAddress(text)).length;
    walls.push(Number(process.hrtime.bigint() - start) / 1e3 / calls);
    const cpu = process.cpuUsage(cpuStart);
    cpus.push((cpu.user + cpu.system) / calls);
  }
  const result = normalAddress(text);
  console.log(`${name.padEnd(30)} ${String(text.length).padStart(7)} units: `
    + `wall ${median(walls).toFixed(2)} us, cpu ${median(cpus).toFixed(2)} us per call`
    + (result instanceof Error ? ' (refused)' : ''));
}
console.log(`[${sink}]`);
