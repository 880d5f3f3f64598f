#pragma once

#include <cstddef>
#include <string>

/// Checks of what a person types into the account screens.
class Validators {
public:
    /// Whether the whole text is an e-mail address of the form
    /// [a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,64}; nothing is trimmed or
    /// lower-cased first.
    static bool isValidEmail(const std::string& text);
    /// At least 6 characters as a person sees them (grapheme clusters, so an
    /// emoji or a letter with its combining marks is one) and no white space
    /// or line break anywhere. UTF-8; invalid UTF-8 is refused.
    static bool isAcceptablePassword(const std::string& text);
    /// Trims Unicode white space and line breaks at both ends.
    static std::string trim(const std::string& text);
    /// The number of characters as a person sees them (grapheme clusters);
    /// invalid UTF-8 counts after its repair.
    static std::size_t characterCount(const std::string& text);
    /// The first `count` characters as a person sees them: an emoji, a flag
    /// or a letter with its combining marks is never cut apart.
    static std::string firstCharacters(const std::string& text, std::size_t count);
    /// Upper-cases (Unicode, root locale).
    static std::string upper(const std::string& text);
    /// Lower-cases (Unicode, root locale).
    static std::string lower(const std::string& text);
    /// The one form of an e-mail address, the backend's too, so that forms a
    /// person cannot tell apart name one account: NFKC, without blanks (white
    /// space, a byte order mark) around it, lower case, NFKC again, without
    /// the root's dot after the domain. Empty when the backend would refuse
    /// it: longer than 254 characters (before or after), holding a NUL, or
    /// holding characters nobody sees (controls, format characters, other
    /// default-ignorables, white space inside).
    static std::string normalAddress(const std::string& text);
};
