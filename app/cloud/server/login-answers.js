// Parse answers a login to an account locked after wrong passwords "Your
// account is locked ...", and one to an address without an account "Invalid
// username/password.": the difference would tell strangers who has an
// account. The lockout stays; every answer (those inside a batch too) says
// the second, and the login screen tells what to do either way: wait, or
// set a new password.
const LOCKED = /^Your account is locked/;
const WRONG_LOGIN = 'Invalid username/password.';

function withoutLockout(answer) {
  const hide = (error) => (error && typeof error === 'object' && typeof error.error === 'string'
    && LOCKED.test(error.error) ? { ...error, error: WRONG_LOGIN } : error);
  if (Array.isArray(answer)) {
    return answer.map((entry) => (entry && typeof entry === 'object' && entry.error
      ? { ...entry, error: hide(entry.error) } : entry));
  }
  return hide(answer);
}

// Middleware: the JSON answers of the requests after it, lockouts hidden.
function hideLockouts(req, res, next) {
  const json = res.json.bind(res);
  res.json = (answer) => json(withoutLockout(answer));
  next();
}

module.exports = { hideLockouts };
