// Logins, password checks (a challenge's too) and reset mails take an e-mail
// address in the one form accounts are kept under (cloud/addresses.js), the
// rule sign-ups, profile changes and "userExists" follow: a person who types
// capitals or another look-alike form reaches the account, and an API caller
// meets the same rule. An account kept in another form before is still
// reached by the address exactly as it is stored, and by its one form (the
// capitals the rule lowers are all that tells them apart).
const { normalAddress, unreadableName } = require('./cloud/addresses');
const { routeOf } = require('./rate-limits');

const ROUTES = new Set(['/login', '/verifypassword', '/challenge', '/requestpasswordreset']);
const FIELDS = ['username', 'email'];
// Every route that reads a user name or an e-mail address: logins, password
// checks (a challenge's too), mails, sign-ups, profile changes and the
// look-up.
const NAMING_ROUTES = new RegExp('^/(login|verifypassword|challenge|requestpasswordreset|verificationemailrequest'
  + '|users(/[^/]+)?|classes/_user(/[^/]+)?|functions/userexists)$');

// The first user name or address of `fields` (a body or a query) that
// cannot be read at all (unreadableName), as an Error; null when none.
function unreadableIn(fields) {
  if (!fields || typeof fields !== 'object') return null;
  for (const field of FIELDS) {
    const unreadable = unreadableName(fields[field]);
    if (unreadable) return unreadable;
  }
  return null;
}

// Why a request to `route` (with its parsed body and query; `mount` the
// batch paths' prefix) names a user name or address that cannot be read,
// itself or in a request of its batch, as an Error; null when it does not.
// Cheap and linear: it runs before any other work on the names.
function unreadableNamesOf(route, body, query, mount) {
  if (NAMING_ROUTES.test(route)) return unreadableIn(body) || unreadableIn(query);
  if (route === '/batch' && body && typeof body === 'object' && Array.isArray(body.requests)) {
    for (const request of body.requests) {
      if (!request || typeof request !== 'object') continue;
      const inner = routeOf(request.path, mount);
      const unreadable = inner !== null && NAMING_ROUTES.test(inner) ? unreadableIn(request.body) : null;
      if (unreadable) return unreadable;
    }
  }
  return null;
}

// `fields` (a body or a query) with its addresses in their one form; the
// object itself when nothing changes. `storedSpelling(field, value, normal)`
// answers the spelling an account keeps the address under (spellingNamed of
// cloud/stored-spellings.js), or null.
async function inOneForm(fields, storedSpelling) {
  if (!fields || typeof fields !== 'object') return fields;
  let changed = null;
  for (const field of FIELDS) {
    const value = fields[field];
    // A user name that is no address (an external sign-in's) stays.
    if (typeof value !== 'string' || unreadableName(value) || !value.normalize('NFKC').includes('@')) continue;
    const normal = normalAddress(value);
    if (normal instanceof Error) continue;
    const spelling = (await storedSpelling(field, value, normal)) ?? normal;
    if (spelling === value) continue;
    changed = changed || { ...fields };
    changed[field] = spelling;
  }
  return changed || fields;
}

// Rewrites the addresses of a request to one of the routes, and of those
// inside a batch (`mount` the batch paths' prefix), before the server reads
// them: the body (parsed already) and the query of a GET.
async function addressesInOneForm(req, route, mount, storedSpelling) {
  if (ROUTES.has(route)) {
    req.body = await inOneForm(req.body, storedSpelling);
    const query = await inOneForm(req.query, storedSpelling);
    if (query !== req.query) Object.defineProperty(req, 'query', { value: query, configurable: true, writable: true });
  }
  if (route === '/batch' && req.body && Array.isArray(req.body.requests)) {
    for (const request of req.body.requests) {
      if (request && typeof request === 'object' && ROUTES.has(routeOf(request.path, mount))) {
        request.body = await inOneForm(request.body, storedSpelling);
      }
    }
  }
}

module.exports = { addressesInOneForm, inOneForm, unreadableNamesOf };
