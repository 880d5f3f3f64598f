// Times the public JavaScript vector tile decoder over tile files: every
// layer, feature, property and geometry, as the map decoding benchmark
// decodes them. The files are read first; only the decoding is timed, after
// a warm-up round for the JIT. Prints CPU nanoseconds per round over all the
// tiles and the feature count of a round.
//   node decode.mjs TILE.pbf...
import { readFileSync } from 'node:fs';
import Pbf from 'pbf';
import { VectorTile } from '@mapbox/vector-tile';

const tiles = process.argv.slice(2).map((path) => readFileSync(path));
let sink = 0;
function round() {
    let features = 0;
    for (const bytes of tiles) {
        const tile = new VectorTile(new Pbf(bytes));
        for (const name in tile.layers) {
            const layer = tile.layers[name];
            for (let i = 0; i < layer.length; i++) {
                const feature = layer.feature(i);
                sink += Object.keys(feature.properties).length;
                sink += feature.loadGeometry().length;
                features++;
            }
        }
    }
    return features;
}
const features = round();
let rounds = 0;
const start = process.cpuUsage();
let used;
do {
    round();
    rounds++;
    used = process.cpuUsage(start);
} while (used.user + used.system < 2e6);
console.log(((used.user + used.system) * 1e3) / rounds, features, sink > 0 ? 1 : 0);
