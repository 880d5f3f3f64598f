// The test backend: Parse Server with this folder's cloud code, the mail
// recorder and the test-token auth adapters, plus a small stand-in of the
// Google authorisation server (authorise, then token with PKCE), all on one
// loopback port (and, when asked, over https on another address too).
// Configured by the environment that backend-ctl sets.
const path = require('path');
const crypto = require('crypto');
const fs = require('fs');
const https = require('https');
const { createRequire } = require('module');

const npmDir = process.env.ORVANTA_PARSE_SERVER_DIR;
const requireNpm = createRequire(path.join(npmDir, 'package.json'));
const express = requireNpm('express');
const { ParseServer } = requireNpm('parse-server');
const testTokenAuth = require('./adapters/test-token-auth');
const { guardBodies, limitsFromEnv, passwordAcceptable } = require('./guards');
const { hideLockouts } = require('./login-answers');
const { lockClasses } = require('./class-permissions');
const { keptSpellings, spellingNamed } = require('./cloud/stored-spellings');
const { queryUserTable } = require('./cloud/user-table');

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};
const port = Number(env('ORVANTA_BACKEND_PORT'));
const base = `http://127.0.0.1:${port}`;
const authKey = env('ORVANTA_TEST_AUTH_KEY');
const googleClientId = env('ORVANTA_GOOGLE_CLIENT_ID');
const appleClientId = env('ORVANTA_APPLE_CLIENT_ID');

async function main() {
  const limits = limitsFromEnv(process.env);
  // The sign-in providers offered; the guard refuses any other provider's
  // data, which Parse would take to that provider's servers.
  const auth = {
    google: { module: testTokenAuth('google'), key: authKey, clientId: googleClientId },
    apple: { module: testTokenAuth('apple'), key: authKey, clientId: appleClientId },
  };
  const server = new ParseServer({
    appId: env('ORVANTA_APP_ID'),
    masterKey: env('ORVANTA_MASTER_KEY'),
    masterKeyIps: ['127.0.0.1', '::1'],
    databaseURI: env('ORVANTA_DATABASE_URI'),
    cloud: path.join(__dirname, 'cloud', 'main.js'),
    serverURL: `${base}/parse`,
    publicServerURL: `${base}/parse`,
    appName: 'Orvanta',
    allowClientClassCreation: false,
    enableAnonymousUsers: false,
    // Guessing: an account refuses even its right password for a while after
    // a few wrong ones, and each address may try only so often.
    accountLockout: { threshold: limits.lockoutThreshold, duration: limits.lockoutMinutes, unlockOnPasswordReset: true },
    passwordPolicy: {
      validatorCallback: passwordAcceptable,
      validationError: 'A password needs at least 6 characters and no white space.',
      resetTokenValidityDuration: 24 * 3600,
    },
    // The limits per address (logins, look-ups with sign-ups, mails) are the
    // guard's (guards.js): the server's own limiter reads the path with its
    // query string and lets batches past.

    // A session ends after 30 days without use; logins keep only the newest
    // few (cloud code), so a token left behind does not live on for a year.
    sessionLength: 30 * 24 * 3600,
    extendSessionOnUse: true,
    expireInactiveSessions: true,
    maxUploadSize: limits.maxBody,
    maxLimit: 1000,
    databaseOptions: { allowPublicExplain: false },
    requestComplexity: { includeDepth: 3, includeCount: 10, queryDepth: 4, subqueryDepth: 2 },
    enforcePrivateUsers: true,
    verifyUserEmails: false,
    emailAdapter: {
      module: path.join(__dirname, 'adapters', 'mail-recorder.js'),
      options: { file: env('ORVANTA_MAIL_FILE') },
    },
    auth,
    logsFolder: env('ORVANTA_LOGS_DIR'),
    logLevel: process.env.ORVANTA_BACKEND_LOG_LEVEL || 'error',
    encodeParseObjectInCloudFunction: true,
    enableInsecureAuthAdapters: false,
    silent: true,
  });
  await server.start();

  // The addresses of a session's user, as the user reads them (none when
  // the server does not answer within seconds: the request then counts).
  const ownAddresses = async (session) => {
    const reply = await fetch(`${base}/parse/users/me`, {
      headers: { 'X-Parse-Application-Id': env('ORVANTA_APP_ID'), 'X-Parse-Session-Token': session },
      signal: AbortSignal.timeout(5000),
    });
    if (!reply.ok) return null;
    const user = await reply.json();
    return { email: user.email, username: user.username };
  };

  // The spelling an account keeps an address under (spellingNamed), looked
  // for in the e-mail, and for a user name (which a login also reads as an
  // e-mail) in the user name too; null when the database does not answer
  // within seconds: the one form is used.
  const storedSpelling = async (field, value, normal) => {
    const columns = field === 'email' ? ['email'] : ['username', 'email'];
    try {
      return spellingNamed(await keptSpellings(queryUserTable, columns, [...new Set([value, normal])], normal),
        value, normal);
    } catch (error) {
      console.error(`stored spelling: ${error.message}`);
      return null;
    }
  };

  const app = express();
  // Bodies are bounded and their nesting checked before the server parses
  // them: a cloud function's parameters are small.
  app.use('/parse', hideLockouts, guardBodies({
    limits, masterKey: env('ORVANTA_MASTER_KEY'), providers: Object.keys(auth), ownAddresses, storedSpelling,
    pages: {
      parseForm: express.urlencoded({ extended: false }),
      resendFailure: `${base}/parse/apps/link_send_fail.html`,
    },
  }), server.app);

  // Stand-in of the Google authorisation server. The consent screen is
  // skipped: the user named by login_hint agrees at once.
  const codes = new Map();
  const signer = testTokenAuth('google');
  app.get('/oauth/authorize', (req, res) => {
    const q = req.query;
    if (q.client_id !== googleClientId || q.response_type !== 'code' || q.code_challenge_method !== 'S256'
        || typeof q.code_challenge !== 'string' || typeof q.redirect_uri !== 'string'
        || !/^http:\/\/127\.0\.0\.1:\d+\//.test(q.redirect_uri)) {
      res.status(400).send('bad authorisation request');
      return;
    }
    const code = crypto.randomBytes(16).toString('hex');
    codes.set(code, { challenge: q.code_challenge, redirect: q.redirect_uri, email: String(q.login_hint || '') });
    const target = new URL(q.redirect_uri);
    target.searchParams.set('code', code);
    if (q.state) target.searchParams.set('state', String(q.state));
    res.redirect(302, target.toString());
  });
  app.post('/oauth/token', express.urlencoded({ extended: false }), (req, res) => {
    const b = req.body || {};
    const entry = codes.get(b.code);
    codes.delete(b.code);
    const challenge = crypto.createHash('sha256').update(String(b.code_verifier || '')).digest('base64url');
    if (!entry || b.grant_type !== 'authorization_code' || b.client_id !== googleClientId
        || b.redirect_uri !== entry.redirect || challenge !== entry.challenge) {
      res.status(400).json({ error: 'invalid_grant' });
      return;
    }
    const sub = 'g' + crypto.createHash('sha256').update(entry.email).digest('hex').slice(0, 20);
    const now = Math.floor(Date.now() / 1000);
    const idToken = signer.sign({
      iss: 'https://accounts.google.com', aud: googleClientId, sub, email: entry.email,
      name: entry.email.split('@')[0], iat: now, exp: now + 3600,
    }, authKey);
    res.json({ id_token: idToken, access_token: 'test', token_type: 'Bearer', expires_in: 3600 });
  });

  await new Promise((resolve) => app.listen(port, '127.0.0.1', resolve));
  // Also over https on an address of the caller's choosing (the tests of a
  // backend on the machine's own interface), with its certificate and key.
  if (process.env.ORVANTA_BACKEND_TLS_HOST) {
    const tls = {
      cert: fs.readFileSync(env('ORVANTA_BACKEND_TLS_CERT')),
      key: fs.readFileSync(env('ORVANTA_BACKEND_TLS_KEY')),
    };
    await new Promise((resolve) => https.createServer(tls, app)
      .listen(Number(env('ORVANTA_BACKEND_TLS_PORT')), process.env.ORVANTA_BACKEND_TLS_HOST, resolve));
  }
  await lockClasses(`${base}/parse`, env('ORVANTA_APP_ID'), env('ORVANTA_MASTER_KEY'));
  console.log(`backend ready on ${base}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
