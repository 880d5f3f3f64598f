// Writes engine/map/tests/fixtures/legacy-style-results.json: the values that the public map
// style package's own legacy function and filter evaluators give for a table of
// (function or filter, zoom, feature) cases, and the v8 property reference of the fill, line and
// background layers. The package is used as a black box: only its exported functions are called.
//
//   npm ci && node generate.mjs
import {createFunction, featureFilter, latest} from '@maplibre/maplibre-gl-style-spec';
import {writeFileSync, mkdirSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = join(here, '../../../engine/map/tests/fixtures/legacy-style-results.json');

// Property descriptions as the reference gives them; "property" names the value type the
// engine converts with.
const spec = (layer, property) => {
    const group = latest[`paint_${layer}`][property] ? `paint_${layer}` : `layout_${layer}`;
    return {property, ...latest[group][property]};
};

const zooms = (...zs) => zs.map((zoom) => ({zoom}));
const features = (zoom, ...props) => props.map((properties) => ({zoom, properties}));

const functions = [
    ['camera exponential sorted', 'line-width', {stops: [[5, 1], [0, 0]]}, zooms(-1, 0, 2.5, 5, 7)],
    ['camera exponential base', 'line-width', {base: 2, stops: [[0, 1], [10, 100]]}, zooms(0, 3, 5, 9.5, 12)],
    ['camera interval', 'line-width', {type: 'interval', stops: [[10, 1], [12, 2]]}, zooms(5, 10, 11, 12, 13)],
    ['camera enum interval', 'line-cap', {stops: [[10, 'round'], [12, 'square']]}, zooms(5, 10, 11.9, 12, 20)],
    ['camera colour', 'line-color', {stops: [[0, 'red'], [10, 'blue']]}, zooms(-2, 0, 5, 10, 11)],
    ['camera colour interval', 'fill-color', {type: 'interval', stops: [[0, '#fff'], [6, 'rgba(0,0,255,0.5)']]}, zooms(3, 6, 8)],
    ['camera default', 'fill-opacity', {stops: [[0, 0.25], [10, 0.75]], default: 0.5}, zooms(0, 5, 10)],
    ['camera duplicate stops', 'line-width', {stops: [[0, 1], [0, 2], [10, 3]]}, zooms(0, 5, 10)],
    ['camera boolean', 'fill-antialias', {stops: [[0, true], [5, false]]}, zooms(0, 4.9, 5, 9)],
    ['camera pair', 'fill-translate', {stops: [[0, [0, 0]], [10, [10, 20]]]}, zooms(0, 2.5, 10, 15)],
    ['camera join', 'line-join', {type: 'interval', stops: [[0, 'bevel'], [14, 'round']]}, zooms(0, 13, 14)],
    ['source exponential', 'line-width', {property: 'p', stops: [[0, 0], [10, 100]]},
        features(3, {p: 5}, {p: 0}, {p: 20}, {p: 'x'}, {})],
    ['source exponential default', 'line-width', {property: 'p', stops: [[0, 0], [10, 100]], default: 7},
        features(3, {p: 5}, {p: 'x'}, {})],
    ['source interval', 'fill-opacity', {property: 'p', type: 'interval', stops: [[1, 0.1], [5, 0.5]], default: 0.9},
        features(3, {p: 0}, {p: 1}, {p: 4.99}, {p: 5}, {p: true}, {})],
    ['source categorical number', 'fill-opacity', {property: 'p', type: 'categorical', stops: [[2.2, 0.1], [2.9, 0.2], [3, 0.3], [-1.5, 0.4]], default: 0.9},
        features(3, {p: 2}, {p: 2.2}, {p: 2.9}, {p: 3}, {p: -1}, {p: -1.5}, {p: '3'}, {})],
    ['source categorical string', 'line-color', {property: 'class', type: 'categorical', stops: [['a', 'red'], ['b', 'blue']], default: 'black'},
        features(3, {class: 'a'}, {class: 'b'}, {class: 'c'}, {class: 1}, {})],
    ['source categorical boolean', 'line-width', {property: 'flag', type: 'categorical', stops: [[true, 4]]},
        features(3, {flag: true}, {flag: false}, {})],
    ['source categorical boolean both', 'line-width', {property: 'flag', type: 'categorical', stops: [[true, 4], [false, 2]], default: 3},
        features(3, {flag: true}, {flag: false}, {flag: 1}, {})],
    ['source categorical join', 'line-join', {property: 'k', type: 'categorical', stops: [['x', 'round'], ['y', 'bevel']], default: 'miter'},
        features(3, {k: 'x'}, {k: 'y'}, {k: 'z'})],
    ['source identity number', 'line-width', {property: 'w', type: 'identity'}, features(3, {w: 3}, {w: 'x'}, {})],
    ['source identity number default', 'line-width', {property: 'w', type: 'identity', default: 2}, features(3, {w: 3}, {w: 'x'}, {})],
    ['source identity colour', 'fill-color', {property: 'c', type: 'identity', default: 'green'}, features(3, {c: 'red'}, {c: 'nope'}, {})],
    ['source identity join', 'line-join', {property: 'j', type: 'identity'}, features(3, {j: 'round'}, {j: 'bevel'})],
    ['composite exponential', 'line-width', {property: 'p', stops: [[{zoom: 0, value: 0}, 0], [{zoom: 0, value: 10}, 10], [{zoom: 10, value: 0}, 0], [{zoom: 10, value: 10}, 100]]},
        [{zoom: 0, properties: {p: 5}}, {zoom: 5, properties: {p: 5}}, {zoom: 10, properties: {p: 5}}, {zoom: 12, properties: {p: 10}}]],
    ['composite exponential base', 'line-width', {property: 'p', base: 2, stops: [[{zoom: 0, value: 0}, 0], [{zoom: 0, value: 10}, 10], [{zoom: 10, value: 0}, 0], [{zoom: 10, value: 10}, 100]]},
        [{zoom: 0, properties: {p: 5}}, {zoom: 5, properties: {p: 5}}, {zoom: 10, properties: {p: 10}}]],
    ['composite interval', 'fill-opacity', {property: 'p', type: 'interval', stops: [[{zoom: 0, value: 0}, 0.1], [{zoom: 0, value: 5}, 0.5], [{zoom: 10, value: 0}, 0.2], [{zoom: 10, value: 5}, 1]]},
        [{zoom: 0, properties: {p: 6}}, {zoom: 5, properties: {p: 6}}, {zoom: 5, properties: {p: 1}}, {zoom: 10, properties: {p: 5}}]],
    ['composite categorical', 'line-width', {property: 'k', type: 'categorical', stops: [[{zoom: 0, value: 'a'}, 1], [{zoom: 10, value: 'a'}, 3], [{zoom: 10, value: 'b'}, 5]], default: 2},
        [{zoom: 0, properties: {k: 'a'}}, {zoom: 5, properties: {k: 'a'}}, {zoom: 10, properties: {k: 'b'}}, {zoom: 5, properties: {k: 'c'}}]],
    ['composite categorical enum', 'line-join', {property: 'k', type: 'categorical', stops: [[{zoom: 0, value: 'a'}, 'bevel'], [{zoom: 10, value: 'a'}, 'round']], default: 'miter'},
        [{zoom: 0, properties: {k: 'a'}}, {zoom: 9, properties: {k: 'a'}}, {zoom: 10, properties: {k: 'a'}}, {zoom: 10, properties: {k: 'b'}}]],
];

const filterFeatures = [
    {type: 1, properties: {class: 'a', rank: 3, name: 'x'}, id: 1},
    {type: 2, properties: {class: 'b', rank: 5}, id: 2},
    {type: 3, properties: {class: 'c', rank: '5', name: 'm'}, id: 5},
    {type: 3, properties: {rank: 7.5, flag: true}},
    {type: 2, properties: {class: 'a', a: 1, b: 2}, id: 'five'},
];

const filters = [
    ['==', 'class', 'a'], ['!=', 'class', 'a'], ['<', 'rank', 5], ['>=', 'rank', 5], ['>', 'rank', 4],
    ['<=', 'name', 'm'], ['==', 'rank', '5'], ['==', 'flag', true],
    ['in', 'class', 'a', 'b'], ['!in', 'class', 'a', 'b'], ['in', 'rank', 3, '5'],
    ['!has', 'name'], ['has', '$id'], ['has', '$type'],
    ['==', '$type', 'Polygon'], ['!=', '$type', 'Point'], ['in', '$type', 'Point', 'LineString'], ['!in', '$type', 'Polygon'],
    ['==', '$id', 5], ['!=', '$id', 5], ['in', '$id', 1, 2], ['<', '$id', 3],
    ['all', ['==', 'a', 1], ['==', 'b', 2]], ['any', ['==', 'class', 'c'], ['<', 'rank', 4]],
    ['none', ['==', 'class', 'a'], ['==', 'class', 'b']], ['all'], ['any'], ['none'],
    ['all', ['any', ['==', 'class', 'a'], ['has', '$id']], ['!', ['==', 'rank', 3]]],
    ['any', ['all', ['in', 'class', 'a', 'c'], ['!has', 'flag']], ['==', '$type', 'Point']],
];

const colorArray = (c) => [c.r, c.g, c.b, c.a];
const plain = (value) => {
    if (value && typeof value === 'object' && 'r' in value && 'g' in value)
        return {color: colorArray(value)};
    return value === undefined ? null : value;
};

const functionCases = functions.map(([name, property, fn, inputs]) => {
    const layer = property.split('-')[0];
    const propertySpec = spec(layer, property);
    const evaluator = createFunction(fn, propertySpec);
    const outputs = inputs.map(({zoom, properties}) => {
        try {
            return plain(evaluator.kind === 'camera' ? evaluator.evaluate({zoom})
                : evaluator.evaluate({zoom}, {properties: properties ?? {}, type: 1}));
        } catch (e) {
            return {error: String(e.message)};
        }
    });
    return {name, property, function: fn, inputs, outputs};
});

const filterCases = filters.map((filter) => {
    const compiled = featureFilter(filter);
    return {
        filter,
        outputs: filterFeatures.map((feature) => compiled.filter({zoom: 10}, feature)),
    };
});

const reference = {};
for (const layer of ['fill', 'line', 'background']) {
    // "visibility" is every layer's own; it is kept once, under the last layer.
    for (const kind of ['paint', 'layout']) {
        for (const [name, p] of Object.entries(latest[`${kind}_${layer}`])) {
            reference[name] = {
                layer, kind, type: p.type, default: p.default ?? null,
                values: p.values ? Object.keys(p.values) : null,
                propertyType: p['property-type'],
                dataDriven: String(p['property-type']).includes('data-driven'),
                transition: Boolean(p.transition),
            };
        }
    }
}

mkdirSync(dirname(out), {recursive: true});
// One case per line, so that a change of the table shows as a change of its lines.
const lines = (items) => '[\n  ' + items.map((item) => JSON.stringify(item)).join(',\n  ') + '\n ]';
const referenceLines = '{\n  ' + Object.entries(reference)
    .map(([name, p]) => `${JSON.stringify(name)}: ${JSON.stringify(p)}`).join(',\n  ') + '\n }';
writeFileSync(out, `{\n "functions": ${lines(functionCases)},\n "filterFeatures": ${lines(filterFeatures)},\n` +
    ` "filters": ${lines(filterCases)},\n "reference": ${referenceLines}\n}\n`);
console.log(`wrote ${functionCases.length} functions, ${filterCases.length} filters, ${Object.keys(reference).length} properties to ${out}`);
