// The one form of an e-mail address that an account is kept under, so that
// forms a person cannot tell apart (composed and decomposed letters,
// full-width letters, the Kelvin sign, blanks around it, the root's dot
// after the domain, capitals) name one account.
//
// Every step runs in time linear in the text, and only on a text no longer
// than a real address: normalization reorders a run of combining marks in
// time that grows with the square of its length, on the server's one thread.

// The longest address mail can carry, in characters; no user name is longer.
const MAX_LENGTH = 254;

// Characters that show nothing, or nothing a person sees as part of an
// address: controls, format characters (zero-width space and joiners, bidi
// marks), other default-ignorables and any white space left inside.
const INVISIBLE = /[\p{Cc}\p{Cf}\p{Default_Ignorable_Code_Point}\p{White_Space}]/u;
// Blanks around an address: white space and the byte order mark a pasted
// text may begin with.
const BLANK = /[\p{White_Space}\uFEFF]/u;

const TOO_LONG = 'The e-mail address or user name is longer than 254 characters.';
const HOLDS_NUL = 'The e-mail address or user name holds a character that is not allowed.';

// Whether the text has more than MAX_LENGTH characters (code points),
// looked at no further than needed.
function tooLong(text) {
  if (text.length <= MAX_LENGTH) return false;
  if (text.length > 2 * MAX_LENGTH) return true;
  let count = 0;
  for (const _ of text) {
    count += 1;
    if (count > MAX_LENGTH) return true;
  }
  return false;
}

// Why a user name or address cannot be read at all (longer than any
// address, or holding a NUL, which the database cannot store), as an
// Error; null when it can. Checked before any other work on it.
function unreadableName(text) {
  if (typeof text !== 'string') return null;
  if (tooLong(text)) return new Error(TOO_LONG);
  if (text.includes('\u0000')) return new Error(HOLDS_NUL);
  return null;
}

// The text without blanks at either end.
function withoutBlanks(text) {
  const chars = Array.from(text);
  let start = 0;
  let end = chars.length;
  while (start < end && BLANK.test(chars[start])) start += 1;
  while (end > start && BLANK.test(chars[end - 1])) end -= 1;
  return chars.slice(start, end).join('');
}

// The text without the dots at its end.
function withoutTrailingDots(text) {
  let end = text.length;
  while (end > 0 && text.charCodeAt(end - 1) === 0x2e) end -= 1;
  return text.slice(0, end);
}

// The address in its one form, or an Error naming what is wrong with it.
function normalAddress(text) {
  const unreadable = unreadableName(text);
  if (unreadable) return unreadable;
  const address = withoutTrailingDots(withoutBlanks(text.normalize('NFKC')).toLowerCase().normalize('NFKC'));
  if (INVISIBLE.test(address)) return new Error('The e-mail address holds characters that cannot be seen.');
  // Full-width forms and ligatures may grow in their one form.
  if (tooLong(address)) return new Error(TOO_LONG);
  return address;
}

module.exports = { normalAddress, unreadableName, MAX_LENGTH };
