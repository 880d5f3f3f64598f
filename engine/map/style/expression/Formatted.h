#pragma once

#include "map/style/Color.h"
#include "map/style/expression/Image.h"

#include <optional>
#include <string>
#include <vector>

namespace map::style::expression {

/// One run of rich text: a text, or an image in place of text, with optional styling.
struct FormattedSection {
    FormattedSection(std::string text_, std::optional<double> fontScale_ = {},
                     std::optional<std::vector<std::string>> textFont_ = {},
                     std::optional<Color> textColor_ = {})
        : text(std::move(text_)),
          fontScale(fontScale_),
          textFont(std::move(textFont_)),
          textColor(textColor_) {}
    explicit FormattedSection(Image image_) : image(std::move(image_)) {}

    std::string text;
    std::optional<Image> image;
    std::optional<double> fontScale;
    std::optional<std::vector<std::string>> textFont;
    std::optional<Color> textColor;

    friend bool operator==(const FormattedSection&, const FormattedSection&) = default;
};

/// Rich text value of the "format" expression.
class Formatted {
public:
    Formatted() = default;
    explicit Formatted(const char* plainText)
        : sections{FormattedSection(std::string(plainText))} {}
    explicit Formatted(const std::string& plainText) : sections{FormattedSection(plainText)} {}
    explicit Formatted(std::vector<FormattedSection> sections_) : sections(std::move(sections_)) {}

    std::string toString() const;
    /// ["format", text, {options}, ["image", name], ...]
    FeatureValue toObject() const;
    bool empty() const { return sections.empty(); }

    friend bool operator==(const Formatted&, const Formatted&) = default;

    std::vector<FormattedSection> sections;
};

}  // namespace map::style::expression
