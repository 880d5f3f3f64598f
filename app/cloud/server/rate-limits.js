// How often one address may do what guessing and probing need: check a
// password, ask whether an address has an account (by asking, by signing up
// with it, or by changing its own e-mail or user name to it: all against one
// limit), and have mails sent. Counted on the route as the router reads it, whatever the query
// string, case, doubled or trailing slashes, dot segments or escapes, and
// for every request inside a batch as for one on its own.
const posix = require('path').posix;

const KINDS = {
  password: { limit: 'loginsPerWindow', message: 'Too many logins; try again later.' },
  mail: { limit: 'resetMailsPerWindow', message: 'Too many password reset requests; try again later.' },
  lookup: { limit: 'lookupsPerWindow', message: 'Too many requests; try again later.' },
};

// The route a path names: without query and fragment, unescaped, dot
// segments resolved, single slashes, lower case, no trailing slash, and
// without `mount` in front. Null when it cannot be unescaped.
function routeOf(raw, mount = '') {
  const beforeQuery = (text) => {
    const cut = text.search(/[?#]/);
    return cut >= 0 ? text.slice(0, cut) : text;
  };
  let text;
  try {
    text = beforeQuery(decodeURIComponent(beforeQuery(String(raw))));
  } catch {
    return null;
  }
  text = posix.normalize(`/${text}`).toLowerCase().replace(/\/+$/, '');
  if (mount && (text === mount || text.startsWith(`${mount}/`))) text = text.slice(mount.length);
  return text === '' ? '/' : text;
}

// The method the server acts on: a POST may name another in its body.
function methodOf(method, body) {
  const named = String(method || '').toUpperCase() === 'POST' && body && typeof body === 'object' ? body._method : undefined;
  return String(named || method || '').toUpperCase();
}

// The kinds of limited work one request asks for, besides changing an
// address (addressesNamed).
function kindsOf(method, route) {
  const kinds = [];
  if (route === '/login' || route === '/verifypassword' || route === '/challenge') kinds.push('password');
  if (route === '/requestpasswordreset' || route === '/verificationemailrequest') kinds.push('mail');
  // A sign-up answers whether its address is taken as plainly as the
  // question does.
  if (route === '/functions/userexists') kinds.push('lookup');
  if ((route === '/users' || route === '/classes/_user') && method === 'POST') kinds.push('lookup');
  return kinds;
}

// The e-mail and user name an update of a user record names ({email,
// username}, either may be absent), or null when it names neither. Taking
// an address that another account holds fails, so that naming one is a
// look-up unless it is the caller's own (isLookup).
function addressesNamed(method, route, body) {
  if (method !== 'PUT' || !/^\/(users|classes\/_user)\/[^/]+$/.test(route)) return null;
  if (!body || typeof body !== 'object' || !('email' in body || 'username' in body)) return null;
  const named = {};
  if ('email' in body) named.email = body.email;
  if ('username' in body) named.username = body.username;
  return named;
}

// Whether the named addresses ask about others: any that is not the same
// as the caller's own ({email, username}; null when the caller is unknown).
// A profile saved with its addresses unchanged asks about nobody.
function isLookup(named, own) {
  if (!own) return true;
  return Object.entries(named).some(([field, value]) => typeof value !== 'string' || value !== own[field]);
}

// Counts per address and kind in windows of the set length; answers the
// message of the first kind past its limit, or null. Every request counts,
// the refused ones too.
function makeLimiter(limits) {
  const windowMs = limits.rateWindowSeconds * 1000;
  const counts = new Map();
  return (address, kinds) => {
    const now = Date.now();
    if (counts.size > 10000) {
      for (const [key, entry] of counts) if (entry.resetAt <= now) counts.delete(key);
    }
    let refused = null;
    for (const kind of kinds) {
      const key = `${kind} ${address}`;
      let entry = counts.get(key);
      if (!entry || entry.resetAt <= now) {
        entry = { count: 0, resetAt: now + windowMs };
        counts.set(key, entry);
      }
      entry.count += 1;
      if (entry.count > limits[KINDS[kind].limit] && refused === null) refused = KINDS[kind].message;
    }
    return refused;
  };
}

module.exports = { routeOf, methodOf, kindsOf, addressesNamed, isLookup, makeLimiter };
