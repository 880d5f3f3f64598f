#!/usr/bin/env node
// Exports the time-zone boundaries of the npm package geo-tz (its "all" data
// set: every IANA zone kept apart, also those that agree since 1970) as a
// flat binary stream of quantized rings for the database encoder.
//
// geo-tz stores its boundaries cut along a quadtree: a leaf cell is either
// covered by one or more zones, or holds the zone polygons clipped to the
// cell, or is missing (open sea). The stream carries one record per cell:
//   u8 kind (1 covered, 2 polygons, 3 sea), i32 x4 cell box (south, west,
//   north, east), then for kind 1: u16 zone count and the zone names; for
//   kind 2: u32 polygon count, each polygon: zone name, u32 ring count, each
//   ring: u32 vertex count and (i32 latitude, i32 longitude) pairs.
// The stream starts with "GTZX" and the precision byte p.
// Names are u16 length + UTF-8 bytes. Coordinates are fixed point:
// latitude * 2^(p-1) / 90 and longitude * 2^(p-1) / 180, truncated toward
// zero as the reader converts the points it looks up.
//
// Usage: geo_tz_export.js PRECISION OUTPUT [GEO_TZ_DIR]
'use strict';
const fs = require('fs');
const path = require('path');

const precision = Number(process.argv[2]);
const output = process.argv[3];
const moduleDir = process.argv[4] || path.join(__dirname, '..', 'npm', 'geo-tz', 'node_modules');
const geobuf = require(path.join(moduleDir, 'geobuf'));
const Pbf = require(path.join(moduleDir, 'pbf'));
const dataDir = path.join(moduleDir, 'geo-tz', 'data');
const index = JSON.parse(fs.readFileSync(path.join(dataDir, 'timezones.geojson.index.json')));
const dat = fs.openSync(path.join(dataDir, 'timezones.geojson.geo.dat'), 'r');

const scale = Math.pow(2, precision - 1);
// geo-tz's root cell stops 0.0001 degrees short of the poles and the
// antimeridian; the database covers the whole globe.
const edge = (v, limit) => (Math.abs(v) >= limit - 0.0001 - 1e-9 ? Math.sign(v) * limit : v);
const lat = (v) => Math.trunc((edge(v, 90) / 90) * scale);
const lon = (v) => Math.trunc((edge(v, 180) / 180) * scale);

const chunks = [];
let pending = [];
let pendingSize = 0;
function flush() {
  if (pending.length) chunks.push(Buffer.concat(pending));
  pending = [];
  pendingSize = 0;
}
function put(buffer) {
  pending.push(buffer);
  pendingSize += buffer.length;
  if (pendingSize > (1 << 20)) flush();
}
function u8(v) { const b = Buffer.alloc(1); b.writeUInt8(v); put(b); }
function u16(v) { const b = Buffer.alloc(2); b.writeUInt16LE(v); put(b); }
function u32(v) { const b = Buffer.alloc(4); b.writeUInt32LE(v); put(b); }
function name(text) { const b = Buffer.from(text, 'utf8'); u16(b.length); put(b); }
function box(cell) {
  const b = Buffer.alloc(16);
  b.writeInt32LE(lat(cell.bottom), 0);
  b.writeInt32LE(lon(cell.left), 4);
  b.writeInt32LE(lat(cell.top), 8);
  b.writeInt32LE(lon(cell.right), 12);
  put(b);
}
function ring(coordinates) {
  u32(coordinates.length);
  const b = Buffer.alloc(coordinates.length * 8);
  coordinates.forEach(([x, y], i) => {
    b.writeInt32LE(lat(y), i * 8);
    b.writeInt32LE(lon(x), i * 8 + 4);
  });
  put(b);
}

function child(cell, key) {
  const midLat = (cell.top + cell.bottom) / 2;
  const midLon = (cell.left + cell.right) / 2;
  switch (key) {
    case 'a': return { top: cell.top, bottom: midLat, left: midLon, right: cell.right };
    case 'b': return { top: cell.top, bottom: midLat, left: cell.left, right: midLon };
    case 'c': return { top: midLat, bottom: cell.bottom, left: cell.left, right: midLon };
    default: return { top: midLat, bottom: cell.bottom, left: midLon, right: cell.right };
  }
}

function walk(node, cell) {
  for (const key of ['a', 'b', 'c', 'd']) {
    const sub = child(cell, key);
    const value = node[key];
    if (value === undefined) {
      u8(3);
      box(sub);
    } else if (Array.isArray(value)) {
      u8(1);
      box(sub);
      u16(value.length);
      value.forEach((i) => name(index.timezones[i]));
    } else if (value.pos >= 0 && value.len) {
      const buffer = Buffer.alloc(value.len);
      fs.readSync(dat, buffer, 0, value.len, value.pos);
      const features = geobuf.decode(new Pbf(buffer)).features;
      const polygons = [];
      for (const feature of features) {
        const g = feature.geometry;
        const list = g.type === 'Polygon' ? [g.coordinates] : g.type === 'MultiPolygon' ? g.coordinates : [];
        for (const p of list) polygons.push([feature.properties.tzid, p]);
      }
      u8(2);
      box(sub);
      u32(polygons.length);
      for (const [tzid, rings] of polygons) {
        name(tzid);
        u32(rings.length);
        rings.forEach(ring);
      }
    } else {
      walk(value, sub);
    }
  }
}

put(Buffer.from('GTZX', 'ascii'));
u8(precision);
walk(index.lookup, { top: 89.9999, bottom: -89.9999, left: -179.9999, right: 179.9999 });
flush();
fs.writeFileSync(output, Buffer.concat(chunks));
