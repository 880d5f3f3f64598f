// Times createExpression and evaluate of the public JavaScript style expression evaluator on cases.json.
// Prints one JSON object: nanoseconds per parse and per evaluation for each case.
// Times are CPU time of this process (user + system), so that a busy machine
// stretches them less than wall-clock time would.
import { readFileSync } from 'node:fs';
import { createExpression } from '@maplibre/maplibre-gl-style-spec';

const here = new URL('.', import.meta.url);
const cases = JSON.parse(readFileSync(new URL('cases.json', here), 'utf8'));

function specFor(type) {
    return { type, 'property-type': 'data-driven', expression: { interpolated: true, parameters: ['zoom', 'feature'] } };
}

function timeLoop(fn, minimumMs) {
    let iterations = 1000;
    for (;;) {
        const start = process.cpuUsage();
        for (let i = 0; i < iterations; i++) fn(i);
        const used = process.cpuUsage(start);
        const elapsed = (used.user + used.system) * 1e3;
        if (elapsed >= minimumMs * 1e6) return elapsed / iterations;
        iterations *= 4;
    }
}

const results = {};
let sink = 0;
for (const c of cases.expressions) {
    const spec = specFor(c.type);
    const parsed = createExpression(c.expression, spec);
    if (parsed.result !== 'success') throw new Error(`${c.name}: ${JSON.stringify(parsed.value)}`);
    const expression = parsed.value;
    const pairs = [];
    for (const zoom of cases.zooms) for (const feature of cases.features) pairs.push([{ zoom }, feature]);
    // Pairs are cycled with a wrapping counter, as the C++ benchmark does (a modulo per
    // iteration would add a division to every timed evaluation here only).
    let k = 0;
    // Warm up the JIT before measuring.
    timeLoop(() => {
        const [g, f] = pairs[k];
        if (++k === pairs.length) k = 0;
        sink ^= expression.evaluate(g, f) ? 1 : 0;
    }, 200);
    k = 0;
    const evaluateNs = timeLoop(() => {
        const [g, f] = pairs[k];
        if (++k === pairs.length) k = 0;
        if (expression.evaluate(g, f) !== undefined) sink++;
    }, 500);
    const parseNs = timeLoop(() => { if (createExpression(c.expression, spec).result === 'success') sink++; }, 300);
    results[c.name] = { parseNs, evaluateNs };
}
if (sink === -1) console.error(sink);
console.log(JSON.stringify(results));
