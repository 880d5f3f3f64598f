// The class-level permissions of every class the client and the cloud code
// use, set through the schema API with the master key when the server starts.
// Clients add no fields anywhere: the fields they may send exist beforehand.
// Marks, devices and statistics are the cloud code's alone (master key);
// roles, installations and sessions are not the clients' to create or read.

const nobody = {};
const closed = {
  find: nobody, count: nobody, get: nobody, create: nobody, update: nobody, delete: nobody,
  addField: nobody, protectedFields: { '*': [] },
};
const signedIn = { requiresAuthentication: true };

const classes = [
  {
    className: '_User',
    fields: { nickname: { type: 'String' }, lang: { type: 'String' } },
    // Sign-up and external logins create users; a user changes its own
    // record (the record's ACL decides which); nobody lists users.
    permissions: { ...closed, create: { '*': true }, get: signedIn, update: signedIn },
  },
  { className: '_Session', fields: {}, permissions: closed },
  { className: '_Role', fields: {}, permissions: closed },
  { className: '_Installation', fields: {}, permissions: closed },
  {
    className: 'Mark',
    fields: {
      user: { type: 'Pointer', targetClass: '_User' },
      userObjectId: { type: 'String' },
      localid: { type: 'String' },
      location: { type: 'GeoPoint' },
      dbid: { type: 'Number' },
      active: { type: 'Number' },
      group: { type: 'String' },
      color: { type: 'String' },
      name: { type: 'String' },
      editedname: { type: 'String' },
      elevoff: { type: 'Number' },
      editedat: { type: 'Date' },
    },
    permissions: closed,
  },
  {
    className: 'Device',
    fields: {
      user: { type: 'Pointer', targetClass: '_User' },
      deviceid: { type: 'String' },
      photossize: { type: 'Number' },
      photoscount: { type: 'Number' },
    },
    permissions: closed,
  },
  { className: 'Stats', fields: {}, permissions: closed },
];

async function call(base, appId, masterKey, method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: { 'X-Parse-Application-Id': appId, 'X-Parse-Master-Key': masterKey, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json().catch(() => ({}));
  return { ok: response.ok, answer };
}

async function lockClasses(base, appId, masterKey) {
  for (const { className, fields, permissions } of classes) {
    const existing = await call(base, appId, masterKey, 'GET', `/schemas/${className}`);
    if (existing.ok) {
      const known = existing.answer.fields || {};
      const missing = Object.fromEntries(Object.entries(fields).filter(([name]) => !(name in known)));
      const update = await call(base, appId, masterKey, 'PUT', `/schemas/${className}`,
        { className, fields: missing, classLevelPermissions: permissions });
      if (!update.ok) throw new Error(`schema ${className}: ${JSON.stringify(update.answer)}`);
    } else {
      const created = await call(base, appId, masterKey, 'POST', `/schemas/${className}`,
        { className, fields, classLevelPermissions: permissions });
      if (!created.ok) throw new Error(`schema ${className}: ${JSON.stringify(created.answer)}`);
    }
  }
}

module.exports = { lockClasses };
