// What the backend checks before Parse Server sees a request: the size and
// nesting of bodies, and the limits of logins and look-ups (each a setting,
// read from the environment, with the default given here).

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

// Reads the body of a request with one (all but file uploads and the forms
// of the password pages, which have parsers of their own) within its
// bound, refuses one too large or too deeply nested, and hands the parsed
// body on; Parse Server's own parser then finds it read.
function guardBodies(limits) {
  return (req, res, next) => {
    // As the router reads it: doubled slashes collapsed, any case.
    const path = req.path.replace(/\/+/g, '/').toLowerCase();
    // Sessions come from logins only: the sessions route would hand a
    // signed-in client as many more as it asks for (it skips the class
    // permissions).
    const makesSession = (method) => String(method).toUpperCase() === 'POST' && /^\/sessions\/?$/.test(path)
      && !req.headers['x-parse-master-key'];
    if (makesSession(req.method)) {
      refuse(res, 403, 119, 'Sessions are made by logging in.');
      req.resume();
      return;
    }
    if (req.method === 'GET' || req.method === 'HEAD' || req.method === 'OPTIONS' || path.startsWith('/files/')
        || path.startsWith('/apps/')) {
      next();
      return;
    }
    const bound = path.startsWith('/functions/') ? limits.maxFunctionBody : limits.maxBody;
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
      if (refused) return;
      const text = Buffer.concat(chunks).toString('utf8');
      if (text.trim() === '') {
        req.body = {};
        next();
        return;
      }
      if (nestingDepth(text) > MAX_DEPTH) {
        refuse(res, 400, 107, 'The request body is nested too deeply.');
        return;
      }
      try {
        req.body = JSON.parse(text);
      } catch (error) {
        refuse(res, 400, 107, 'The request body is not valid JSON.');
        return;
      }
      // The server lets a body name the method ("_method").
      if (req.body && typeof req.body === 'object' && '_method' in req.body && makesSession(req.body._method)) {
        refuse(res, 403, 119, 'Sessions are made by logging in.');
        return;
      }
      next();
    });
  };
}

module.exports = { guardBodies, limitsFromEnv, passwordAcceptable, nestingDepth };
