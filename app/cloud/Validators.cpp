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

std::string Validators::trim(const std::string& text) {
    const icu::UnicodeString unicode = unicodeOf(text);
    int32_t start = 0;
    int32_t end = unicode.length();
    while (start < end && isSpaceOrBreak(unicode.char32At(start))) {
        start += U16_LENGTH(unicode.char32At(start));
    }
    while (end > start) {
        const int32_t last = unicode.moveIndex32(end, -1);
        if (!isSpaceOrBreak(unicode.char32At(last))) {
            break;
        }
        end = last;
    }
    std::string out;
    unicode.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

std::string Validators::lower(const std::string& text) {
    icu::UnicodeString unicode = unicodeOf(text);
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::string Validators::normalAddress(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) {
        return trim(lower(text));
    }
    const auto normalized = [&](const icu::UnicodeString& unicode) {
        UErrorCode failed = U_ZERO_ERROR;
        icu::UnicodeString out = nfkc->normalize(unicode, failed);
        return U_FAILURE(failed) ? unicode : out;
    };
    std::string trimmed;
    normalized(unicodeOf(text)).toUTF8String(trimmed);
    icu::UnicodeString unicode = unicodeOf(trim(trimmed));
    unicode.toLower(icu::Locale::getRoot());
    unicode = normalized(unicode);
    int32_t end = unicode.length();
    while (end > 0 && unicode.charAt(end - 1) == u'.') {
        --end;
    }
    std::string out;
    unicode.tempSubStringBetween(0, end).toUTF8String(out);
    return out;
}

std::string Validators::upper(const std::string& text) {
    icu::UnicodeString unicode = unicodeOf(text);
    unicode.toUpper(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}
