/*
 * Turns style JSON into typed expression trees and collects the errors met on the way. An array is
 * dispatched by its first element, through a compile-time hash table of special parsers or else to
 * the compound definitions; other values become literals. Parsers come back here for their
 * arguments, each in a child context that shares the error list and the parse count with its
 * parent. Once a node is built, its type is reconciled with the expected one, and constant
 * subtrees are then folded into literals, so parents see children that are already annotated and
 * folded.
 */
#include "map/style/expression/ParsingContext.h"

#include "map/style/expression/AllExpressions.h"
#include "map/style/expression/Hash.h"
#include "map/util/SameText.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace map::style::expression {

namespace detail {

// Looks in the innermost bindings first and then walks outwards, so an inner name hides an outer
// one of the same spelling. If "a" is bound in both the inner and the outer scope, the inner
// expression is returned; nullopt means that the outermost scope has missed too.
std::optional<std::shared_ptr<Expression>> Scope::get(const std::string& name) const {
    const auto it = bindings.find(name);
    if (it != bindings.end())
        return it->second;
    if (parent)
        return parent->get(name);
    return std::nullopt;
}

}  // namespace detail

namespace {

using ParseFunction = ParseResult (*)(const Convertible&, ParsingContext&);

struct ParserEntry {
    std::string_view name;
    ParseFunction parse;
    // Zero in the written table; makeParserTable fills it in before sorting.
    uint64_t hash;
};

using detail::hashNameLess;
using detail::nameHash;

constexpr auto makeParserTable() {
    std::array<ParserEntry, 34> table = {{
        {"==", &parseComparison, 0},
        {"!=", &parseComparison, 0},
        {">", &parseComparison, 0},
        {"<", &parseComparison, 0},
        {">=", &parseComparison, 0},
        {"<=", &parseComparison, 0},
        {"all", &All::parse, 0},
        {"any", &Any::parse, 0},
        {"array", &Assertion::parse, 0},
        {"at", &At::parse, 0},
        {"boolean", &Assertion::parse, 0},
        {"case", &Case::parse, 0},
        {"coalesce", &Coalesce::parse, 0},
        {"collator", &CollatorExpression::parse, 0},
        {"distance", &Distance::parse, 0},
        {"format", &FormatExpression::parse, 0},
        {"image", &ImageExpression::parse, 0},
        {"in", &In::parse, 0},
        {"interpolate", &parseInterpolate, 0},
        {"length", &Length::parse, 0},
        {"let", &Let::parse, 0},
        {"literal", &Literal::parse, 0},
        {"match", &parseMatchExpression, 0},
        {"number", &Assertion::parse, 0},
        {"number-format", &NumberFormat::parse, 0},
        {"object", &Assertion::parse, 0},
        {"step", &Step::parse, 0},
        {"string", &Assertion::parse, 0},
        {"to-boolean", &Coercion::parse, 0},
        {"to-color", &Coercion::parse, 0},
        {"to-number", &Coercion::parse, 0},
        {"to-string", &Coercion::parse, 0},
        {"var", &Var::parse, 0},
        {"within", &Within::parse, 0},
    }};
    // The hashes have to be set before the sort, which orders by hash and falls back on the name
    // when two hashes are equal. With the zeros still in place the order would rest on the names
    // alone.
    for (auto& entry : table)
        entry.hash = nameHash(entry.name);
    std::sort(table.begin(), table.end(), [](const ParserEntry& a, const ParserEntry& b) {
        return hashNameLess(a.hash, a.name, b.hash, b.name);
    });
    return table;
}

constexpr auto parserTable = makeParserTable();
// Built from the finished table, so it follows any added or removed entry by itself. Lookups must
// pass the two together.
constexpr auto parserSlots = detail::makeNameSlots<128>(parserTable);

// The hash must be nameHash(name), since the table was built with that function. An index at or
// past the end of the table means that the name isn't there, which becomes a null result.
const ParserEntry* findParser(std::string_view name, uint64_t hash) {
    const std::size_t i = detail::findNameSlot(parserTable, parserSlots, name, hash);
    return i < parserTable.size() ? &parserTable[i] : nullptr;
}

const ParserEntry* findParser(std::string_view name) {
    return findParser(name, nameHash(name));
}

}  // namespace

bool isExpressionName(std::string_view name) {
    return findParser(name) != nullptr;
}

// A yes needs a non-empty array whose first element is a known operator name. So ["get", "x"] can
// qualify, while [] and [1, 2] don't, and neither does an array that starts with an unknown word.
bool isExpression(const Convertible& value) {
    if (!isArray(value) || arrayLength(value) == 0)
        return false;
    const auto name = toString(arrayMember(value, 0));
    if (!name)
        return false;
    return isExpressionName(*name) || isCompoundExpressionName(*name);
}

// Names a JSON value's type for error messages. Undefined, arrays and objects are settled before
// conversion, and whatever is neither a boolean nor a string after it is reported as a number.
std::string jsonTypeName(const Convertible& value) {
    if (isUndefined(value))
        return "null";
    if (isArray(value))
        return "array";
    if (isObject(value))
        return "object";
    const auto v = toValue(value);
    if (v && std::holds_alternative<bool>(*v))
        return "boolean";
    if (v && std::holds_alternative<std::string>(*v))
        return "string";
    return "number";
}

std::optional<std::shared_ptr<Expression>> ParsingContext::getBinding(
    const std::string& name) const {
    if (!scope)
        return std::nullopt;
    return scope->get(name);
}

ParsingContext& ParsingContext::operator=(const ParsingContext& other) {
    if (this == &other)
        return *this;
    parent = other.parent;
    index = other.index;
    ownExpected = other.ownExpected;
    // When the other context points at its own stored type, the copy has to point at its own copy
    // of that type; taking the pointer over would leave it dangling once the other context is
    // gone. A pointer to a type held elsewhere is taken as it is.
    const bool ownType = other.ownExpected && other.expected == &*other.ownExpected;
    expected = ownType ? &*ownExpected : other.expected;
    scope = other.scope;
    // A copy of a root keeps its own copy of the errors and the count.
    errors = other.errors;
    ownErrors = other.ownErrors;
    parseCount = other.parseCount;
    ownCount = other.ownCount;
    depth = other.depth;
    typeOnlyFailure = other.typeOnlyFailure;
    lastChildTypeOnly = other.lastChildTypeOnly;
    return *this;
}

// Writes the path from the root down by recursing to the parent before adding this context's
// index. The root adds nothing, so an error in argument 1 of the root's argument 2 gets the key
// "[2][1]".
void ParsingContext::appendKey(std::string& out) const {
    if (!parent)
        return;
    parent->appendKey(out);
    if (index != noIndex) {
        out += '[';
        out += std::to_string(index);
        out += ']';
    }
}

std::string ParsingContext::getKey() const {
    std::string key;
    appendKey(key);
    return key;
}

void ParsingContext::error(std::string message) {
    errorList().push_back({std::move(message), getKey()});
}

void ParsingContext::error(std::string message, std::size_t child) {
    errorList().push_back({std::move(message), getKey() + "[" + std::to_string(child) + "]"});
}

void ParsingContext::error(std::string message, std::size_t child, std::size_t grandChild) {
    errorList().push_back({std::move(message), getKey() + "[" + std::to_string(child) + "][" +
                                                   std::to_string(grandChild) + "]"});
}

void ParsingContext::appendErrors(ParsingContext&& other) {
    auto& mine = errorList();
    auto& theirs = other.errorList();
    // Parent and child contexts share one list. Without this check the list would be inserted into
    // itself and then cleared, which would lose all errors.
    if (&mine == &theirs)
        return;
    mine.insert(mine.end(), theirs.begin(), theirs.end());
    theirs.clear();
}

// Needs a non-null expected type. A mismatch is both recorded in the error list and returned, so a
// caller that gets a message shouldn't report it again.
std::optional<std::string> ParsingContext::checkType(const type::Type& t) {
    auto message = type::checkSubtype(*expected, t);
    if (message)
        error(*message);
    return message;
}

// Gives one line per error, with the key in front where there is one, such as "[1]: message". The
// root's own errors have an empty key and show the message alone.
std::string ParsingContext::getCombinedErrors() const {
    std::string combined;
    for (const auto& e : getErrors()) {
        if (!combined.empty())
            combined += "\n";
        if (!e.key.empty())
            combined += e.key + ": ";
        combined += e.message;
    }
    return combined;
}

ParseResult ParsingContext::parse(const Convertible& value,
                                  std::optional<TypeAnnotationMode> mode) {
    return parse(value, mode, true);
}

ParseResult ParsingContext::parseExpression(const Convertible& value,
                                            std::optional<TypeAnnotationMode> mode) {
    return parse(value, mode, true);
}

namespace {

// A JSON number or text where its own type, any value or nothing in particular is expected:
// the literal that a child context would build and pass on unchanged. A text where a colour is
// expected (and coerced) is read straight into the colour literal that converting the text
// literal gives; a text that is no colour is left to the full parse, which reports it.
ParseResult plainLiteral(const Convertible& value, const type::Type* expected,
                         const std::optional<TypeAnnotationMode>& mode) {
    // A nullopt from here means "not handled", not "failed", and no error is recorded. The number
    // 5 where a string is expected falls through to the end, and the full parse then reports the
    // mismatch.
    const bool any = !expected || expected->is<type::ValueType>();
    if (any || expected->is<type::NumberType>()) {
        if (const auto number = toDouble(value))
            return std::make_unique<Literal>(std::in_place_type<double>, *number);
    }
    if (any || expected->is<type::StringType>()) {
        if (const auto text = toStringView(value))
            return std::make_unique<Literal>(std::in_place_type<std::string>, *text);
    } else if (expected->is<type::ColorType>() &&
               mode.value_or(TypeAnnotationMode::Coerce) == TypeAnnotationMode::Coerce) {
        // Only reached when the mode is Coerce or left open, because Assert and Omit ask for
        // something other than a conversion.
        if (const auto text = toStringView(value)) {
            if (const auto color = Color::parse(*text))
                return std::make_unique<Literal>(*color);
        }
    }
    return std::nullopt;
}

}  // namespace

ParseResult ParsingContext::parse(const Convertible& value, std::size_t index,
                                  const type::Type* expected_,
                                  std::optional<TypeAnnotationMode> mode) {
    // Plain numbers and texts, the most common children, are built without a child context
    // while the child's checks (nesting, count, earlier errors) would let them through.
    std::size_t& count = *countPointer();
    // These conditions mirror the full parse: the child would sit at depth + 1, and its count
    // check lets a call through while the count before it is below the maximum. Earlier errors
    // matter because the full parse fails on a non-empty shared list even if this value is fine.
    if (depth + 1 < maxExpressionDepth && count < maxParseCount && !hasErrors()) {
        if (auto literal = plainLiteral(value, expected_, mode)) {
            // Literals built here count towards the limit just as fully parsed ones do, so a huge
            // list of plain numbers can't slip past it.
            ++count;
            return literal;
        }
    }
    // The child writes to the same error list and counter as this context, so its errors survive
    // when it goes out of scope.
    ParsingContext child(this, index, &errorList(), expected_, scope, depth + 1, countPointer());
    ParseResult result = child.parse(value, mode, true);
    // Lets the calling parser tell an argument that was well formed but of the wrong type from one
    // that couldn't be parsed.
    lastChildTypeOnly = !result && child.typeOnlyFailure;
    return result;
}

ParseResult ParsingContext::parse(
    const Convertible& value, std::size_t index, const type::Type* expected_,
    const std::map<std::string, std::shared_ptr<Expression>>& bindings) {
    // Chains the new bindings in front of the current scope. It lives on the stack and the child
    // holds a pointer to it, so both end with this call, and siblings parsed later don't see the
    // bindings.
    const detail::Scope childScope(bindings, scope);
    ParsingContext child(this, index, &errorList(), expected_, &childScope, depth + 1,
                         countPointer());
    ParseResult result = child.parse(value, std::nullopt, true);
    lastChildTypeOnly = !result && child.typeOnlyFailure;
    return result;
}

ParseResult ParsingContext::parse(const Convertible& value,
                                  const std::optional<TypeAnnotationMode>& mode, bool) {
    // Checked before anything else, so that deeply nested input ends in an error instead of
    // exhausting the stack through recursion.
    if (depth >= maxExpressionDepth) {
        error("Expression nesting is too deep.");
        return std::nullopt;
    }
    // The counter is shared by the whole tree and is raised before the comparison: the call that
    // brings it to maxParseCount still passes, and the next one is refused.
    if (++*countPointer() > maxParseCount) {
        error("Expression is too complex to parse.");
        return std::nullopt;
    }

    ParseResult parsed;
    if (isArray(value)) {
        const std::size_t length = arrayLength(value);
        if (length == 0) {
            error(
                R"(Expected an array with at least one element. If you wanted a literal array, use ["literal", []].)");
            return std::nullopt;
        }
        const auto op = toStringView(arrayMember(value, 0));
        if (!op) {
            error("Expression name must be a string, but found " +
                      jsonTypeName(arrayMember(value, 0)) +
                      R"( instead. If you wanted a literal array, use ["literal", [...]].)",
                  0);
            return std::nullopt;
        }
        // One hash of the name serves both tables.
        const uint64_t hash = nameHash(*op);
        if (const ParserEntry* entry = findParser(*op, hash)) {
            // The parser gets this same context, so the errors it reports carry this expression's
            // key, and the arguments it parses become children of it.
            parsed = entry->parse(value, *this);
        } else {
            parsed = parseCompoundCall(findCompoundDefinitions(*op, hash), *op, value, *this);
        }
    } else {
        parsed = Literal::parse(value, *this);
    }
    // The failing parser has reported its errors by now. typeOnlyFailure stays unset, as the
    // failure didn't come from the type step below.
    if (!parsed)
        return std::nullopt;

    if (expected) {
        // Refers into the parsed node, which wrap may move or replace, so it must not be read
        // after wrap has run.
        const type::Type& actual = (*parsed)->getType();
        const type::Type& wanted = *expected;
        // Applies the caller's mode, or the fallback when none was given, and replaces the parsed
        // node by its annotated form. It returns false only when a literal can't be converted to a
        // colour, after recording the error.
        auto wrap = [&](TypeAnnotationMode fallback) {
            const TypeAnnotationMode m = mode.value_or(fallback);
            // The node stays as it is, with its own type, and no runtime check is added.
            if (m == TypeAnnotationMode::Omit)
                return true;
            if (m == TypeAnnotationMode::Coerce && wanted.is<type::ColorType>() &&
                (*parsed)->getKind() == Kind::Literal) {
                // A colour given as literal text: converted here to the literal that folding
                // the coercion of a constant would give, without building the coercion.
                EvaluationResult converted =
                    coerceValue(wanted, static_cast<const Literal&>(**parsed).getValue());
                if (!converted) {
                    error(converted.error().message);
                    return false;
                }
                parsed = std::make_unique<Literal>(*std::move(converted));
                return true;
            }
            // The node is moved into the wrapper's inputs, which then own it; the wrapper carries
            // the wanted type outwards.
            std::vector<std::unique_ptr<Expression>> inputs;
            inputs.push_back(std::move(*parsed));
            if (m == TypeAnnotationMode::Coerce)
                parsed = std::make_unique<Coercion>(wanted, std::move(inputs));
            else
                parsed = std::make_unique<Assertion>(wanted, std::move(inputs));
            return true;
        };
        // The static type is only "value" here, so the check is put off until evaluation. An
        // expression of type value where a number is wanted becomes an Assertion of number, unless
        // the mode asks for coercion.
        if ((wanted.is<type::StringType>() || wanted.is<type::NumberType>() ||
             wanted.is<type::BooleanType>() || wanted.is<type::ObjectType>() ||
             wanted.is<type::Array>()) &&
            actual.is<type::ValueType>()) {
            wrap(TypeAnnotationMode::Assert);
        } else if ((wanted.is<type::ColorType>() || wanted.is<type::FormattedType>() ||
                    wanted.is<type::ImageType>()) &&
                   (actual.is<type::ValueType>() || actual.is<type::StringType>())) {
            if (!wrap(TypeAnnotationMode::Coerce)) {
                typeOnlyFailure = true;
                return std::nullopt;
            }
        } else {
            // A value of the very type expected fits; only other types are checked.
            if (!(actual == wanted))
                checkType(actual);
            // Looks at the whole shared list, not just at the result of checkType, so an error
            // left by an earlier sibling also stops this expression.
            if (hasErrors()) {
                typeOnlyFailure = true;
                return std::nullopt;
            }
        }
    }

    // Runs after the type step, so an assertion or coercion just added is folded along with its
    // input. Image expressions are left out and stay to be evaluated later.
    if ((*parsed)->getKind() != Kind::Literal && !(*parsed)->getType().is<type::ImageType>() &&
        isConstant(**parsed)) {
        EvaluationContext empty;
        // The context can be empty because a constant expression reads no zoom or feature. A
        // failing evaluation thus shows up as a parse error instead of recurring for each feature.
        EvaluationResult evaluated = (*parsed)->evaluate(empty);
        if (!evaluated) {
            error(evaluated.error().message);
            return std::nullopt;
        }
        const type::Type resultType = (*parsed)->getType();
        Value result = *std::move(evaluated);
        // Keeps the array type that has already been checked against the expected one, instead of
        // leaving the literal to be built from the bare values.
        if (const auto* array = std::get_if<type::Array>(&resultType);
            array && result.is<ValueArray>()) {
            parsed = std::make_unique<Literal>(*array, std::get<ValueArray>(std::move(result)));
        } else {
            parsed = std::make_unique<Literal>(std::move(result));
        }
    }
    return parsed;
}

ParseResult ParsingContext::parseLayerPropertyExpression(const Convertible& value) {
    std::optional<TypeAnnotationMode> mode;
    // For text properties, an expression of type value is converted to a string instead of being
    // asserted to be one. Other expected types keep the defaults of the type step.
    if (expected && expected->is<type::StringType>())
        mode = TypeAnnotationMode::Coerce;
    ParseResult parsed = parse(value, mode, true);
    if (!parsed)
        return std::nullopt;
    // One walk finds the zoom curve and whether the zoom is used at all.
    bool usesZoom = false;
    // There are three outcomes: no use of zoom, which is accepted at once; zoom without a curve,
    // which is an error; and a curve result that may itself hold a ParsingError, which is reported
    // below.
    const auto curve = findZoomCurve(parsed->get(), usesZoom);
    if (!usesZoom)
        return parsed;
    if (!curve) {
        error(
            R"("zoom" expression may only be used as input to a top-level "step" or "interpolate" expression.)");
        return std::nullopt;
    }
    if (const auto* e = std::get_if<ParsingError>(&*curve)) {
        error(e->message);
        return std::nullopt;
    }
    return parsed;
}

}  // namespace map::style::expression
