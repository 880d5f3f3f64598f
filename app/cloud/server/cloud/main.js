// The backend's cloud functions. Each acts for the user of the request's
// session only: ids sent by the client are looked up and checked against that
// user, never trusted. Marks and devices are written here with the master key
// (clients cannot write those classes themselves) and carry an ACL that lets
// their owner alone read them.

const { normalAddress, unreadableName } = require('./addresses');
const { keptSpellings } = require('./stored-spellings');
const { queryUserTable } = require('./user-table');

const MAX_TEXT = 1024;
// The mark editor keeps 127 characters as a person counts them; such a name
// may need more than MAX_TEXT UTF-16 units (emoji sequences), so a name is
// also taken when it has at most this many grapheme clusters. MAX_NAME_UNITS
// bounds it all the same.
const MAX_NAME_CHARACTERS = 127;
const MAX_NAME_UNITS = 16384;
const INT32_MIN = -2147483648;
const INT32_MAX = 2147483647;
// Marks per answer of "markFindNewerThan"; the client asks for the next page
// while a page comes back full.
const PAGE_LIMIT = 1000;
// The least a client may name as the bytes of a page.
const MIN_PAGE_BYTES = 1024;
const graphemes = new Intl.Segmenter('en', { granularity: 'grapheme' });

function ownerAcl(user) {
  const acl = new Parse.ACL();
  acl.setReadAccess(user.id, true);
  acl.setWriteAccess(user.id, true);
  return acl;
}

// The database keeps no NUL in a text.
const NUL = '\u0000';

function text(params, key) {
  const value = params[key];
  if (typeof value !== 'string' || value.length > MAX_TEXT || value.includes(NUL)) {
    throw new Parse.Error(Parse.Error.VALIDATION_ERROR, `parameter ${key} must be a text without NUL characters`);
  }
  return value;
}

function characterCount(value) {
  let count = 0;
  for (const _ of graphemes.segment(value)) count += 1;
  return count;
}

// A mark's name: what the mark editor lets through.
function nameText(params, key) {
  const value = params[key];
  if (typeof value !== 'string' || value.length > MAX_NAME_UNITS || value.includes(NUL)
      || (value.length > MAX_TEXT && characterCount(value) > MAX_NAME_CHARACTERS)) {
    throw new Parse.Error(Parse.Error.VALIDATION_ERROR,
      `parameter ${key} must be a text of at most ${MAX_NAME_CHARACTERS} characters, without NUL characters`);
  }
  return value;
}

// An integer within [min, max] (the client's own fields are 32-bit).
function integer(params, key, min = Number.MIN_SAFE_INTEGER, max = Number.MAX_SAFE_INTEGER) {
  const value = params[key];
  if (typeof value !== 'number' || !Number.isSafeInteger(value) || value < min || value > max) {
    throw new Parse.Error(Parse.Error.VALIDATION_ERROR, `parameter ${key} must be an integer from ${min} to ${max}`);
  }
  return value;
}

function number(params, key, limit) {
  const value = params[key];
  if (typeof value !== 'number' || !Number.isFinite(value) || Math.abs(value) > limit) {
    throw new Parse.Error(Parse.Error.VALIDATION_ERROR, `parameter ${key} must be a number within ${limit}`);
  }
  return value;
}

// Unexpected failures go to the server's log with their stack.
function define(name, handler, options) {
  Parse.Cloud.define(name, async (request) => {
    try {
      return await handler(request);
    } catch (error) {
      if (!(error instanceof Parse.Error)) console.error(`${name}:`, error && error.stack);
      throw error;
    }
  }, options);
}

// "2023-07-14 09:41:07 +0000" (the client's date text) to a Date; empty: none.
function parseDateText(value) {
  if (value === '') return null;
  const m = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2}) \+0000$/.exec(value);
  if (!m) throw new Parse.Error(Parse.Error.VALIDATION_ERROR, 'parameter date is not a date text');
  const date = new Date(Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]));
  if (Number.isNaN(date.getTime())) throw new Parse.Error(Parse.Error.VALIDATION_ERROR, 'bad date');
  return date;
}

// "2023-07-14T09:41:07.123Z" to a Date.
function isoDate(value) {
  if (typeof value !== 'string' || !/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,3})?Z$/.test(value)) {
    throw new Parse.Error(Parse.Error.VALIDATION_ERROR, 'not an ISO date');
  }
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) throw new Parse.Error(Parse.Error.VALIDATION_ERROR, 'bad date');
  return date;
}

// Writes on these classes come from the functions below only.
for (const className of ['Mark', 'Device', 'Stats']) {
  Parse.Cloud.beforeSave(className, (request) => {
    if (!request.master) throw new Parse.Error(Parse.Error.OPERATION_FORBIDDEN, 'not allowed');
  });
  Parse.Cloud.beforeDelete(className, (request) => {
    if (!request.master) throw new Parse.Error(Parse.Error.OPERATION_FORBIDDEN, 'not allowed');
  });
}

define('dateNow', () => new Date(), { requireUser: true });

// The marks of the session's user changed after "date", oldest change first,
// one page at a time: "after" ({"date": ISO text, "id": object id}, the last
// mark of the page before) continues where that page ended; "limit" asks for
// fewer than PAGE_LIMIT; "bytes" ends a page once its marks hold more than
// that many bytes as JSON, so that a page of long names still fits the
// client's answer (a page ended so holds more than half of them).
define('markFindNewerThan', async (request) => {
  const params = request.params;
  const since = parseDateText(text(params, 'date'));
  const limit = params.limit === undefined ? PAGE_LIMIT : integer(params, 'limit', 1, PAGE_LIMIT);
  const bytes = params.bytes === undefined ? Infinity : integer(params, 'bytes', MIN_PAGE_BYTES);
  const mine = () => {
    const query = new Parse.Query('Mark');
    query.equalTo('user', request.user);
    if (since) query.greaterThan('updatedAt', since);
    return query;
  };
  let query = mine();
  if (params.after !== undefined) {
    const after = params.after;
    if (typeof after !== 'object' || after === null || typeof after.id !== 'string' || after.id.length > 64) {
      throw new Parse.Error(Parse.Error.VALIDATION_ERROR, 'parameter after must be {date, id}');
    }
    const date = isoDate(after.date);
    const later = mine();
    later.greaterThan('updatedAt', date);
    const same = mine();
    same.equalTo('updatedAt', date);
    same.greaterThan('objectId', after.id);
    query = Parse.Query.or(later, same);
  }
  query.ascending('updatedAt');
  query.addAscending('objectId');
  query.limit(limit);
  const marks = await query.find({ useMasterKey: true });
  let held = 0;
  let count = 0;
  while (count < marks.length && held <= bytes) {
    held += Buffer.byteLength(JSON.stringify(marks[count].toJSON()), 'utf8');
    count += 1;
  }
  return marks.slice(0, count);
}, { requireUser: true });

// Uploads of one mark that overlap (a retry sent while the first attempt,
// whose answer the device gave up on, is still being stored) run one after
// the other: each looks the mark up by the device's id before it stores, so
// two at once would both find nothing and store it twice. The server is one
// process, so a chain of promises per mark is enough.
const pendingUploads = new Map();
function oneUploadAtATime(key, work) {
  const before = pendingUploads.get(key) || Promise.resolve();
  const run = before.then(work, work);
  const settled = run.catch(() => {});
  pendingUploads.set(key, settled);
  settled.then(() => {
    if (pendingUploads.get(key) === settled) pendingUploads.delete(key);
  });
  return run;
}

define('markCreateOrUpdate', async (request) => {
  const params = request.params;
  const user = request.user;
  const id = text(params, 'id');
  // Every field is checked before anything is looked up or stored.
  const fields = {
    dbid: integer(params, 'dbid', INT32_MIN, INT32_MAX),
    active: integer(params, 'active', 0, 1),
    location: new Parse.GeoPoint(number(params, 'lat', 90), number(params, 'lng', 180)),
    group: text(params, 'group'),
    color: text(params, 'color'),
    name: nameText(params, 'name'),
    editedname: nameText(params, 'editedname'),
    elevoff: integer(params, 'elevoff', INT32_MIN, INT32_MAX),
  };
  // When the change was made on the device; a client that does not say is
  // taken to have made it now.
  const editedat = params.editedat === undefined ? new Date() : isoDate(params.editedat);
  if (editedat.getTime() > Date.now() + 24 * 3600 * 1000) {
    throw new Parse.Error(Parse.Error.VALIDATION_ERROR, 'parameter editedat lies in the future');
  }
  return oneUploadAtATime(`${user.id}\u0000${id}`, () => storeMark(user, id, fields, editedat));
}, { requireUser: true });

async function storeMark(user, id, fields, editedat) {
  let mark = null;
  if (id !== '' && !id.startsWith('new#')) {
    const query = new Parse.Query('Mark');
    query.equalTo('user', user);
    mark = await query.get(id, { useMasterKey: true }).catch(() => null);
    if (!mark) throw new Parse.Error(Parse.Error.OBJECT_NOT_FOUND, 'mark not found');
  } else if (id !== '') {
    // A device's own id for a mark it has not had back yet: when an earlier
    // upload of it arrived but its answer was lost, update that record
    // rather than make a second one.
    const query = new Parse.Query('Mark');
    query.equalTo('user', user);
    query.equalTo('localid', id);
    mark = await query.first({ useMasterKey: true });
  }
  if (!mark) {
    mark = new Parse.Object('Mark');
    // A pointer: the session's user object would carry its token into the answer.
    mark.set('user', Parse.User.createWithoutData(user.id));
    mark.set('userObjectId', user.id);
    mark.set('localid', id);
    mark.setACL(ownerAcl(user));
  } else {
    // The newest change wins, by when it was made, not by when it arrived:
    // an older one (an edit made offline and sent late) gets the stored
    // mark back, which the device then takes.
    const stored = mark.get('editedat');
    if (stored instanceof Date && stored.getTime() > editedat.getTime()) return mark;
  }
  for (const [key, value] of Object.entries(fields)) mark.set(key, value);
  mark.set('editedat', editedat);
  return mark.save(null, { useMasterKey: true });
}

define('deviceUpdateStats', async (request) => {
  const deviceid = text(request.params, 'deviceid');
  const photossize = integer(request.params, 'photossize', 0);
  const photoscount = integer(request.params, 'photoscount', 0, INT32_MAX);
  const query = new Parse.Query('Device');
  query.equalTo('user', request.user);
  query.equalTo('deviceid', deviceid);
  let device = await query.first({ useMasterKey: true });
  if (!device) {
    device = new Parse.Object('Device');
    device.set('user', Parse.User.createWithoutData(request.user.id));
    device.set('deviceid', deviceid);
    device.setACL(ownerAcl(request.user));
  }
  device.set('photossize', photossize);
  device.set('photoscount', photoscount);
  await device.save(null, { useMasterKey: true });
  return true;
}, { requireUser: true });

// An address in its one form; one that holds invisible characters is refused.
function address(value) {
  const normal = normalAddress(value);
  if (normal instanceof Error) throw new Parse.Error(Parse.Error.INVALID_EMAIL_ADDRESS, normal.message);
  return normal;
}

// A new or changed e-mail, and a user name that is an address (those of
// external sign-ins are not), are kept in their one form, so that Parse's
// check of taken addresses sees look-alikes as the same. A value sent as it
// is stored stays: accounts made before keep their addresses, and the
// client sends them back with every save of the profile.
Parse.Cloud.beforeSave(Parse.User, (request) => {
  const user = request.object;
  for (const field of ['email', 'username']) {
    const value = user.get(field);
    if (!user.dirty(field) || typeof value !== 'string') continue;
    const unreadable = unreadableName(value);
    if (unreadable) throw new Parse.Error(Parse.Error.INVALID_EMAIL_ADDRESS, unreadable.message);
    if (request.original && request.original.get(field) === value) continue;
    if (field === 'username' && !value.normalize('NFKC').includes('@')) continue;
    user.set(field, address(value));
  }
});

// Whether an account has the address: kept as it was sent, in its one form,
// or (an account made before the rule) in a spelling that differs from the
// one form in case alone.
define('userExists', async (request) => {
  const given = text(request.params, 'email');
  const email = address(given);
  return (await keptSpellings(queryUserTable, ['email'], [...new Set([given, email])], email)).length > 0;
});

define('userDelete', async (request) => {
  const user = request.user;
  for (const className of ['Mark', 'Device']) {
    const query = new Parse.Query(className);
    query.equalTo('user', user);
    query.limit(100000);
    const objects = await query.find({ useMasterKey: true });
    await Parse.Object.destroyAll(objects, { useMasterKey: true });
  }
  const sessions = await new Parse.Query(Parse.Session).equalTo('user', user).find({ useMasterKey: true });
  await Parse.Object.destroyAll(sessions, { useMasterKey: true });
  await user.destroy({ useMasterKey: true });
  return true;
}, { requireUser: true });

// Each login makes a session; a user keeps only the newest few, so sessions
// cannot pile up and a token left behind (a logout that never arrived) ends
// with the next logins at the latest.
const MAX_SESSIONS = 10;
Parse.Cloud.afterLogin(async (request) => {
  const query = new Parse.Query(Parse.Session);
  query.equalTo('user', request.object);
  query.descending('createdAt');
  // Logins within one millisecond: every login orders them alike, or two
  // could each keep the one the other deletes.
  query.addDescending('objectId');
  query.skip(MAX_SESSIONS);  // the new session is stored before this runs
  query.limit(1000);
  const old = await query.find({ useMasterKey: true });
  if (old.length === 0) return;
  // Overlapping logins of one user find the same old sessions: one that
  // another login deleted first is gone as wanted.
  try {
    await Parse.Object.destroyAll(old, { useMasterKey: true });
  } catch (error) {
    const failures = error && error.code === Parse.Error.AGGREGATE_ERROR ? error.errors : [error];
    if (!failures.every((failure) => failure && failure.code === Parse.Error.OBJECT_NOT_FOUND)) throw error;
  }
});
