// What the backend checks before Parse Server sees a request: the size and
// nesting of bodies and queries, who may make sessions, and the limits of
// logins, look-ups and mails (each a setting, read from the environment,
// with the default given here).

const { routeOf, methodOf, kindsOf, addressesNamed, isLookup, makeLimiter } = require('./rate-limits');

const MAX_DEPTH = 32;

function limitsFromEnv(environment) {
  const number = (name, fallback) => {
    const value = Number(environment[name]);
    return Number.isSafeInteger(value) && value > 0 ? value : fallback;
  };
  return {
    // Requests of one address within one window.
    rateWindowSeconds: number('ORVANTA_RATE_WINDOW_SECONDS', 60),
    loginsPerWindow: number('ORVANTA_LOGINS_PER_WINDOW', 100),
    resetMailsPerWindow: number('ORVANTA_RESET_MAILS_PER_WINDOW', 10),
    lookupsPerWindow: number('ORVANTA_LOOKUPS_PER_WINDOW', 60),
    signUpsPerWindow: number('ORVANTA_SIGNUPS_PER_WINDOW', 100),
    lockoutThreshold: number('ORVANTA_LOCKOUT_THRESHOLD', 5),
    lockoutMinutes: number('ORVANTA_LOCKOUT_MINUTES', 15),
    // Bytes of a cloud function's body, and of any other body.
    maxFunctionBody: number('ORVANTA_MAX_FUNCTION_BODY', 64 * 1024),
    maxBody: number('ORVANTA_MAX_BODY', 1024 * 1024),
  };
}

// The client's own rule: at least 6 characters as a person counts them, no
// white space anywhere.
const graphemes = new Intl.Segmenter('en', { granularity: 'grapheme' });
function passwordAcceptable(password) {
  if (typeof password !== 'string' || /[\s\u0085\u2028\u2029]/u.test(password)) return false;
  let count = 0;
  for (const _ of graphemes.segment(password)) {
    count += 1;
    if (count >= 6) return true;
  }
  return false;
}

// The deepest nesting of arrays and objects in a JSON text (strings skipped).
function nestingDepth(text) {
  let depth = 0;
  let deepest = 0;
  let inString = false;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 0x5c) i += 1;
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) {
      inString = true;
    } else if (c === 0x7b || c === 0x5b) {
      depth += 1;
      if (depth > deepest) deepest = depth;
    } else if (c === 0x7d || c === 0x5d) {
      depth -= 1;
    }
  }
  return deepest;
}

function refuse(res, status, code, error) {
  res.status(status).json({ code, error });
}

// Sessions come from logins only: the sessions route, and the upgrade of an
// old session, would hand a signed-in client as many more as it asks for
// (they skip the class permissions).
function makesSession(method, route, masterKey) {
  return method === 'POST' && (route === '/sessions' || route === '/upgradetorevocablesession') && !masterKey;
}

// The deepest nesting of any value of the query (a `where` is JSON text).
function queryDepth(value) {
  if (typeof value === 'string') return nestingDepth(value);
  if (value && typeof value === 'object') return Math.max(0, ...Object.values(value).map(queryDepth));
  return 0;
}

// Reads the body within `bound`; `done` gets its text, or nothing when the
// request was refused.
function readBody(req, res, bound, done) {
  const declared = Number(req.headers['content-length']);
  if (Number.isFinite(declared) && declared > bound) {
    refuse(res, 413, 130, 'The request body is too large.');
    req.resume();
    return;
  }
  const chunks = [];
  let size = 0;
  let refused = false;
  req.on('data', (chunk) => {
    if (refused) return;
    size += chunk.length;
    if (size > bound) {
      refused = true;
      refuse(res, 413, 130, 'The request body is too large.');
      return;
    }
    chunks.push(chunk);
  });
  req.on('error', () => {
    if (!refused) {
      refused = true;
      refuse(res, 400, 107, 'The request body could not be read.');
    }
  });
  req.on('end', () => {
    if (!refused) done(Buffer.concat(chunks).toString('utf8'));
  });
}

// What the requests inside a batch ask for: the limited kinds of each, the
// addresses they name, and whether one of them makes a session or is a
// batch itself.
function batchContents(body, mount, masterKey) {
  const kinds = [];
  const named = [];
  let forbidden = false;
  const requests = body && typeof body === 'object' && Array.isArray(body.requests) ? body.requests : [];
  for (const request of requests) {
    if (!request || typeof request !== 'object') continue;
    const route = routeOf(request.path, mount);
    const method = methodOf(request.method, request.body);
    if (route === null || route === '/batch' || makesSession(method, route, masterKey)
        || makesSession(String(request.method || '').toUpperCase(), route, masterKey)) {
      forbidden = true;
    } else {
      kinds.push(...kindsOf(method, route));
      const addresses = addressesNamed(method, route, request.body);
      if (addresses) named.push(addresses);
    }
  }
  return { kinds, named, forbidden };
}

// The look-ups among the named addresses: those that are not the caller's
// own. The caller's own are asked of `ownAddresses` only when needed.
async function lookupsAmong(named, session, ownAddresses) {
  if (named.length === 0) return [];
  let own = null;
  if (session) {
    try {
      own = await ownAddresses(session);
    } catch {
      own = null;
    }
  }
  return named.filter((addresses) => isLookup(addresses, own)).map(() => 'lookup');
}

// The session a request is made in: its header, or the body's field.
function sessionOf(req, body) {
  const header = req.headers['x-parse-session-token'];
  if (typeof header === 'string' && header !== '') return header;
  const field = body && typeof body === 'object' ? body._SessionToken : undefined;
  return typeof field === 'string' && field !== '' ? field : null;
}

// Reads the body of a request with one (all but file uploads and the forms
// of the password pages, which have parsers of their own) within its
// bound, refuses one too large or too deeply nested, the query likewise,
// counts the request (and each one inside a batch) against the limits of
// its address, and hands the parsed body on; Parse Server's own parser then
// finds it read. `ownAddresses(session)` answers the {email, username} of
// the session's user (null when unknown): a user record saved with those
// unchanged is no look-up.
function guardBodies(limits, ownAddresses = async () => null) {
  const limiter = makeLimiter(limits);
  return (req, res, next) => {
    const route = routeOf(req.path);
    if (route === null) {
      refuse(res, 400, 107, 'The request path could not be read.');
      req.resume();
      return;
    }
    const masterKey = Boolean(req.headers['x-parse-master-key']);
    if (makesSession(String(req.method).toUpperCase(), route, masterKey)) {
      refuse(res, 403, 119, 'Sessions are made by logging in.');
      req.resume();
      return;
    }
    // As the router reads it: doubled slashes collapsed, any case.
    const rawPath = req.path.replace(/\/+/g, '/').toLowerCase();
    const ownParser = (prefix) => rawPath.startsWith(prefix) && route.startsWith(prefix);
    if (ownParser('/files/') || ownParser('/apps/')) {
      next();
      return;
    }
    if (queryDepth(req.query) > MAX_DEPTH) {
      refuse(res, 400, 107, 'The request query is nested too deeply.');
      req.resume();
      return;
    }
    const bound = route.startsWith('/functions/') ? limits.maxFunctionBody : limits.maxBody;
    readBody(req, res, bound, async (text) => {
      let body;
      if (text.trim() !== '') {
        if (nestingDepth(text) > MAX_DEPTH) {
          refuse(res, 400, 107, 'The request body is nested too deeply.');
          return;
        }
        try {
          body = JSON.parse(text);
        } catch (error) {
          refuse(res, 400, 107, 'The request body is not valid JSON.');
          return;
        }
      }
      const method = methodOf(req.method, body);
      if (makesSession(method, route, masterKey)) {
        refuse(res, 403, 119, 'Sessions are made by logging in.');
        return;
      }
      const kinds = kindsOf(method, route);
      const named = [];
      const addresses = addressesNamed(method, route, body);
      if (addresses) named.push(addresses);
      if (route === '/batch') {
        const inside = batchContents(body, req.baseUrl.toLowerCase(), masterKey);
        if (inside.forbidden) {
          refuse(res, 403, 119, 'A batch may not make sessions or hold batches.');
          return;
        }
        kinds.push(...inside.kinds);
        named.push(...inside.named);
      }
      kinds.push(...(await lookupsAmong(named, sessionOf(req, body), ownAddresses)));
      const tooMany = limiter(req.ip, kinds);
      if (tooMany) {
        refuse(res, 429, 100, tooMany);
        return;
      }
      // A request without a body reads as one with an empty object, as the
      // server's own parser leaves it.
      req.body = body === undefined ? {} : body;
      next();
    });
  };
}

module.exports = { guardBodies, limitsFromEnv, passwordAcceptable, nestingDepth };
