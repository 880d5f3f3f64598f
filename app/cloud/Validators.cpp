#include "cloud/Validators.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "base/Utf8Text.h"

namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool inLocalSet(char c) {
    return isLetter(c) || isDigit(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}

bool inDomainSet(char c) {
    return isLetter(c) || isDigit(c) || c == '.' || c == '-';
}

/// The text for ICU, repaired first as every outside text is.
icu::UnicodeString unicodeOf(const std::string& text) {
    return icu::UnicodeString::fromUTF8(validUnicodeText(text));
}

bool isSpaceOrBreak(UChar32 c) {
    return u_isUWhiteSpace(c) || c == 0x85 || (c >= 0x0A && c <= 0x0D) || c == 0x2028 || c == 0x2029;
}

}  // namespace

bool Validators::isValidEmail(const std::string& text) {
    // The pattern matches as a whole exactly when: one "@" with a non-empty
    // local part of its set before it; after it, only domain characters, and
    // the part after the last dot (which must not be the first character)
    // is 2 to 64 letters. Checked in one pass, without a regex engine.
    const std::size_t at = text.find('@');
    if (at == std::string::npos || at == 0 || text.find('@', at + 1) != std::string::npos) {
        return false;
    }
    for (std::size_t i = 0; i < at; ++i) {
        if (!inLocalSet(text[i])) {
            return false;
        }
    }
    const std::string domain = text.substr(at + 1);
    for (char c : domain) {
        if (!inDomainSet(c)) {
            return false;
        }
    }
    const std::size_t dot = domain.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return false;
    }
    const std::size_t ending = domain.size() - dot - 1;
    if (ending < 2 || ending > 64) {
        return false;
    }
    for (std::size_t i = dot + 1; i < domain.size(); ++i) {
        if (!isLetter(domain[i])) {
            return false;
        }
    }
    return true;
}

bool Validators::isAcceptablePassword(const std::string& text) {
    if (validUnicodeText(text) != text) {
        return false;  // text the repair would change is no password
    }
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    for (int32_t i = 0; i < unicode.length();) {
        const UChar32 c = unicode.char32At(i);
        if (isSpaceOrBreak(c)) {
            return false;
        }
        i += U16_LENGTH(c);
    }
    return characterCount(text) >= 6;
}

namespace {

/// The UTF-16 index after the first `count` grapheme clusters (the text's
/// length when it has fewer), and how many clusters lie before it.
std::pair<int32_t, std::size_t> clusterEnd(const icu::UnicodeString& unicode, std::size_t count) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return {std::min<int32_t>(unicode.length(), static_cast<int32_t>(count)), count};
    characters->setText(unicode);
    characters->first();
    std::size_t seen = 0;
    int32_t end = 0;
    while (seen < count) {
        const int32_t next = characters->next();
        if (next == icu::BreakIterator::DONE)
            break;
        end = next;
        ++seen;
    }
    return {end, seen};
}

}  // namespace

std::size_t Validators::characterCount(const std::string& text) {
    return clusterEnd(unicodeOf(text), static_cast<std::size_t>(-1)).second;
}

std::string Validators::firstCharacters(const std::string& text, std::size_t count) {
    const icu::UnicodeString unicode = unicodeOf(text);
    const int32_t end = clusterEnd(unicode, count).first;
    std::string out;
    unicode.tempSubStringBetween(0, end).toUTF8String(out);
    return out;
}

namespace {

/// The text without the characters `strip` names at either end.
icu::UnicodeString stripped(const icu::UnicodeString& unicode, bool (*strip)(UChar32)) {
    int32_t start = 0;
    int32_t end = unicode.length();
    while (start < end && strip(unicode.char32At(start))) {
        start += U16_LENGTH(unicode.char32At(start));
    }
    while (end > start) {
        const int32_t last = unicode.moveIndex32(end, -1);
        if (!strip(unicode.char32At(last))) {
            break;
        }
        end = last;
    }
    return icu::UnicodeString(unicode, start, end - start);
}

}  // namespace

std::string Validators::trim(const std::string& text) {
    std::string out;
    stripped(unicodeOf(text), isSpaceOrBreak).toUTF8String(out);
    return out;
}

std::string Validators::lower(const std::string& text) {
    icu::UnicodeString unicode = unicodeOf(text);
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

namespace {

/// The longest address mail can carry, in characters (code points); the
/// backend's limit of a user name too.
constexpr std::size_t kMaxAddressLength = 254;

bool longerThanAnAddress(const icu::UnicodeString& unicode) {
    return unicode.countChar32() > static_cast<int32_t>(kMaxAddressLength);
}

/// Blanks around an address: white space and the byte order mark a pasted
/// text may begin with.
bool isBlank(UChar32 c) {
    return isSpaceOrBreak(c) || c == 0xFEFF;
}

/// What shows nothing, or nothing a person sees as part of an address:
/// controls, format characters, other default-ignorables, white space.
bool isInvisible(UChar32 c) {
    const auto type = static_cast<UCharCategory>(u_charType(c));
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR ||
           u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

bool holdsInvisible(const icu::UnicodeString& unicode) {
    for (int32_t i = 0; i < unicode.length();) {
        const UChar32 c = unicode.char32At(i);
        if (isInvisible(c)) {
            return true;
        }
        i += U16_LENGTH(c);
    }
    return false;
}

}  // namespace

std::string Validators::normalAddress(const std::string& text) {
    // Every UTF-8 character has at most 4 bytes: a longer text is refused
    // before it is even decoded, and normalization never sees one.
    if (text.size() > 4 * kMaxAddressLength || text.find('\0') != std::string::npos) {
        return {};
    }
    const icu::UnicodeString typed = unicodeOf(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (longerThanAnAddress(typed) || U_FAILURE(status)) {
        return {};
    }
    const auto normalized = [&](const icu::UnicodeString& unicode) {
        UErrorCode failed = U_ZERO_ERROR;
        icu::UnicodeString out = nfkc->normalize(unicode, failed);
        return U_FAILURE(failed) ? icu::UnicodeString() : out;
    };
    icu::UnicodeString unicode = stripped(normalized(typed), isBlank);
    unicode.toLower(icu::Locale::getRoot());
    unicode = normalized(unicode);
    int32_t end = unicode.length();
    while (end > 0 && unicode.charAt(end - 1) == u'.') {
        --end;
    }
    unicode.truncate(end);
    // Full-width forms and ligatures may grow in their one form.
    if (holdsInvisible(unicode) || longerThanAnAddress(unicode)) {
        return {};
    }
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::string Validators::upper(const std::string& text) {
    icu::UnicodeString unicode = unicodeOf(text);
    unicode.toUpper(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}
