// Auth adapter for the test server's external providers: the identity tokens
// are JSON web tokens signed with HS256 by a test key (the real providers'
// keys would need the internet). Checks the signature, the issuer, the
// audience (the client id), the expiry and that the subject is the id the
// client claims.
const crypto = require('crypto');

function b64url(buffer) {
  return Buffer.from(buffer).toString('base64').replace(/=+$/, '').replace(/\+/g, '-').replace(/\//g, '_');
}

function verify(token, key) {
  if (typeof token !== 'string') throw new Error('no token');
  const parts = token.split('.');
  if (parts.length !== 3) throw new Error('malformed token');
  const header = JSON.parse(Buffer.from(parts[0], 'base64url').toString('utf8'));
  if (header.alg !== 'HS256') throw new Error('unexpected algorithm');
  const expected = b64url(crypto.createHmac('sha256', key).update(`${parts[0]}.${parts[1]}`).digest());
  const given = Buffer.from(parts[2]);
  if (given.length !== expected.length || !crypto.timingSafeEqual(given, Buffer.from(expected))) {
    throw new Error('bad signature');
  }
  return JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
}

module.exports = function testTokenAuth(provider) {
  const tokenField = provider === 'google' ? 'id_token' : 'token';
  const issuers = provider === 'google'
    ? ['accounts.google.com', 'https://accounts.google.com']
    : ['https://appleid.apple.com'];
  return {
    validateAppId() { return Promise.resolve(); },
    validateAuthData(authData, options) {
      const fail = (why) => Promise.reject(
        new Parse.Error(Parse.Error.OBJECT_NOT_FOUND, `${provider} auth is invalid: ${why}`));
      let claims;
      try {
        claims = verify(authData && authData[tokenField], options.key);
      } catch (e) {
        return fail(e.message);
      }
      if (!issuers.includes(claims.iss)) return fail('issuer');
      if (claims.aud !== options.clientId) return fail('audience');
      if (typeof claims.exp !== 'number' || claims.exp * 1000 < Date.now()) return fail('expired');
      if (claims.sub !== authData.id) return fail('subject');
      return Promise.resolve();
    },
    // The module's own test helper (also used by the fake authorisation server).
    sign(claims, key) {
      const head = b64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
      const body = b64url(JSON.stringify(claims));
      return `${head}.${body}.${b64url(crypto.createHmac('sha256', key).update(`${head}.${body}`).digest())}`;
    },
  };
};
