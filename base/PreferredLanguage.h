#pragma once

#include <string>
#include <string_view>

/// The user's first preferred language as a tag ("de-CH"), read from the
/// environment now by the rules of GNU gettext: the locale of messages is
/// the first set of LC_ALL, LC_MESSAGES and LANG; when it is unset, C or
/// POSIX (messages not localized) the answer is "en"; otherwise the first
/// entry of the LANGUAGE list that names a language, then that locale. The
/// codeset and modifier say nothing of the language ("de_CH.UTF-8@euro"
/// gives "de-CH"). The engine's texts, the window's texts and the account's
/// language all take the language from here.
std::string environmentLanguageTag();

/// The tag of the locale of messages alone (LANGUAGE not asked): "en"
/// when it is unset, C or POSIX. What names the country in the locale's
/// own language.
std::string messageLocaleTag();

/// The language of a tag in lower case ("de-CH" and "DE_ch.UTF-8" give
/// "de"); empty when it does not start with two or three letters.
std::string primaryLanguage(std::string_view tag);
