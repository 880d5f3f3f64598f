// What the backend checks before Parse Server sees a request: the size and
// nesting of bodies and queries, who may write sessions, the sign-in
// providers offered, and the limits of logins, look-ups and mails (each a
// setting, read from the environment, with the default given here).

const crypto = require('crypto');
const { routeOf, methodOf, kindsOf, addressesNamed, isLookup, makeLimiter } = require('./rate-limits');
const { addressesInOneForm, unreadableNamesOf } = require('./address-forms');
const { unreadableName } = require('./cloud/addresses');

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
    // Questions whether an address has an account, sign-ups included.
    lookupsPerWindow: number('ORVANTA_LOOKUPS_PER_WINDOW', 60),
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

// Answers a refusal {status, code, error} in the server's own form.
function refuse(res, { status, code, error }) {
  res.status(status).json({ code, error });
}

// Parse's code of an address it cannot take.
const INVALID_EMAIL = 125;
const TOO_LARGE = { status: 413, code: 130, error: 'The request body is too large.' };
const UNREADABLE = (what) => ({ status: 400, code: 107, error: what });

// Whether `given` is the master key: compared in constant time, as hashes so
// that neither length tells anything. Any other value, a wrong key too, makes
// an ordinary client's request.
function isMasterKey(given, masterKey) {
  if (typeof given !== 'string' || typeof masterKey !== 'string' || masterKey === '') return false;
  const digest = (text) => crypto.createHash('sha256').update(text).digest();
  return crypto.timingSafeEqual(digest(given), digest(masterKey));
}

// Sessions come from logins only. Writing the session class, by its own
// route or the classes route, or upgrading an old session would hand a
// signed-in client (or a stolen token) as many fresh sessions as it asks
// for, beyond the bound of a user's sessions and past a logout.
function writesSessions(method, route) {
  return method !== 'GET' && method !== 'HEAD'
    && (route === '/upgradetorevocablesession' || /^\/(sessions|classes\/_session)(\/|$)/.test(route));
}

// The sign-in providers a body names (in authData or challengeData) that
// this backend does not offer: Parse would ask their servers.
function unofferedProviders(body, offered) {
  if (!body || typeof body !== 'object') return [];
  const named = [];
  for (const field of ['authData', 'challengeData']) {
    const value = body[field];
    if (value && typeof value === 'object') named.push(...Object.keys(value));
  }
  return named.filter((provider) => !offered.includes(provider));
}

const SESSIONS_FROM_LOGINS = { status: 403, code: 119, error: 'Sessions are made by logging in.' };
const NOT_OFFERED = { status: 400, code: 252, error: 'This sign-in provider is not offered.' };

// What no client may ask of one request (as `methods` name its method: the
// one written and the one its body names): a refusal {status, code, error},
// or null.
function refusalOf(methods, route, body, guard) {
  if (!guard.masterKey && methods.some((method) => writesSessions(method, route))) return SESSIONS_FROM_LOGINS;
  if (unofferedProviders(body, guard.providers).length > 0) return NOT_OFFERED;
  return null;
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
    refuse(res, TOO_LARGE);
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
      refuse(res, TOO_LARGE);
      return;
    }
    chunks.push(chunk);
  });
  req.on('error', () => {
    if (!refused) {
      refused = true;
      refuse(res, UNREADABLE('The request body could not be read.'));
    }
  });
  req.on('end', () => {
    if (!refused) done(Buffer.concat(chunks).toString('utf8'));
  });
}

// What the requests inside a batch ask for: the limited kinds of each and the
// addresses they name, or the refusal of the whole batch when one of them
// asks what no client may, is a batch itself, or calls a function with more
// than a function's body.
function batchContents(body, mount, guard) {
  const kinds = [];
  const named = [];
  const requests = body && typeof body === 'object' && Array.isArray(body.requests) ? body.requests : [];
  for (const request of requests) {
    if (!request || typeof request !== 'object') continue;
    const route = routeOf(request.path, mount);
    if (route === null) return { refusal: UNREADABLE('A path inside the batch could not be read.') };
    if (route === '/batch') return { refusal: { status: 403, code: 119, error: 'A batch may not hold batches.' } };
    // The batch routes by the method written, and a _method in the body
    // names another: both are checked.
    const method = methodOf(request.method, request.body);
    const refusal = refusalOf([method, String(request.method || '').toUpperCase()], route, request.body, guard);
    if (refusal) return { refusal };
    if (route.startsWith('/functions/')
        && Buffer.byteLength(JSON.stringify(request.body === undefined ? {} : request.body), 'utf8')
          > guard.limits.maxFunctionBody) {
      return { refusal: TOO_LARGE };
    }
    kinds.push(...kindsOf(method, route));
    const addresses = addressesNamed(method, route, request.body);
    if (addresses) named.push(addresses);
  }
  return { kinds, named, refusal: null };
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

// The page that sends a verification mail again reads a user name and a
// token from its form; one the database cannot take is the page's failure,
// not its success (the page shows success when the database fails, so as
// not to tell who has an account). The other pages read no names.
const RESEND_PAGE = /^\/apps\/[^/]+\/resend_verification_email$/;
function guardPage(req, res, next, route, pages) {
  if (!RESEND_PAGE.test(route) || String(req.method).toUpperCase() !== 'POST') {
    next();
    return;
  }
  // The server's own parser then finds the form read.
  pages.parseForm(req, res, (error) => {
    if (error) {
      next(error);
      return;
    }
    const fields = req.body && typeof req.body === 'object' ? req.body : {};
    const unreadable = ['username', 'token'].some((field) => [].concat(fields[field]).some(unreadableName));
    if (unreadable) {
      res.redirect(302, pages.resendFailure);
      return;
    }
    next();
  });
}

// Reads the body of a request with one (all but the forms of the password
// and e-mail pages: guardPage) within its bound, refuses one too
// large or too deeply nested, the query likewise, refuses what no client may
// ask (refusalOf; also inside a batch), counts the request (and each one
// inside a batch) against the limits of its address, and hands the parsed
// body on; Parse Server's own parser then finds it read. Options:
//   limits        limitsFromEnv's
//   masterKey     the server's master key
//   providers     the names of the sign-in providers offered
//   ownAddresses  (session) => the {email, username} of the session's user
//                 (null when unknown): a user record saved with those
//                 unchanged is no look-up
//   storedSpelling (field, value, normal) => the spelling an account keeps
//                 the address `value` (`normal` its one form) under, or null:
//                 a login, password check or reset mail names the account by
//                 it, an address no account keeps in its one form
//   pages         {parseForm, resendFailure}: the form parser of the
//                 password and e-mail pages (the server's own) and where the
//                 page that sends a verification mail again shows a failure
function guardBodies({ limits, masterKey, providers = [], ownAddresses = async () => null,
  storedSpelling = async () => null, pages }) {
  const limiter = makeLimiter(limits);
  return (req, res, next) => {
    const route = routeOf(req.path);
    // Refused before the body is read: the rest of it is let go.
    const early = (refusal) => {
      refuse(res, refusal);
      req.resume();
    };
    if (route === null) {
      early(UNREADABLE('The request path could not be read.'));
      return;
    }
    // The backend keeps no files: uploads are refused before any storage is
    // asked about them.
    if (route === '/files' || route.startsWith('/files/')) {
      early({ status: 403, code: 119, error: 'This backend keeps no files.' });
      return;
    }
    const guard = { limits, providers, masterKey: isMasterKey(req.headers['x-parse-master-key'], masterKey) };
    const byMethod = refusalOf([String(req.method).toUpperCase()], route, undefined, guard);
    if (byMethod) {
      early(byMethod);
      return;
    }
    // As the router reads it: doubled slashes collapsed, any case.
    const rawPath = req.path.replace(/\/+/g, '/').toLowerCase();
    if (rawPath.startsWith('/apps/') && route.startsWith('/apps/')) {
      guardPage(req, res, next, route, pages);
      return;
    }
    if (queryDepth(req.query) > MAX_DEPTH) {
      early(UNREADABLE('The request query is nested too deeply.'));
      return;
    }
    const bound = route.startsWith('/functions/') ? limits.maxFunctionBody : limits.maxBody;
    readBody(req, res, bound, async (text) => {
      let body;
      if (text.trim() !== '') {
        if (nestingDepth(text) > MAX_DEPTH) {
          refuse(res, UNREADABLE('The request body is nested too deeply.'));
          return;
        }
        try {
          body = JSON.parse(text);
        } catch (error) {
          refuse(res, UNREADABLE('The request body is not valid JSON.'));
          return;
        }
      }
      // A name longer than any address, or one the database cannot store,
      // is refused before anything else reads it.
      const unreadable = unreadableNamesOf(route, body, req.query, req.baseUrl.toLowerCase());
      if (unreadable) {
        refuse(res, { status: 400, code: INVALID_EMAIL, error: unreadable.message });
        return;
      }
      const method = methodOf(req.method, body);
      const kinds = kindsOf(method, route);
      const named = [];
      const addresses = addressesNamed(method, route, body);
      if (addresses) named.push(addresses);
      let refusal = refusalOf([method, String(req.method).toUpperCase()], route, body, guard);
      if (!refusal && route === '/batch') {
        const inside = batchContents(body, req.baseUrl.toLowerCase(), guard);
        refusal = inside.refusal;
        if (!refusal) {
          kinds.push(...inside.kinds);
          named.push(...inside.named);
        }
      }
      if (refusal) {
        refuse(res, refusal);
        return;
      }
      kinds.push(...(await lookupsAmong(named, sessionOf(req, body), ownAddresses)));
      const tooMany = limiter(req.ip, kinds);
      if (tooMany) {
        refuse(res, { status: 429, code: 100, error: tooMany });
        return;
      }
      // A request without a body reads as one with an empty object, as the
      // server's own parser leaves it.
      req.body = body === undefined ? {} : body;
      await addressesInOneForm(req, route, req.baseUrl.toLowerCase(), storedSpelling);
      next();
    });
  };
}

module.exports = { guardBodies, limitsFromEnv, passwordAcceptable, nestingDepth };
