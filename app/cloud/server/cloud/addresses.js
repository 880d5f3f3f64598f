// The one form of an e-mail address that an account is kept under, so that
// forms a person cannot tell apart (composed and decomposed letters,
// full-width letters, the Kelvin sign, blanks around it, the root's dot
// after the domain, capitals) name one account.

// Characters that show nothing, or nothing a person sees as part of an
// address: controls, format characters (zero-width space and joiners, bidi
// marks), other default-ignorables and any white space left inside.
const INVISIBLE = /[\p{Cc}\p{Cf}\p{Default_Ignorable_Code_Point}\p{White_Space}]/u;

// The address in its one form, or an Error naming what is wrong with it.
function normalAddress(text) {
  const address = text.normalize('NFKC').trim().toLowerCase().normalize('NFKC').replace(/\.+$/, '');
  if (INVISIBLE.test(address)) return new Error('The e-mail address holds characters that cannot be seen.');
  return address;
}

module.exports = { normalAddress };
