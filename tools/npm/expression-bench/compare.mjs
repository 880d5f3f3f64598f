// Runs the C++ benchmark and the JavaScript evaluator timing on the same cases and prints,
// per case, both times and the speed ratio, then the geometric mean of the evaluation ratios.
// Usage: node compare.mjs <path to bench_map> [runs]
//
// Both sides are timed in CPU time of one thread (the C++ benchmark's cpu_time; node runs
// single-threaded, so its process CPU time is the evaluating thread's), which a busy machine
// stretches far less than wall-clock time. The two sides take turns, run after run.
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
// Other work on a shared machine only ever slows a run down, so beside the median the fastest
// of the runs is given for each side: the least disturbed measurement of both.
const logSums = { median: 0, best: 0 };
let count = 0;
console.log(`${runs} run(s) of each side, CPU time per call; speed-up of medians and of the fastest runs`);
console.log('case                      kind      c++ median  js median   speed-up |  c++ best   js best   speed-up');
for (const name of [...new Set(names)]) {
    for (const [kind, key] of [['evaluate', `BM_Evaluate/${name}`], ['parse', `BM_Parse/${name}`]]) {
        if (nativeRuns[0][key] === undefined) continue;
        const cppMedian = median(nativeRuns.map((r) => r[key]));
        const jsMedian = median(jsRuns.map((r) => r[key]));
        const cppBest = Math.min(...nativeRuns.map((r) => r[key]));
        const jsBest = Math.min(...jsRuns.map((r) => r[key]));
        const medianRatio = jsMedian / cppMedian;
        const bestRatio = jsBest / cppBest;
        if (kind === 'evaluate') {
            logSums.median += Math.log(medianRatio);
            logSums.best += Math.log(bestRatio);
            count++;
        }
        console.log(
            `${name.padEnd(26)}${kind.padEnd(9)}${cppMedian.toFixed(1).padStart(11)}${jsMedian.toFixed(1).padStart(11)}` +
                `${medianRatio.toFixed(2).padStart(10)}x |${cppBest.toFixed(1).padStart(10)}${jsBest.toFixed(1).padStart(10)}` +
                `${bestRatio.toFixed(2).padStart(10)}x`,
        );
    }
}
console.log(
    `geometric mean evaluation speed-up: ${Math.exp(logSums.median / count).toFixed(2)}x of medians, ` +
        `${Math.exp(logSums.best / count).toFixed(2)}x of the fastest runs (target 5x)`,
);
