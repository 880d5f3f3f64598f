// A mail adapter for the test server: every mail is appended to a file as one
// JSON line instead of being sent.
const fs = require('fs');

module.exports = function mailRecorder(options) {
  const file = options && options.file;
  if (!file) throw new Error('mail-recorder: no file given');
  const record = (kind, mail) => {
    fs.appendFileSync(file, JSON.stringify({ kind, ...mail }) + '\n', { mode: 0o600 });
    return Promise.resolve();
  };
  return {
    sendMail: (mail) => record('mail', mail),
    sendPasswordResetEmail: ({ link, appName, user }) =>
      record('passwordReset', { to: user.get('email'), link, appName }),
    sendVerificationEmail: ({ link, appName, user }) =>
      record('verification', { to: user.get('email'), link, appName }),
  };
};
