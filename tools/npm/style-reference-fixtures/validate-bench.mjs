// Times JSON.parse plus the public package's style validation (validateStyleMin) on one style file, for the map style
// benchmark to compare its whole load with. Prints the median time of one pass in nanoseconds.
//   node validate-bench.mjs STYLE.json [passes]
import {validateStyleMin} from '@maplibre/maplibre-gl-style-spec';
import {readFileSync} from 'node:fs';

const text = readFileSync(process.argv[2], 'utf8');
const passes = Number(process.argv[3] ?? 200);
const times = [];
for (let i = 0; i < passes + 20; ++i) {
    const start = process.hrtime.bigint();
    validateStyleMin(JSON.parse(text));
    const elapsed = Number(process.hrtime.bigint() - start);
    if (i >= 20)
        times.push(elapsed);
}
times.sort((a, b) => a - b);
console.log(times[Math.floor(times.length / 2)]);
