// Runs the C++ benchmark and the JavaScript evaluator timing on the same cases and prints the speed ratios.
// Usage: node compare.mjs <path to bench_map>
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const benchBinary = process.argv[2];
if (!benchBinary) {
    console.error('usage: node compare.mjs <path to bench_map>');
    process.exit(2);
}
const native = JSON.parse(execFileSync(benchBinary, ['--benchmark_format=json'], { encoding: 'utf8', maxBuffer: 1 << 26 }));
const script = fileURLToPath(new URL('bench.mjs', import.meta.url));
const js = JSON.parse(execFileSync(process.execPath, [script], { encoding: 'utf8' }));

const nativeNs = {};
for (const b of native.benchmarks) {
    const factor = { ns: 1, us: 1e3, ms: 1e6, s: 1e9 }[b.time_unit] ?? 1;
    nativeNs[b.name] = b.real_time * factor;
}
let logSum = 0;
let count = 0;
console.log('case                      kind       c++ ns   js ns   speed-up');
for (const [name, t] of Object.entries(js)) {
    for (const [kind, jsNs, key] of [['evaluate', t.evaluateNs, `BM_Evaluate/${name}`], ['parse', t.parseNs, `BM_Parse/${name}`]]) {
        const cppNs = nativeNs[key];
        if (cppNs === undefined) continue;
        const ratio = jsNs / cppNs;
        if (kind === 'evaluate') { logSum += Math.log(ratio); count++; }
        console.log(`${name.padEnd(26)}${kind.padEnd(9)}${cppNs.toFixed(1).padStart(8)}${jsNs.toFixed(1).padStart(8)}${ratio.toFixed(2).padStart(10)}x`);
    }
}
const mean = Math.exp(logSum / count);
console.log(`geometric mean evaluation speed-up: ${mean.toFixed(2)}x (target 5x)`);
