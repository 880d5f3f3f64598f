// Reference answers from the npm pmtiles package for the data tests.
//   node check.cjs ids FILE   FILE: JSON [[z,x,y],...] -> [{id, zxy}] with
//                             id = zxyToTileId(z,x,y), zxy = tileIdToZxy(id)
//   node check.cjs dir FILE   FILE: an uncompressed directory; prints its
//                             first four columns as parsed by readVarint
const fs = require("fs");
const pmtiles = require("pmtiles");

const [mode, file] = process.argv.slice(2);
if (mode === "ids") {
  const table = JSON.parse(fs.readFileSync(file, "utf8"));
  const out = table.map(([z, x, y]) => {
    const id = pmtiles.zxyToTileId(z, x, y);
    return { id: String(id), zxy: pmtiles.tileIdToZxy(id) };
  });
  process.stdout.write(JSON.stringify(out));
} else if (mode === "dir") {
  const p = { buf: new Uint8Array(fs.readFileSync(file)), pos: 0 };
  const n = pmtiles.readVarint(p);
  const entries = [];
  let last = 0;
  for (let i = 0; i < n; i++) {
    last += pmtiles.readVarint(p);
    entries.push({ tileId: last, runLength: 0, length: 0, offset: 0 });
  }
  for (let i = 0; i < n; i++) entries[i].runLength = pmtiles.readVarint(p);
  for (let i = 0; i < n; i++) entries[i].length = pmtiles.readVarint(p);
  for (let i = 0; i < n; i++) {
    const v = pmtiles.readVarint(p);
    entries[i].offset = v === 0 && i > 0 ? entries[i - 1].offset + entries[i - 1].length : v - 1;
  }
  process.stdout.write(JSON.stringify(entries));
} else {
  process.stderr.write("usage: check.cjs ids|dir FILE\n");
  process.exit(2);
}
