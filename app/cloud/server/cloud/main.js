// The backend's cloud functions. Each acts for the user of the request's
// session only: ids sent by the client are looked up and checked against that
// user, never trusted. Marks and devices are written here with the master key
// (clients cannot write those classes themselves) and carry an ACL that lets
// their owner alone read them.

const MAX_TEXT = 1024;

function ownerAcl(user) {
  const acl = new Parse.ACL();
  acl.setReadAccess(user.id, true);
  acl.setWriteAccess(user.id, true);
  return acl;
}

function text(params, key) {
  const value = params[key];
  if (typeof value !== 'string' || value.length > MAX_TEXT) {
    throw new Parse.Error(Parse.Error.INVALID_JSON, `parameter ${key} must be a text`);
  }
  return value;
}

function integer(params, key) {
  const value = params[key];
  if (typeof value !== 'number' || !Number.isSafeInteger(value)) {
    throw new Parse.Error(Parse.Error.INVALID_JSON, `parameter ${key} must be an integer`);
  }
  return value;
}

function number(params, key, limit) {
  const value = params[key];
  if (typeof value !== 'number' || !Number.isFinite(value) || Math.abs(value) > limit) {
    throw new Parse.Error(Parse.Error.INVALID_JSON, `parameter ${key} must be a number within ${limit}`);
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
  if (!m) throw new Parse.Error(Parse.Error.INVALID_JSON, 'parameter date is not a date text');
  const date = new Date(Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]));
  if (Number.isNaN(date.getTime())) throw new Parse.Error(Parse.Error.INVALID_JSON, 'bad date');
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

define('markFindNewerThan', async (request) => {
  const since = parseDateText(text(request.params, 'date'));
  const query = new Parse.Query('Mark');
  query.equalTo('user', request.user);
  if (since) query.greaterThan('updatedAt', since);
  query.ascending('updatedAt');
  query.limit(100000);
  return query.find({ useMasterKey: true });
}, { requireUser: true });

define('markCreateOrUpdate', async (request) => {
  const params = request.params;
  const user = request.user;
  const id = text(params, 'id');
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
  }
  mark.set('dbid', integer(params, 'dbid'));
  mark.set('active', integer(params, 'active'));
  mark.set('location', new Parse.GeoPoint(number(params, 'lat', 90), number(params, 'lng', 180)));
  for (const key of ['group', 'color', 'name', 'editedname']) mark.set(key, text(params, key));
  mark.set('elevoff', integer(params, 'elevoff'));
  return mark.save(null, { useMasterKey: true });
}, { requireUser: true });

define('deviceUpdateStats', async (request) => {
  const deviceid = text(request.params, 'deviceid');
  const photossize = integer(request.params, 'photossize');
  const photoscount = integer(request.params, 'photoscount');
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

define('userExists', async (request) => {
  const email = text(request.params, 'email').trim().toLowerCase();
  const query = new Parse.Query(Parse.User);
  query.equalTo('email', email);
  const count = await query.count({ useMasterKey: true });
  return count > 0;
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
