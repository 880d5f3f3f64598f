// "format", "number-format", "image" and "collator".
#include "map/style/expression/CollatorExpression.h"
#include "map/style/expression/FormatExpression.h"
#include "map/style/expression/ImageExpression.h"
#include "map/style/expression/Literal.h"
#include "map/style/expression/NumberFormat.h"
#include "map/util/StringUtil.h"

#include <cmath>
#include <cstdio>

namespace map::style::expression {
namespace {

// Compares what the pointers lead to, not the pointers, so two separately parsed but equal
// subtrees count as equal. An optional that is set must hold a non-null pointer.
template <class P>
bool optionalEqual(const std::optional<P>& a, const std::optional<P>& b) {
    // The negations reduce both sides to present or absent. Past this test the two agree, so an
    // absent a means both are absent and equal.
    if (!a != !b)
        return false;
    return !a || **a == **b;
}

// The same comparison for options kept as a bare pointer, where null stands for absent.
bool optionalEqual(const std::unique_ptr<Expression>& a, const std::unique_ptr<Expression>& b) {
    if (!a != !b)
        return false;
    return !a || *a == *b;
}

}  // namespace

// --- format ---

ParseResult FormatExpression::parse(const Convertible& value, ParsingContext& ctx) {
    // The length includes the operator name, so ["format"] has n = 1 and no section.
    const std::size_t n = arrayLength(value);
    if (n < 2) {
        ctx.error("Expected at least one argument.");
        return std::nullopt;
    }
    // An options object belongs to the section before it, and the first argument has none before
    // it.
    if (isObject(arrayMember(value, 1))) {
        ctx.error("First argument must be an image or text section.");
        return std::nullopt;
    }
    std::vector<FormatExpressionSection> sections;
    // True only directly after a section. In ["format", "a", {...}, "b"] the object goes to "a"
    // and "b" starts a second section; a second object in a row would be parsed as content, not as
    // options. It also ensures that sections is not empty when back() is called.
    bool optionsMayFollow = false;
    for (std::size_t i = 1; i < n; ++i) {
        const Convertible element = arrayMember(value, i);
        if (optionsMayFollow && isObject(element)) {
            optionsMayFollow = false;
            auto& section = sections.back();
            // Each option may be left out, which leaves its field unset. One that is present but
            // does not parse refuses the whole expression.
            if (auto scale = objectMember(element, "font-scale")) {
                auto parsed = ctx.parse(*scale, 1, type::Number);
                if (!parsed)
                    return std::nullopt;
                section.fontScale = std::shared_ptr<Expression>(std::move(*parsed));
            }
            if (auto font = objectMember(element, "text-font")) {
                auto parsed = ctx.parse(*font, 1, type::Array(type::String));
                if (!parsed)
                    return std::nullopt;
                section.textFont = std::shared_ptr<Expression>(std::move(*parsed));
            }
            if (auto color = objectMember(element, "text-color")) {
                auto parsed = ctx.parse(*color, 1, type::Color);
                if (!parsed)
                    return std::nullopt;
                section.textColor = std::shared_ptr<Expression>(std::move(*parsed));
            }
            continue;
        }
        // The loose value type leaves it open whether the content is an image or text; evaluate
        // tells them apart once the value is known.
        auto content = ctx.parse(element, 1, type::Value);
        if (!content) {
            ctx.error("Cannot parse formatted section.");
            return std::nullopt;
        }
        sections.emplace_back(std::move(*content));
        optionsMayFollow = true;
    }
    return std::make_unique<FormatExpression>(std::move(sections));
}

EvaluationResult FormatExpression::evaluate(const EvaluationContext& params) const {
    // Sections are evaluated in order, and the first error in a content or an option is returned
    // in place of the whole text.
    std::vector<FormattedSection> result;
    for (const auto& section : sections) {
        const EvaluationResult content = section.content->evaluate(params);
        if (!content)
            return content;
        // An image section ends here, so its text options are not evaluated. An image with an
        // empty name adds nothing, and the result can then have fewer sections than the
        // expression.
        if (content->is<Image>()) {
            if (!content->get<Image>().name.empty())
                result.emplace_back(content->get<Image>());
            continue;
        }
        // Content of any other type is turned into text, so a number or a boolean can be a section
        // too.
        FormattedSection out(toString(*content));
        if (section.fontScale) {
            const EvaluationResult scale = (*section.fontScale)->evaluate(params);
            if (!scale)
                return scale;
            // A scale that is not a number leaves the section's scale unset without an error,
            // unlike the font and the colour below.
            if (scale->is<double>())
                out.fontScale = scale->get<double>();
        }
        if (section.textFont) {
            const EvaluationResult font = (*section.textFont)->evaluate(params);
            if (!font)
                return font;
            // The evaluated array is a list of generic values, so it is converted as a whole, and
            // a result that does not fit a list of strings is an error.
            auto fonts = fromExpressionValue<std::vector<std::string>>(*font);
            if (!fonts)
                return EvaluationError{
                    "Format text-font option must evaluate to an array of strings"};
            out.textFont = std::move(*fonts);
        }
        if (section.textColor) {
            const EvaluationResult color = (*section.textColor)->evaluate(params);
            if (!color)
                return color;
            if (!color->is<Color>())
                return EvaluationError{"Format text-color option must evaluate to Color"};
            out.textColor = color->get<Color>();
        }
        result.push_back(std::move(out));
    }
    return Formatted(std::move(result));
}

void FormatExpression::eachChild(ChildVisitor visit) const {
    // Visits the content of each section before its options, and skips options that are not set
    // because there is nothing to dereference.
    for (const auto& section : sections) {
        visit(*section.content);
        if (section.fontScale)
            visit(**section.fontScale);
        if (section.textFont)
            visit(**section.textFont);
        if (section.textColor)
            visit(**section.textColor);
    }
}

bool FormatExpression::operator==(const Expression& other) const {
    // The kind has to be checked before the static_cast, which does no check of its own.
    if (other.getKind() != Kind::FormatExpression)
        return false;
    const auto& rhs = static_cast<const FormatExpression&>(other);
    if (sections.size() != rhs.sections.size())
        return false;
    // Sections are compared by position, so the same sections in another order are unequal.
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const auto& a = sections[i];
        const auto& b = rhs.sections[i];
        if (!(*a.content == *b.content) || !optionalEqual(a.fontScale, b.fontScale) ||
            !optionalEqual(a.textFont, b.textFont) || !optionalEqual(a.textColor, b.textColor)) {
            return false;
        }
    }
    return true;
}

FeatureValue FormatExpression::serialize() const {
    // Rebuilds the array form that parse reads: the operator name, then each section's content
    // followed by its options.
    std::vector<FeatureValue> serialized{std::string("format")};
    for (const auto& section : sections) {
        serialized.push_back(section.content->serialize());
        PropertyMap options;
        if (section.fontScale)
            options.emplace("font-scale", (*section.fontScale)->serialize());
        if (section.textFont)
            options.emplace("text-font", (*section.textFont)->serialize());
        if (section.textColor)
            options.emplace("text-color", (*section.textColor)->serialize());
        // The object is written even when no option is set, giving ["format", "a", {}]. Parse
        // accepts that, as an object may follow any section.
        serialized.emplace_back(std::move(options));
    }
    return serialized;
}

// --- number-format ---

std::string formatFixed6(double number) {
    // The C library may spell these values differently from platform to platform, for example with
    // a sign on NaN, so their texts are fixed here.
    if (std::isnan(number))
        return "nan";
    if (std::isinf(number))
        return number < 0 ? "-inf" : "inf";
    // The longest finite double has 309 digits before the point. With a sign, the point, six
    // decimals and the terminator that makes 318 characters, so nothing is cut off.
    char buffer[512];
    // Always writes six decimals, rounded: 3 gives 3.000000 and two thirds gives 0.666667.
    std::snprintf(buffer, sizeof(buffer), "%.6f", number);
    return buffer;
}

ParseResult NumberFormat::parse(const Convertible& value, ParsingContext& ctx) {
    const std::size_t n = arrayLength(value);
    // The operator name counts as well, so two arguments make n = 3. With the number alone n is 2,
    // and the message reports 1.
    if (n != 3) {
        ctx.error("Expected two arguments, but found " + util::toString(uint64_t(n - 1)) +
                  " instead.");
        return std::nullopt;
    }
    auto number = ctx.parse(arrayMember(value, 1), 1, type::Number);
    if (!number) {
        ctx.error("Failed to parse the number.");
        return std::nullopt;
    }
    // Requires the static type to be exactly number, so an expression still of a looser type is
    // refused here even though it parsed.
    if (!(*number)->getType().is<type::NumberType>()) {
        ctx.error("Expected argument of type number, but found " +
                  type::toString((*number)->getType()) + " instead.");
        return std::nullopt;
    }
    const Convertible options = arrayMember(value, 2);
    // The object is required even when no option is wanted; it may be empty.
    if (!isObject(options)) {
        ctx.error("Number-format options argument must be an object.");
        return std::nullopt;
    }
    // Slot i belongs to row i of the table below and stays null when the key is absent.
    std::unique_ptr<Expression> parsedOptions[4];
    // The rows stand in the order of the constructor's last four parameters, because the slots are
    // passed on by position. Reordering them would, for instance, swap locale and currency, which
    // share a type and would still compile.
    const struct {
        const char* key;
        const type::Type* type;
        const char* message;
    } optionTable[4] = {
        {"locale", &type::String, "Number-format locale parsing failed."},
        {"currency", &type::String, "Number-format currency parsing failed."},
        {"min-fraction-digits", &type::Number, "Number-format min-fraction-digits parsing failed."},
        {"max-fraction-digits", &type::Number, "Number-format max-fraction-digits parsing failed."},
    };
    // Only the keys in the table are looked up; others in the object are ignored. The first option
    // that fails ends the parse with its own message added.
    for (std::size_t i = 0; i < 4; ++i) {
        if (auto member = objectMember(options, optionTable[i].key)) {
            auto parsed = ctx.parse(*member, 1, *optionTable[i].type);
            if (!parsed) {
                ctx.error(optionTable[i].message);
                return std::nullopt;
            }
            parsedOptions[i] = std::move(*parsed);
        }
    }
    return std::make_unique<NumberFormat>(std::move(*number), std::move(parsedOptions[0]),
                                          std::move(parsedOptions[1]), std::move(parsedOptions[2]),
                                          std::move(parsedOptions[3]));
}

EvaluationResult NumberFormat::evaluate(const EvaluationContext& params) const {
    const EvaluationResult evaluated = number->evaluate(params);
    if (!evaluated)
        return evaluated;
    // An error in an option is returned even if the number itself evaluated well, and it comes
    // before the type check below.
    for (const auto* option : {&locale, &currency, &minFractionDigits, &maxFractionDigits}) {
        if (*option) {
            const EvaluationResult result = (*option)->evaluate(params);
            if (!result)
                return result;
        }
    }
    // The static type was checked by parse, but the value is checked again because get needs it to
    // hold a double.
    if (!evaluated->is<double>()) {
        return EvaluationError{"Expected value to be of type number, but found " +
                               type::toString(typeOf(*evaluated)) + " instead."};
    }
    return formatFixed6(evaluated->get<double>());
}

void NumberFormat::eachChild(ChildVisitor visit) const {
    // The number is visited unconditionally, as parse does not build the node without one; options
    // may be null.
    visit(*number);
    if (locale)
        visit(*locale);
    if (currency)
        visit(*currency);
    if (minFractionDigits)
        visit(*minFractionDigits);
    if (maxFractionDigits)
        visit(*maxFractionDigits);
}

bool NumberFormat::operator==(const Expression& other) const {
    if (other.getKind() != Kind::NumberFormat)
        return false;
    const auto& rhs = static_cast<const NumberFormat&>(other);
    // Options are compared first and the number last. An option set on one side only makes the two
    // unequal.
    return optionalEqual(locale, rhs.locale) && optionalEqual(currency, rhs.currency) &&
           optionalEqual(minFractionDigits, rhs.minFractionDigits) &&
           optionalEqual(maxFractionDigits, rhs.maxFractionDigits) && *number == *rhs.number;
}

FeatureValue NumberFormat::serialize() const {
    // Only options that are set are written, but the object itself is always there, because parse
    // insists on three elements: ["number-format", 5, {}].
    PropertyMap options;
    if (locale)
        options.emplace("locale", locale->serialize());
    if (currency)
        options.emplace("currency", currency->serialize());
    if (minFractionDigits)
        options.emplace("min-fraction-digits", minFractionDigits->serialize());
    if (maxFractionDigits)
        options.emplace("max-fraction-digits", maxFractionDigits->serialize());
    return std::vector<FeatureValue>{std::string("number-format"), number->serialize(),
                                     std::move(options)};
}

// --- image ---

ParseResult ImageExpression::parse(const Convertible& value, ParsingContext& ctx) {
    // At least one argument is needed; only the first is read, as the image name.
    if (arrayLength(value) < 2) {
        ctx.error("Invalid number of arguments for 'image' expression.");
        return std::nullopt;
    }
    auto name = ctx.parse(arrayMember(value, 1), 1, type::String);
    if (!name)
        return std::nullopt;
    return std::make_unique<ImageExpression>(std::move(*name));
}

EvaluationResult ImageExpression::evaluate(const EvaluationContext& params) const {
    const EvaluationResult name = imageName->evaluate(params);
    if (!name)
        return name;
    std::string id = toString(*name);
    // Without a set of available images the image counts as unavailable. That is no error: the
    // result still carries the name, marked false. The lookup must come before id is moved into
    // the result.
    const bool available = params.availableImages && params.availableImages->count(id) > 0;
    return Image(std::move(id), available);
}

bool ImageExpression::operator==(const Expression& other) const {
    if (other.getKind() != Kind::ImageExpression)
        return false;
    // Two image expressions are equal when their name expressions are; availability belongs to the
    // evaluation and plays no part.
    return *imageName == *static_cast<const ImageExpression&>(other).imageName;
}

// --- collator ---

ParseResult CollatorExpression::parse(const Convertible& value, ParsingContext& ctx) {
    if (arrayLength(value) != 2) {
        ctx.error("Expected one argument.");
        return std::nullopt;
    }
    const Convertible options = arrayMember(value, 1);
    if (!isObject(options)) {
        ctx.error("Collator options argument must be an object.");
        return std::nullopt;
    }
    // The outer optional signals failure, not absence: it is empty only if a given flag did not
    // parse. A missing key yields a literal false, so the node always has both flags and evaluate
    // needs no null check.
    auto flag = [&](const char* key) -> std::optional<std::unique_ptr<Expression>> {
        if (auto member = objectMember(options, key)) {
            auto parsed = ctx.parse(*member, 1, type::Boolean);
            if (!parsed)
                return std::nullopt;
            return std::move(*parsed);
        }
        return std::make_unique<Literal>(Value(false));
    };
    auto caseSensitive = flag("case-sensitive");
    if (!caseSensitive)
        return std::nullopt;
    auto diacriticSensitive = flag("diacritic-sensitive");
    if (!diacriticSensitive)
        return std::nullopt;
    // Unlike the flags, a locale has no default. It stays empty when the key is missing, and
    // evaluate then hands the collator an empty optional.
    std::optional<std::unique_ptr<Expression>> locale;
    if (auto member = objectMember(options, "locale")) {
        auto parsed = ctx.parse(*member, 1, type::String);
        if (!parsed)
            return std::nullopt;
        locale = std::move(*parsed);
    }
    return std::make_unique<CollatorExpression>(std::move(*caseSensitive),
                                                std::move(*diacriticSensitive), std::move(locale));
}

EvaluationResult CollatorExpression::evaluate(const EvaluationContext& params) const {
    // The flags and then the locale are evaluated, and the first error is returned without running
    // the rest.
    const EvaluationResult caseValue = caseSensitive->evaluate(params);
    if (!caseValue)
        return caseValue;
    const EvaluationResult diacriticValue = diacriticSensitive->evaluate(params);
    if (!diacriticValue)
        return diacriticValue;
    std::optional<std::string> localeText;
    if (locale) {
        const EvaluationResult localeValue = (*locale)->evaluate(params);
        if (!localeValue)
            return localeValue;
        localeText = toString(*localeValue);
    }
    // A flag that evaluates to something other than a boolean counts as false; the type test also
    // keeps get from being called on the wrong kind of value.
    return Collator(caseValue->is<bool>() && caseValue->get<bool>(),
                    diacriticValue->is<bool>() && diacriticValue->get<bool>(),
                    std::move(localeText));
}

void CollatorExpression::eachChild(ChildVisitor visit) const {
    // Both flags are visited even when the style left them out, since parse filled them with
    // literals. Only the locale may be absent.
    visit(*caseSensitive);
    visit(*diacriticSensitive);
    if (locale)
        visit(**locale);
}

bool CollatorExpression::operator==(const Expression& other) const {
    if (other.getKind() != Kind::CollatorExpression)
        return false;
    const auto& rhs = static_cast<const CollatorExpression&>(other);
    // The locale needs the comparison that allows for absence; the flags are always set and can be
    // dereferenced directly.
    return optionalEqual(locale, rhs.locale) && *caseSensitive == *rhs.caseSensitive &&
           *diacriticSensitive == *rhs.diacriticSensitive;
}

FeatureValue CollatorExpression::serialize() const {
    PropertyMap options;
    // Both flags are written even if the style omitted them, so ["collator", {}] comes back with
    // the two keys spelt out. The locale appears only when it was given.
    options.emplace("case-sensitive", caseSensitive->serialize());
    options.emplace("diacritic-sensitive", diacriticSensitive->serialize());
    if (locale)
        options.emplace("locale", (*locale)->serialize());
    return std::vector<FeatureValue>{std::string("collator"), std::move(options)};
}

}  // namespace map::style::expression
