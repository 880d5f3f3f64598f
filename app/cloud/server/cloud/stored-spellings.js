// Accounts made before the address rule may keep their address in another
// spelling (capitals above all). These find such an account by the address
// in its one form, whatever the case of its ASCII letters, through the
// indexes the database keeps on lower(username) and lower(email): a look-up
// reads the few rows it finds, however many accounts there are.

// The columns of the user table that hold a user name or an address.
const COLUMNS = new Set(['username', 'email']);

// The text with its ASCII capitals in lower case, and nothing else changed.
function asciiLower(text) {
  return text.replace(/[A-Z]+/g, (capitals) => capitals.toLowerCase());
}

// Whether `normal` (an address in its one form) is made of the characters a
// typed address is made of: only such an address is looked for in other
// ASCII case; any other is found by its exact spelling only.
function plainAddress(normal) {
  return typeof normal === 'string' && /^[a-z0-9._%+-]+@[a-z0-9.-]+$/.test(normal);
}

// The statement and its parameters that find the rows whose `columns` hold
// one of `forms` exactly or, for a plain `normal`, lower(column) = normal.
// The database's lower() may fold more than ASCII: keptSpellings makes the
// choice.
function lookupStatement(columns, forms, normal) {
  if (columns.length === 0 || !columns.every((column) => COLUMNS.has(column))) {
    throw new Error(`not a column of names: ${columns}`);
  }
  const plain = plainAddress(normal);
  const conditions = columns.flatMap((column) => [
    `"${column}" = ANY($1::text[])`,
    ...(plain ? [`lower("${column}") = $2`] : []),
  ]);
  return {
    text: `SELECT ${columns.map((column) => `"${column}"`).join(', ')} FROM "_User" WHERE ${conditions.join(' OR ')} LIMIT 20`,
    values: plain ? [forms, normal] : [forms],
  };
}

// The spellings the user table keeps in `columns` that are one of `forms`,
// or differ from `normal` in the case of ASCII letters alone. `query(text,
// values)` runs a statement and answers its rows.
async function keptSpellings(query, columns, forms, normal) {
  const rows = await query(lookupStatement(columns, forms, normal));
  const plain = plainAddress(normal);
  return rows.flatMap((row) => columns.map((column) => row[column]))
    .filter((spelling) => typeof spelling === 'string'
      && (forms.includes(spelling) || (plain && asciiLower(spelling) === normal)));
}

// Of the spellings accounts keep (`kept`), the one an address names: the
// address as sent (`value`), else its one form (`normal`), else the only one
// that differs from the one form in ASCII case alone; null when none or
// several.
function spellingNamed(kept, value, normal) {
  if (kept.includes(value)) return value;
  if (kept.includes(normal)) return normal;
  const alike = [...new Set(kept.filter((spelling) => asciiLower(spelling) === normal))];
  return alike.length === 1 ? alike[0] : null;
}

module.exports = { asciiLower, keptSpellings, lookupStatement, plainAddress, spellingNamed };
