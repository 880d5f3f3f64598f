// Reads of the user table straight from the database, for what the server's
// own queries cannot ask through an index (a case-blind match of an
// address). A small pool of its own, bound parameters only; a statement that
// takes longer than a few seconds fails, and its caller falls back.
const path = require('path');
const { createRequire } = require('module');

const STATEMENT_MS = 5000;
let pool = null;

function userTablePool() {
  if (!pool) {
    const requireNpm = createRequire(path.join(process.env.ORVANTA_PARSE_SERVER_DIR, 'package.json'));
    const { Pool } = requireNpm('pg');
    pool = new Pool({
      connectionString: process.env.ORVANTA_DATABASE_URI,
      max: 4,
      statement_timeout: STATEMENT_MS,
      query_timeout: STATEMENT_MS,
      connectionTimeoutMillis: STATEMENT_MS,
    });
    // A connection the database ended (a restart): the pool drops it and
    // makes a new one when asked; the process goes on.
    pool.on('error', (error) => console.error(`user table: ${error.message}`));
  }
  return pool;
}

// Runs a statement ({text, values}) and answers its rows.
async function queryUserTable(statement) {
  const result = await userTablePool().query(statement);
  return result.rows;
}

module.exports = { queryUserTable };
