#pragma once

#include <string>
#include <string_view>

/// The application's translated texts and the services that depend on the
/// user's language and region.
///
/// The shell registers every text the engine may show, key by key, before the
/// engine builds its first screen; the engine then only looks texts up. The
/// table has no lock: registration must not run while any thread looks up.

/// Stores `text` under `key`, replacing an earlier text of the same key.
void localizationRegister(std::string_view key, std::string_view text);

/// The text registered under `key`, or the marker "?" when there is none. A
/// failed lookup always returns the same marker object, so callers with a
/// better fallback can compare against it. The reference stays valid for the
/// process; its content changes when the key is registered again.
const std::string& localizedString(std::string_view key);

/// The marker that `localizedString` returns for an unknown key.
const std::string& missingLocalizedString();

/// The variant of a multilingual name for the user's first preferred
/// language. Such a name is a default text followed by variants, each
/// "@{" + two-letter language code + "}" + text; without a matching variant
/// the default text (everything before the first "@{") comes back, and a name
/// without "@{" comes back unchanged. Asks the platform on every call.
std::string localizedName(std::string_view name);

/// The same choice for an explicit language tag (only its first two
/// characters count, so "it-CH" picks the "@{it}" variant).
std::string localizedName(std::string_view name, std::string_view language);

/// The user's first preferred language tag as the platform reports it, for
/// example "de-CH"; fetched once and cached for the life of the process.
const std::string& preferredLanguage();

/// The user's first preferred language tag as the platform reports it now,
/// uncached. Taken from LANGUAGE (when messages are localized at all), then
/// LC_ALL, LC_MESSAGES and LANG; the C and POSIX locales count as "en".
std::string currentPreferredLanguage();

/// The name of a two-letter country code in the language of the current
/// locale ("CH" gives "Schweiz" under de_CH), or an empty text when the
/// locale services know no name for it.
std::string countryDisplayName(std::string_view countryCode);

/// Stores a locale text handed over by the shell. Nothing in the engine reads
/// it yet; it is kept so the bridge call has somewhere to go.
void setCustomLocale(std::string_view text);
const std::string& customLocale();
