/*
 * Turns a rich text value into plain text or back into its "format" expression form, walking the
 * sections in order in both cases.
 */
#include "map/style/expression/Formatted.h"

namespace map::style::expression {

// Sections built from an image have an empty text and so add nothing.
std::string Formatted::toString() const {
    std::string result;
    for (const auto& section : sections)
        result += section.text;
    return result;
}

FeatureValue Formatted::toObject() const {
    std::vector<FeatureValue> serialized;
    serialized.emplace_back(std::string("format"));
    for (const auto& section : sections) {
        // An image replaces the text and has no options object after it.
        if (section.image) {
            serialized.push_back(
                std::vector<FeatureValue>{std::string("image"), section.image->name});
            continue;
        }
        serialized.emplace_back(section.text);
        PropertyMap options;
        if (section.fontScale)
            options.emplace("font-scale", *section.fontScale);
        if (section.textFont) {
            std::vector<FeatureValue> fonts;
            for (const auto& font : *section.textFont)
                fonts.emplace_back(font);
            // The "literal" wrapper marks the font list as data, since a bare array would read as
            // an expression.
            options.emplace("text-font",
                            std::vector<FeatureValue>{std::string("literal"), std::move(fonts)});
        }
        if (section.textColor)
            options.emplace("text-color", section.textColor->serialize());
        serialized.emplace_back(std::move(options));
    }
    return serialized;
}

}  // namespace map::style::expression
