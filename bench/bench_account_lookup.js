#!/usr/bin/env node
// Times the backend's case-blind look-up of an address (an account stored
// as "Bench.Owner@Example.org", asked for in lower case) against a user
// table of 50,000 and of 200,000 accounts, beside a table of 1,000 as the
// reference in the same run: logins, "userExists" look-ups (no password
// hash, the look-up alone) and the user-table rows one login reads.
// It starts its own test backend (app/cloud/server/backend-ctl) and stops it.
// Usage: node bench/bench_account_lookup.js [CALLS]
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const root = path.join(__dirname, '..');
const ctl = path.join(root, 'app/cloud/server/backend-ctl');
const calls = Number(process.argv[2] || 20);
const sizes = [1000, 50000, 200000];  // the first is the reference
const typed = 'bench.owner@example.org';
const stored = 'Bench.Owner@Example.org';

const state = fs.mkdtempSync(path.join(os.tmpdir(), 'orvanta-bench-lookup-'));
const high = { ORVANTA_LOGINS_PER_WINDOW: '1000000', ORVANTA_LOOKUPS_PER_WINDOW: '1000000',
  ORVANTA_RESET_MAILS_PER_WINDOW: '1000000', ORVANTA_BACKEND_OWNER: String(process.pid) };
const started = spawnSync(ctl, ['start', state], { env: { ...process.env, ...high }, stdio: 'inherit' });
if (started.status !== 0) {
  console.error(`the test backend did not start (status ${started.status})`);
  process.exit(started.status === 77 ? 77 : 1);
}
const env = Object.fromEntries(fs.readFileSync(path.join(state, 'backend.env'), 'utf8').trim().split('\n')
  .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));

function sql(statement) {
  const result = spawnSync('/usr/lib/postgresql/15/bin/psql', ['-h', '127.0.0.1', '-p', env.ORVANTA_DATABASE_PORT,
    '-U', 'orvanta', '-d', 'orvanta', '-v', 'ON_ERROR_STOP=1', '-At', '-c', statement],
  { env: { ...process.env, PGPASSWORD: env.ORVANTA_DATABASE_PASSWORD }, encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`psql: ${result.stderr}`);
  return result.stdout.trim();
}

// One request on a connection of its own (an idle kept connection may be
// closed by the server just as it is reused).
function call(route, body) {
  const text = JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const request = http.request(`${env.ORVANTA_BACKEND_URL}${route}`, {
      method: 'POST',
      agent: false,
      headers: { 'X-Parse-Application-Id': env.ORVANTA_APP_ID, 'Content-Type': 'application/json',
        'Content-Length': Buffer.byteLength(text) },
    }, (reply) => {
      const chunks = [];
      reply.on('data', (chunk) => chunks.push(chunk));
      reply.on('end', () => {
        const answer = JSON.parse(Buffer.concat(chunks).toString('utf8'));
        if (reply.statusCode >= 300) reject(new Error(`${route}: ${JSON.stringify(answer)}`));
        else resolve(answer);
      });
    });
    request.on('error', reject);
    request.end(text);
  });
}

// Median wall time of one call, in milliseconds.
async function timed(route, body) {
  const times = [];
  for (let i = 0; i < calls; i += 1) {
    const start = process.hrtime.bigint();
    await call(route, body);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

// The rows of the user table read so far. The database's server processes
// hand their counts over as they end: they are ended first (the backend
// makes new connections when next asked).
function userRowsRead() {
  const others = "FROM pg_stat_activity WHERE backend_type = 'client backend' AND pid <> pg_backend_pid()";
  sql(`SELECT count(pg_terminate_backend(pid)) ${others}`);
  while (sql(`SELECT count(*) ${others}`) !== '0') spawnSync('sleep', ['0.05']);
  return Number(sql("SELECT seq_tup_read + idx_tup_fetch FROM pg_stat_user_tables WHERE relname = '_User'"));
}

async function main() {
  const owner = await call('/users', { username: typed, email: typed, password: 'secret1' });
  sql(`UPDATE "_User" SET username = '${stored}', email = '${stored}' WHERE "objectId" = '${owner.objectId}'`);
  const login = { username: typed, password: 'secret1' };
  const rows = [];
  let accounts = 1;
  for (const size of sizes) {
    sql(`INSERT INTO "_User" ("objectId", "createdAt", "updatedAt", username, email, _rperm, _wperm, _hashed_password)
         SELECT 'bench' || g, now(), now(), 'user' || g || '@example.org', 'user' || g || '@example.org', '{*}', '{}',
                _hashed_password FROM "_User", generate_series(${accounts + 1}, ${size}) g
         WHERE "objectId" = '${owner.objectId}'`);
    sql('ANALYZE "_User"');  // as the database's autovacuum would
    accounts = size;
    await call('/login', login);  // warm up
    const before = userRowsRead();
    await call('/login', login);
    const rowsPerLogin = userRowsRead() - before;
    rows.push({ size, login: await timed('/login', login), lookup: await timed('/functions/userExists', { email: typed }),
      rowsPerLogin });
  }
  const reference = rows[0];
  console.log(`${calls} calls each, medians; ratios against ${reference.size} accounts`);
  for (const row of rows) {
    console.log(`${String(row.size).padStart(7)} accounts: login ${row.login.toFixed(1)} ms `
      + `(x${(row.login / reference.login).toFixed(2)}), look-up ${row.lookup.toFixed(1)} ms `
      + `(x${(row.lookup / reference.lookup).toFixed(2)}), user rows read per login ${row.rowsPerLogin}`);
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
}).finally(() => {
  spawnSync(ctl, ['stop', state], { stdio: 'inherit' });
});
