#pragma once

#include <optional>
#include <string>

namespace map::style::expression {

/// Text comparison rule of the "collator" expression: byte order, optionally
/// folding ASCII case. The diacritic flag and the locale take no part.
class Collator {
public:
    Collator(bool caseSensitive, bool diacriticSensitive,
             std::optional<std::string> locale = std::nullopt)
        : caseSensitive_(caseSensitive),
          diacriticSensitive_(diacriticSensitive),
          locale_(std::move(locale)) {}

    int compare(const std::string& lhs, const std::string& rhs) const;
    std::string resolvedLocale() const { return {}; }

    bool caseSensitive() const noexcept { return caseSensitive_; }
    bool diacriticSensitive() const noexcept { return diacriticSensitive_; }
    const std::optional<std::string>& locale() const noexcept { return locale_; }

    friend bool operator==(const Collator&, const Collator&) = default;

private:
    bool caseSensitive_;
    bool diacriticSensitive_;
    std::optional<std::string> locale_;
};

}  // namespace map::style::expression
