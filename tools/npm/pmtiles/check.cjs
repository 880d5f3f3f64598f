// Reference answers from the npm pmtiles package for the data tests.
//   node check.cjs ids FILE   FILE: JSON [[z,x,y],...] -> [{id, zxy}] with
//                             id = zxyToTileId(z,x,y), zxy = tileIdToZxy(id)
//   node check.cjs dir FILE [IDS]
//                             FILE: an uncompressed directory; prints its
//                             first four columns as parsed by readVarint;
//                             with IDS (a JSON file [id,...]) it prints
//                             instead what findTile answers for each id
//                             (the entry, or null)
//   node check.cjs header FILE
//                             FILE: the first 127 bytes of an archive; prints
//                             bytesToHeader's fields (bytes 118 on differ
//                             from the standard and are left out)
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
  if (process.argv[4]) {
    const ids = JSON.parse(fs.readFileSync(process.argv[4], "utf8"));
    process.stdout.write(JSON.stringify(ids.map((id) => pmtiles.findTile(entries, id))));
  } else {
    process.stdout.write(JSON.stringify(entries));
  }
} else if (mode === "header") {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const h = pmtiles.bytesToHeader(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + 127));
  for (const key of ["centerZoom", "centerLon", "centerLat", "etag"]) delete h[key];
  process.stdout.write(JSON.stringify(h));
} else {
  process.stderr.write("usage: check.cjs ids|dir|header FILE\n");
  process.exit(2);
}
