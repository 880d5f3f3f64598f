/*
 * Implements the two expression kinds that fix a value's type at run time. An Assertion returns
 * the first input that already has the wanted type, while a Coercion converts its inputs and
 * returns the first conversion that succeeds. Their parse functions look the operator up in a name
 * table and parse the inputs with type::Value as the expected type. An input that itself evaluates
 * to an error ends either expression at once; only a mismatch or a failed conversion moves on to
 * the next input.
 */
#include "map/style/expression/Assertion.h"
#include "map/style/expression/Literal.h"
#include "map/style/expression/OutOfLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace map::style::expression {
namespace {

// Serves two purposes in Assertion::parse: operator names, and the item type names of "array". The
// table is built on first use and shared afterwards.
const std::unordered_map<std::string, type::Type>& assertionTypes() {
    static const std::unordered_map<std::string, type::Type> types = {
        {"string", type::String},   {"image", type::String},  {"number", type::Number},
        {"boolean", type::Boolean}, {"object", type::Object},
    };
    return types;
}

// Operators handled by Coercion::parse. Formatted and image coercions have no name here and are
// made by constructing a Coercion with that type.
const std::unordered_map<std::string, type::Type>& coercionTypes() {
    static const std::unordered_map<std::string, type::Type> types = {{"to-boolean", type::Boolean},
                                                                      {"to-color", type::Color},
                                                                      {"to-number", type::Number},
                                                                      {"to-string", type::String}};
    return types;
}

// Joins the inputs' possible outputs in input order, keeping duplicates and empty entries. The
// lists are local, so their values can be moved.
template <class List>
std::vector<std::optional<Value>> outputsOf(const List& inputs) {
    std::vector<std::optional<Value>> result;
    for (const auto& input : inputs) {
        auto outputs = input->possibleOutputs();
        result.insert(result.end(), std::make_move_iterator(outputs.begin()),
                      std::make_move_iterator(outputs.end()));
    }
    return result;
}

// Compares the expressions themselves, not the pointers to them, and in order: the same inputs in
// another order are not equal.
template <class List>
bool inputsEqual(const List& a, const List& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(*a[i] == *b[i]))
            return false;
    }
    return true;
}

// False for null, false, 0, the empty string and an image that is not available. NaN counts as
// true, and so do kinds without a test here, such as arrays and objects, even empty ones.
EvaluationResult convertToBoolean(const Value& v) {
    if (v.is<NullValue>())
        return false;
    if (v.is<bool>())
        return v.get<bool>();
    if (v.is<double>())
        return v.get<double>() != 0.0 || std::isnan(v.get<double>());
    if (v.is<std::string>())
        return !v.get<std::string>().empty();
    if (v.is<Image>())
        return v.get<Image>().isAvailable();
    return true;
}

// Null becomes 0 and text is parsed; other kinds, booleans among them, end in the error.
EvaluationResult convertToNumber(const Value& v) {
    if (v.is<NullValue>())
        return 0.0;
    if (v.is<double>())
        return v.get<double>();
    if (v.is<std::string>()) {
        const std::string& text = v.get<std::string>();
        const char* begin = text.c_str();
        char* end = nullptr;
        // strtof sets errno on a range error but never clears it, so an old ERANGE would otherwise
        // refuse a valid number. An end equal to begin means that no number was found.
        errno = 0;
        // Parsed in single precision and then widened, so "0.1" gives the float nearest to 0.1,
        // not the double.
        const float number = std::strtof(begin, &end);
        if (end != begin && errno != ERANGE)
            return double(number);
    }
    return EvaluationError{"Could not convert " + stringify(v) + " to number."};
}

// A colour passes unchanged, a string is parsed, and an array is read as red, green, blue and an
// optional alpha. For example, [255, 0, 0] goes to rgba with alpha 1, while [255, 0] or an array
// with a string in it gets the error about three or four values.
EvaluationResult convertToColor(const Value& v) {
    if (v.is<Color>())
        return v;
    if (v.is<std::string>()) {
        if (auto color = Color::parse(v.get<std::string>()))
            return *color;
        return EvaluationError{"Could not parse color from value '" + v.get<std::string>() + "'"};
    }
    if (v.is<ValueArray>()) {
        const auto& components = v.get<ValueArray>();
        const bool numeric = std::all_of(components.begin(), components.end(),
                                         [](const Value& c) { return c.is<double>(); });
        if (numeric && (components.size() == 3 || components.size() == 4)) {
            auto result = rgba(components[0].get<double>(), components[1].get<double>(),
                               components[2].get<double>(),
                               components.size() == 4 ? components[3].get<double>() : 1.0);
            // Components of the right count and kind can still be refused by rgba, whose own error
            // is passed on.
            if (!result)
                return result.error();
            return *result;
        }
        return EvaluationError{
            "Invalid rbga value " + stringify(v) +
            ": expected an array containing either three or four numeric values."};
    }
    return EvaluationError{"Could not parse color from value '" + stringify(v) + "'"};
}

EvaluationResult convertToString(const Value& v) {
    return toString(v);
}
EvaluationResult convertToFormatted(const Value& v) {
    return Formatted(toString(v));
}
EvaluationResult convertToImage(const Value& v) {
    return Image(toString(v));
}

}  // namespace

// --- Assertion ---

ParseResult Assertion::parse(const Convertible& value, ParsingContext& ctx) {
    // The first element must be a string, as it is dereferenced unchecked, and must be "array" or
    // a name in assertionTypes, since at() throws for others.
    const std::size_t n = arrayLength(value);
    if (n < 2) {
        ctx.error("Expected at least one argument.");
        return std::nullopt;
    }
    const std::string name = *toString(arrayMember(value, 0));
    // Index of the first input. It moves past the item type and length of "array" but stays below
    // n, so at least one input is left to parse.
    std::size_t first = 1;
    type::Type asserted = type::Value;
    if (name == "array") {
        type::Type itemType = type::Value;
        std::optional<std::size_t> length;
        // The number of elements decides what they mean: ["array", x] has only an input, ["array",
        // "string", x] adds the item type, and ["array", "string", 2, x] adds the length as well.
        if (n > 2) {
            const auto itemName = toString(arrayMember(value, 1));
            const auto it = itemName ? assertionTypes().find(*itemName) : assertionTypes().end();
            if (it == assertionTypes().end() || it->second.is<type::ObjectType>()) {
                ctx.error(
                    R"(The item type argument of "array" must be one of string, number, boolean)",
                    1);
                return std::nullopt;
            }
            itemType = it->second;
            first = 2;
        }
        if (n > 3) {
            const Convertible lengthValue = arrayMember(value, 2);
            // An undefined length leaves the array's length open while still taking up its
            // position. serialize relies on this when it writes a null there.
            if (!isUndefined(lengthValue)) {
                const auto number = toNumber(lengthValue);
                if (!number || *number < 0 || *number != std::floor(*number)) {
                    ctx.error(
                        R"(The length argument to "array" must be a positive integer literal.)", 2);
                    return std::nullopt;
                }
                length = static_cast<std::size_t>(*number);
            }
            first = 3;
        }
        asserted = type::Array(itemType, length);
    } else {
        asserted = assertionTypes().at(name);
    }

    std::vector<std::unique_ptr<Expression>> inputs;
    for (std::size_t i = first; i < n; ++i) {
        // Asking for type::Value leaves the type check to evaluation. The index is passed along
        // with the element so that the context knows which argument it is parsing.
        auto input = ctx.parse(arrayMember(value, i), i, type::Value);
        if (!input)
            return std::nullopt;
        inputs.push_back(std::move(*input));
    }
    return std::make_unique<Assertion>(asserted, std::move(inputs));
}

// Tries to answer through a ValueView. False does not mean an error, only that no view was
// produced; evaluate then does the full work and creates the message.
bool Assertion::evaluateView(const EvaluationContext& params, ValueView& out) const {
    if (!viewable)
        return false;
    if (coalesceInput)
        return coalesceView(params, out);
    // The first input of the asserted kind wins; none of them is an error.
    for (const auto& input : inputs) {
        // An input that cannot give a view stops the attempt, because skipping it could let a
        // later input win over it.
        if (!childView(*input, params, out))
            return false;
        if (out.kind == wanted)
            return true;
    }
    return false;
}

EvaluationResult Assertion::evaluate(const EvaluationContext& params) const {
    // The qualified name calls this class's version directly, without virtual dispatch.
    if (ValueView view; Assertion::evaluateView(params, view))
        return toResult(view);
    return outOfLine([&]() -> EvaluationResult {
        // Starts again from the first input, so inputs tried through views may be evaluated twice.
        // For ["number", "a", 3], the text "a" is passed over and 3 is returned.
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            EvaluationResult value = inputs[i]->evaluate(params);
            if (!value)
                return value;
            const type::Type actual = typeOf(*value);
            if (type::isSubtype(getType(), actual))
                return value;
            // Only the last mismatch is reported, so the message names the type of the last input,
            // not of the earlier ones.
            if (i == inputs.size() - 1) {
                return EvaluationError{"Expected value to be of type " + type::toString(getType()) +
                                       ", but found " + type::toString(actual) + " instead."};
            }
        }
        // Reached only with no inputs, which parse does not produce.
        return EvaluationError{"Unreachable"};
    });
}

void Assertion::eachChild(ChildVisitor visit) const {
    for (const auto& input : inputs)
        visit(*input);
}

bool Assertion::operator==(const Expression& other) const {
    // The kind must be compared first, as the cast below is valid only for an Assertion.
    if (other.getKind() != Kind::Assertion)
        return false;
    const auto& rhs = static_cast<const Assertion&>(other);
    return getType() == rhs.getType() && inputsEqual(inputs, rhs.inputs);
}

// The outputs are not filtered by the asserted type, so the list may hold values that evaluation
// would reject.
std::vector<std::optional<Value>> Assertion::possibleOutputs() const {
    return outputsOf(inputs);
}

std::string Assertion::getOperator() const {
    return getType().is<type::Array>() ? "array" : type::toString(getType());
}

FeatureValue Assertion::serialize() const {
    std::vector<FeatureValue> serialized;
    serialized.emplace_back(getOperator());
    if (const auto* array = std::get_if<type::Array>(&getType())) {
        const auto& item = array->itemType();
        // Only these item types are written, as they are ones parse accepts; for other item types
        // the length is left out too, because it can only follow an item type.
        if (item.is<type::StringType>() || item.is<type::NumberType>() ||
            item.is<type::BooleanType>()) {
            serialized.emplace_back(type::toString(item));
            // With several inputs and no length, a null fills the length position. Without it,
            // ["array", "string", a, b] would be parsed with a as the length.
            if (array->N)
                serialized.emplace_back(uint64_t(*array->N));
            else if (inputs.size() > 1)
                serialized.emplace_back(NullValue{});
        }
    }
    for (const auto& input : inputs)
        serialized.push_back(input->serialize());
    return serialized;
}

// --- Coercion ---

namespace {

// Returns a function pointer, so the type is examined once and not at each evaluation. Any type
// without a test here gets the string conversion.
EvaluationResult (*conversionTo(const type::Type& t))(const Value&) {
    if (t.is<type::BooleanType>())
        return convertToBoolean;
    if (t.is<type::ColorType>())
        return convertToColor;
    if (t.is<type::NumberType>())
        return convertToNumber;
    if (t.is<type::FormattedType>())
        return convertToFormatted;
    if (t.is<type::ImageType>())
        return convertToImage;
    return convertToString;
}

}  // namespace

// Converts a single value without building a Coercion, by the same rules.
EvaluationResult coerceValue(const type::Type& target, const Value& value) {
    return conversionTo(target)(value);
}

Coercion::Coercion(type::Type type_, std::vector<std::unique_ptr<Expression>> inputs_)
    : Expression(Kind::Coercion, std::move(type_)),
      conversion(conversionTo(getType())),
      inputs(std::move(inputs_)) {}

// As in Assertion::parse, the operator name must be a string found in the table, or at() throws.
ParseResult Coercion::parse(const Convertible& value, ParsingContext& ctx) {
    const std::size_t n = arrayLength(value);
    if (n < 2) {
        ctx.error("Expected at least one argument.");
        return std::nullopt;
    }
    const type::Type target = coercionTypes().at(*toString(arrayMember(value, 0)));
    // "to-number" and "to-color" accept further inputs as fallbacks for a failed conversion; the
    // targets listed here take exactly one.
    if ((target.is<type::BooleanType>() || target.is<type::StringType>() ||
         target.is<type::FormattedType>() || target.is<type::ImageType>()) &&
        n != 2) {
        ctx.error("Expected one argument.");
        return std::nullopt;
    }
    std::vector<std::unique_ptr<Expression>> inputs;
    for (std::size_t i = 1; i < n; ++i) {
        auto input = ctx.parse(arrayMember(value, i), i, type::Value);
        if (!input)
            return std::nullopt;
        inputs.push_back(std::move(*input));
    }
    return std::make_unique<Coercion>(target, std::move(inputs));
}

// Differs from Assertion in what moves it on: a conversion that fails. ["to-number", "a", 3] fails
// on "a" and returns 3. If all conversions fail, the last input's error is returned.
EvaluationResult Coercion::evaluate(const EvaluationContext& params) const {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EvaluationResult value = inputs[i]->evaluate(params);
        if (!value)
            return value;
        EvaluationResult converted = conversion(*value);
        if (converted || i == inputs.size() - 1)
            return converted;
    }
    return EvaluationError{"Unreachable"};
}

void Coercion::eachChild(ChildVisitor visit) const {
    for (const auto& input : inputs)
        visit(*input);
}

bool Coercion::operator==(const Expression& other) const {
    if (other.getKind() != Kind::Coercion)
        return false;
    const auto& rhs = static_cast<const Coercion&>(other);
    return getType() == rhs.getType() && inputsEqual(inputs, rhs.inputs);
}

// These are the inputs' values before conversion, so their types need not match the coercion's own
// type.
std::vector<std::optional<Value>> Coercion::possibleOutputs() const {
    return outputsOf(inputs);
}

// Empty for formatted and image targets, which serialize writes in another form before the base
// class version is reached.
std::string Coercion::getOperator() const {
    const type::Type& t = getType();
    if (t.is<type::BooleanType>())
        return "to-boolean";
    if (t.is<type::ColorType>())
        return "to-color";
    if (t.is<type::NumberType>())
        return "to-number";
    if (t.is<type::StringType>())
        return "to-string";
    return {};
}

// Formatted and image coercions are written as "format" and "image" expressions, having no "to-"
// operator. Both use the first input, so there must be at least one; "format" also gets an empty
// options object after it.
FeatureValue Coercion::serialize() const {
    if (getType().is<type::FormattedType>()) {
        return std::vector<FeatureValue>{std::string("format"), inputs.front()->serialize(),
                                         PropertyMap{}};
    }
    if (getType().is<type::ImageType>()) {
        return std::vector<FeatureValue>{std::string("image"), inputs.front()->serialize()};
    }
    return Expression::serialize();
}

}  // namespace map::style::expression
