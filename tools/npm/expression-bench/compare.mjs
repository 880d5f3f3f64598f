// Runs the C++ benchmark and the JavaScript evaluator timing on the same cases and prints,
// per case, both times and the speed ratio, then the geometric mean of the evaluation ratios.
// Usage: node compare.mjs <path to bench_map> [runs]
//
// Both sides are timed in CPU time of one thread (the C++ benchmark's cpu_time; node runs
// single-threaded, so its process CPU time is the evaluating thread's), which a busy machine
// stretches far less than wall-clock time. With several runs each figure is the median.
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const benchBinary = process.argv[2];
const runs = Number(process.argv[3] ?? 3);
if (!benchBinary || !(runs >= 1)) {
    console.error('usage: node compare.mjs <path to bench_map> [runs]');
    process.exit(2);
}
const script = fileURLToPath(new URL('bench.mjs', import.meta.url));

function nativeRun() {
    const out = execFileSync(benchBinary, ['--benchmark_format=json', '--benchmark_min_time=0.5'], {
        encoding: 'utf8',
        maxBuffer: 1 << 26,
    });
    const times = {};
    for (const b of JSON.parse(out).benchmarks) {
        const factor = { ns: 1, us: 1e3, ms: 1e6, s: 1e9 }[b.time_unit] ?? 1;
        times[b.name] = b.cpu_time * factor;
    }
    return times;
}

function jsRun() {
    const out = execFileSync(process.execPath, ['--single-threaded', script], { encoding: 'utf8' });
    const times = {};
    for (const [name, t] of Object.entries(JSON.parse(out))) {
        times[`BM_Evaluate/${name}`] = t.evaluateNs;
        times[`BM_Parse/${name}`] = t.parseNs;
    }
    return times;
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const mid = sorted.length >> 1;
    return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

const nativeRuns = [];
const jsRuns = [];
for (let i = 0; i < runs; i++) {
    nativeRuns.push(nativeRun());
    jsRuns.push(jsRun());
}
const names = Object.keys(jsRuns[0]).map((key) => key.replace(/^BM_(Evaluate|Parse)\//, ''));
let logSum = 0;
let count = 0;
console.log(`median of ${runs} run(s), CPU time per call`);
console.log('case                      kind        c++ ns     js ns   speed-up');
for (const name of [...new Set(names)]) {
    for (const [kind, key] of [['evaluate', `BM_Evaluate/${name}`], ['parse', `BM_Parse/${name}`]]) {
        if (nativeRuns[0][key] === undefined) continue;
        const cppNs = median(nativeRuns.map((r) => r[key]));
        const jsNs = median(jsRuns.map((r) => r[key]));
        const ratio = jsNs / cppNs;
        if (kind === 'evaluate') {
            logSum += Math.log(ratio);
            count++;
        }
        console.log(
            `${name.padEnd(26)}${kind.padEnd(9)}${cppNs.toFixed(1).padStart(9)}${jsNs.toFixed(1).padStart(10)}${ratio.toFixed(2).padStart(10)}x`,
        );
    }
}
console.log(`geometric mean evaluation speed-up: ${Math.exp(logSum / count).toFixed(2)}x (target 5x)`);
