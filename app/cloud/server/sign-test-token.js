// Prints an identity token signed by the test key, as the test providers
// hand them out: sign-test-token.js PROVIDER SUBJECT AUDIENCE [EMAIL] [SECONDS]
const testTokenAuth = require('./adapters/test-token-auth');
const [provider, sub, aud, email, seconds] = process.argv.slice(2);
const now = Math.floor(Date.now() / 1000);
const iss = provider === 'google' ? 'https://accounts.google.com' : 'https://appleid.apple.com';
const claims = { iss, aud, sub, iat: now, exp: now + Number(seconds || 3600) };
if (email) claims.email = email;
process.stdout.write(testTokenAuth(provider).sign(claims, process.env.ORVANTA_TEST_AUTH_KEY));
