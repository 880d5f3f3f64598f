// Writes reference parallactic angles (degrees) computed by astronomia for a
// grid of hour angles in all four quadrants (H = 0 included), latitudes and
// declinations: engine/astro/tests/data/parallactic_astronomia.csv.
import { writeFileSync } from 'node:fs';
import { parallactic } from 'astronomia';

const rad = Math.PI / 180;
const lines = ['hour_angle_h,latitude_deg,declination_deg,angle_deg'];
for (const h of [-11.5, -9, -6, -3, -0.5, 0, 0.5, 3, 6, 9, 11.5, 12])
  for (const lat of [-70, -46.5, -10, 0, 10, 46.5, 70])
    for (const dec of [-28, -10, 0, 10, 28]) {
      const q = parallactic.parallacticAngle(lat * rad, dec * rad, h * 15 * rad) / rad;
      lines.push(`${h},${lat},${dec},${q.toPrecision(17)}`);
    }
const out = new URL('../../../engine/astro/tests/data/parallactic_astronomia.csv', import.meta.url);
writeFileSync(out, lines.join('\n') + '\n');
