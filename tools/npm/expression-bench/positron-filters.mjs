// Times the public style evaluator's feature filters of a style over the
// features in a JSON file (written by the map benchmark from the real tiles:
// {"features": [{"layer": source layer, "type": 1|2|3, "properties": {...}}],
// "layers": [ids of the style layers to evaluate]}): each feature against
// the filter of every listed style layer that reads its source layer, at
// zoom 14. Prints CPU nanoseconds per evaluation and the count of a round.
//   node positron-filters.mjs STYLE.json FEATURES.json
import { readFileSync } from 'node:fs';
import { featureFilter } from '@maplibre/maplibre-gl-style-spec';

const style = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const input = JSON.parse(readFileSync(process.argv[3], 'utf8'));
const wanted = new Set(input.layers);
const filtersByLayer = new Map();
for (const layer of style.layers) {
    if (!layer['source-layer'] || !wanted.has(layer.id)) continue;
    const list = filtersByLayer.get(layer['source-layer']) ?? [];
    list.push(featureFilter(layer.filter));
    filtersByLayer.set(layer['source-layer'], list);
}
const work = input.features.map((f) => ({
    feature: { type: f.type, properties: f.properties, id: undefined },
    filters: filtersByLayer.get(f.layer) ?? [],
}));
const globals = { zoom: 14 };
let passed = 0;
let evaluations = 0;
function round() {
    for (const w of work) {
        for (const filter of w.filters) {
            if (filter.filter(globals, w.feature)) passed++;
            evaluations++;
        }
    }
}
round();  // warm up the JIT
evaluations = 0;
let rounds = 0;
const start = process.cpuUsage();
let used;
do {
    round();
    rounds++;
    used = process.cpuUsage(start);
} while ((used.user + used.system) < 2e6);
console.log(((used.user + used.system) * 1e3) / evaluations, evaluations / rounds, passed > 0 ? 1 : 0);
