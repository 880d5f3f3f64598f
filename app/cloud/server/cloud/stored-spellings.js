// Accounts made before the address rule may keep their address in another
// spelling (capitals above all). These find such an account by the address
// in its one form, whatever the case of its ASCII letters.

// A pattern for the database's case-blind match that matches the spellings
// of `normal` (an address in its one form) differing from it only in the
// case of ASCII letters; null for an address with other characters than a
// typed address is made of (those are found by their exact spelling only).
function anyCasePattern(normal) {
  if (typeof normal !== 'string' || !/^[a-z0-9._%+-]+@[a-z0-9.-]+$/.test(normal)) return null;
  return `^${normal.replace(/[.+]/g, '\\$&')}$`;
}

// Of the spellings accounts keep (`kept`), the one an address names: the
// address as sent (`value`), else its one form (`normal`), else the only one
// that differs from the one form in case alone; null when none or several.
function spellingNamed(kept, value, normal) {
  if (kept.includes(value)) return value;
  if (kept.includes(normal)) return normal;
  const alike = [...new Set(kept.filter((spelling) => spelling.toLowerCase() === normal))];
  return alike.length === 1 ? alike[0] : null;
}

module.exports = { anyCasePattern, spellingNamed };
