// The registered functions of the style language and their constant table.
#include "map/style/expression/Hash.h"
#include "map/style/expression/Signature.h"
#include "map/tile/GeometryTileFeature.h"
#include "map/util/SameText.h"

#include <cmath>
#include <limits>

namespace map::style::expression {

// Maps the numeric geometry code to the name that expressions and filters see. Codes 1 to 3 have
// names of their own; 0 and anything above 3 give "Unknown". The result points at a string
// literal, so callers may keep it without copying.
const char* geometryTypeName(uint8_t type) {
    switch (type) {
        case 1:
            return "Point";
        case 2:
            return "LineString";
        case 3:
            return "Polygon";
        default:
            return "Unknown";
    }
}

namespace {

using detail::Signature;
using detail::SignatureBase;
using Object = ValueObject;

// Returned by the expression functions that cannot answer without a feature. The filter functions
// further down do not use it: they answer false when there is no feature.
const EvaluationError featureUnavailable{
    "Feature data is unavailable in the current evaluation context."};

// --- constants, types and colours ---
Result<double> e() {
    return 2.718281828459045;
}
Result<double> pi() {
    return 3.141592653589793;
}
Result<double> ln2() {
    return 0.6931471805599453;
}
Result<std::string> typeofFn(const Value& v) {
    // The name comes from the value at evaluation time, so one call can give different names for
    // different features.
    return type::toString(typeOf(v));
}
Result<std::array<double, 4>> toRgba(const Color& c) {
    return c.toArray();
}
Result<Color> rgbaFn(double r, double g, double b, double a) {
    return rgba(r, g, b, a);
}
Result<Color> rgbFn(double r, double g, double b) {
    // Full opacity, built by the same rgba() call as the four-argument form, so both treat their
    // channels alike.
    return rgba(r, g, b, 1.0);
}

// --- evaluation context ---
Result<double> zoom(const EvaluationContext& ctx) {
    // Zoom is optional in the context; its absence is an error rather than a default, so that a
    // missing zoom cannot pass for level 0.
    if (!ctx.zoom)
        return EvaluationError{
            "The 'zoom' expression is unavailable in the current evaluation context."};
    return double(*ctx.zoom);
}
Result<double> heatmapDensity(const EvaluationContext& ctx) {
    // Reads the same field as lineProgress. The two differ only in the message, so whoever fills
    // the context decides what the ramp parameter means for the evaluation.
    if (!ctx.rampParameter)
        return EvaluationError{
            "The 'heatmap-density' expression is unavailable in the current evaluation context."};
    return *ctx.rampParameter;
}
Result<double> lineProgress(const EvaluationContext& ctx) {
    if (!ctx.rampParameter)
        return EvaluationError{
            "The 'line-progress' expression is unavailable in the current evaluation context."};
    return *ctx.rampParameter;
}
Result<Value> accumulated(const EvaluationContext& ctx) {
    // The running value is tested before it is dereferenced, then converted, since the context
    // does not store it as an expression Value.
    if (!ctx.accumulated)
        return EvaluationError{
            "The 'accumulated' expression is unavailable in the current evaluation context."};
    return toExpressionValue(*ctx.accumulated);
}

// --- feature data ---
Result<bool> hasFeature(const EvaluationContext& ctx, const std::string& key) {
    if (!ctx.feature)
        return featureUnavailable;
    // Presence is decided by the pointer alone; the value behind it is not looked at.
    return ctx.feature->findProperty(key) != nullptr;
}
Result<bool> hasObject(const std::string& key, const Object& object) {
    // The overload with two arguments. It takes no context and so works without a feature, while
    // the one-argument form looks the key up in the current feature.
    return object.find(key) != object.end();
}
Result<Value> getFeature(const EvaluationContext& ctx, const std::string& key) {
    if (!ctx.feature)
        return featureUnavailable;
    const FeatureValue* property = ctx.feature->findProperty(key);
    // A missing property gives a null value, not an error; only a missing feature is an error.
    // GetFeatureCall in CompoundExpression.cpp has to keep the same distinction.
    if (!property)
        return Value();
    return toExpressionValue(*property);
}
Result<Value> getObject(const std::string& key, const Object& object) {
    const auto it = object.find(key);
    // An absent key gives null, just as for a feature property, so both forms of "get" behave
    // alike on a miss.
    if (it == object.end())
        return Value();
    return it->second;
}
Result<Object> properties(const EvaluationContext& ctx) {
    if (!ctx.feature)
        return featureUnavailable;
    // Builds a new object on each call by converting every property, so the cost grows with the
    // feature; reading one key through "get" avoids that.
    Object result;
    const auto& all = ctx.feature->allProperties();
    result.reserve(all.size());
    for (const auto& [key, value] : all)
        result.emplace(key, toExpressionValue(value));
    return result;
}
Result<std::string> geometryType(const EvaluationContext& ctx) {
    if (!ctx.feature)
        return featureUnavailable;
    return std::string(geometryTypeName(ctx.feature->geometryType()));
}
Result<Value> id(const EvaluationContext& ctx) {
    if (!ctx.feature)
        return featureUnavailable;
    // The id is converted without a check for its absence; filterHasId is the function that tells
    // the two cases apart.
    return toExpressionValue(ctx.feature->featureId());
}
Result<Value> featureState(const EvaluationContext& ctx, const std::string& key) {
    // Here missing context data is not an error: no state map and no entry for the key both give
    // null, so a style can fall back to another value.
    if (!ctx.featureState)
        return Value();
    const auto it = ctx.featureState->find(key);
    if (it == ctx.featureState->end())
        return Value();
    return toExpressionValue(it->second);
}

// --- arithmetic ---
Result<double> plus(const Varargs<double>& args) {
    // With no arguments the sum is 0. ArithmeticCall in CompoundExpression.cpp starts from the
    // same value and adds in the same order, which keeps the rounding of both paths equal.
    double sum = 0;
    for (double v : args)
        sum += v;
    return sum;
}
Result<double> minus(double a, double b) {
    return a - b;
}
Result<double> negate(double a) {
    return -a;
}
Result<double> times(const Varargs<double>& args) {
    // Starts from 1, so a call with no arguments gives 1 and the first factor is taken unchanged.
    double product = 1;
    for (double v : args)
        product *= v;
    return product;
}
Result<double> divide(double a, double b) {
    // A zero divisor is handled by hand instead of being left to the platform's division. 3 / 0
    // gives infinity, -3 / 0 gives minus infinity and 0 / 0 gives NaN. Negative zero also compares
    // equal to 0, so 3 / -0.0 gives plus infinity here. A NaN divisor passes this test and yields
    // NaN through the division.
    if (b != 0)
        return a / b;
    if (std::isnan(a) || a == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return a > 0 ? std::numeric_limits<double>::infinity()
                 : -std::numeric_limits<double>::infinity();
}
Result<double> mod(double a, double b) {
    // The result takes the sign of the dividend: -5 and 3 give -2, not 1. A zero divisor gives
    // NaN.
    return std::fmod(a, b);
}
Result<double> power(double a, double b) {
    return std::pow(a, b);
}
Result<double> minFn(const Varargs<double>& args) {
    // The start value loses to any number, and it is the result when there are no arguments.
    // std::fmin prefers a number to NaN, so NaN arguments are passed over: NaN and 3 give 3.
    double result = std::numeric_limits<double>::infinity();
    for (double v : args)
        result = std::fmin(result, v);
    return result;
}
Result<double> maxFn(const Varargs<double>& args) {
    // The mirror of minFn: no arguments give minus infinity, and NaN arguments are passed over by
    // std::fmax.
    double result = -std::numeric_limits<double>::infinity();
    for (double v : args)
        result = std::fmax(result, v);
    return result;
}
// Wraps a library function in one with a single, exact type. DEF takes the address of its function
// and derives the signature from it, which an overloaded name such as std::sqrt would leave
// ambiguous. EXPR must use the parameter name x.
#define MAP_UNARY_MATH(NAME, EXPR)  \
    Result<double> NAME(double x) { \
        return EXPR;                \
    }
// Arguments outside a function's domain give the library's results, not errors: the square root of
// -1 is NaN and the logarithm of 0 is minus infinity. std::round takes halves away from zero, so
// -2.5 becomes -3.
MAP_UNARY_MATH(sqrtFn, std::sqrt(x))
MAP_UNARY_MATH(log10Fn, std::log10(x))
MAP_UNARY_MATH(lnFn, std::log(x))
MAP_UNARY_MATH(log2Fn, std::log2(x))
MAP_UNARY_MATH(sinFn, std::sin(x))
MAP_UNARY_MATH(cosFn, std::cos(x))
MAP_UNARY_MATH(tanFn, std::tan(x))
MAP_UNARY_MATH(asinFn, std::asin(x))
MAP_UNARY_MATH(acosFn, std::acos(x))
MAP_UNARY_MATH(atanFn, std::atan(x))
MAP_UNARY_MATH(roundFn, std::round(x))
MAP_UNARY_MATH(floorFn, std::floor(x))
MAP_UNARY_MATH(ceilFn, std::ceil(x))
MAP_UNARY_MATH(absFn, std::fabs(x))
#undef MAP_UNARY_MATH

// --- logic and text ---
Result<bool> notFn(bool v) {
    return !v;
}
Result<std::string> upcase(const std::string& text) {
    // Changes only the ASCII letters, whatever the locale. The bytes of a multi-byte UTF-8
    // character lie outside 'a' to 'z', so such text passes through intact and the length stays
    // the same.
    std::string result = text;
    for (char& c : result) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
    }
    return result;
}
Result<std::string> downcase(const std::string& text) {
    // As in upcase, only ASCII letters change, here by adding 32: 'A' (65) becomes 'a' (97).
    std::string result = text;
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    }
    return result;
}
Result<std::string> concat(const Varargs<Value>& args) {
    // Each argument goes through toString, so values of different types can be mixed; no arguments
    // give an empty string.
    std::string result;
    for (const auto& v : args)
        result += toString(v);
    return result;
}
Result<std::string> resolvedLocale(const Collator& collator) {
    return collator.resolvedLocale();
}
Result<type::ErrorType> errorFn(const std::string& message) {
    // Has no successful result: the message becomes the evaluation error. The ErrorType in the
    // return type is there for the signature, which is derived from the function's type.
    return EvaluationError{message};
}

// --- legacy filters ---
std::optional<double> numeric(const FeatureValue& v) {
    // Brings the three stored number types to double so that filters compare them alike. Any other
    // type gives nullopt; text is not parsed, so "5" is no number. Integers beyond 2^53 may be
    // rounded: 9007199254740993 becomes 9007199254740992.
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* i = std::get_if<int64_t>(&v))
        return double(*i);
    if (const auto* u = std::get_if<uint64_t>(&v))
        return double(*u);
    return std::nullopt;
}
std::optional<double> numeric(const FeatureId& v) {
    // The same conversion for ids; a text id or an absent one gives nullopt.
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* i = std::get_if<int64_t>(&v))
        return double(*i);
    if (const auto* u = std::get_if<uint64_t>(&v))
        return double(*u);
    return std::nullopt;
}
// Byte-wise order over unsigned bytes, a proper prefix first (std::string::compare does exactly
// this).
int compareBytes(const std::string& a, const std::string& b) {
    return a.compare(b);
}

// The shared body of the numeric property filters. A missing feature, a missing property and a
// property of another type all answer false, whichever way the comparison goes. So for a text
// property both "filter-<" and "filter->=" with a number are false, and one cannot be rewritten as
// the negation of the other.
template <class Compare>
Result<bool> propertyNumber(const EvaluationContext& ctx, const std::string& key, double n,
                            Compare compare) {
    if (!ctx.feature)
        return false;
    const FeatureValue* property = ctx.feature->findProperty(key);
    if (!property)
        return false;
    const auto number = numeric(*property);
    // The optional is tested first, so compare never sees an empty one.
    return number && compare(*number, n);
}
// The text counterpart of propertyNumber. The three-way result of compareBytes is compared with 0,
// so one operator serves both kinds: for "abc" against "abd" the result is negative, and < holds.
template <class Compare>
Result<bool> propertyString(const EvaluationContext& ctx, const std::string& key,
                            const std::string& s, Compare compare) {
    if (!ctx.feature)
        return false;
    const FeatureValue* property = ctx.feature->findProperty(key);
    if (!property)
        return false;
    const auto* text = std::get_if<std::string>(&*property);
    return text && compare(compareBytes(*text, s), 0);
}
// As propertyNumber, but for the feature's id; an id that is not a number answers false.
template <class Compare>
Result<bool> idNumber(const EvaluationContext& ctx, double n, Compare compare) {
    if (!ctx.feature)
        return false;
    const auto number = numeric(ctx.feature->featureId());
    return number && compare(*number, n);
}
template <class Compare>
Result<bool> idString(const EvaluationContext& ctx, const std::string& s, Compare compare) {
    if (!ctx.feature)
        return false;
    // Held in a local because the pointer taken from it below must stay valid until the comparison
    // is done.
    const FeatureId id = ctx.feature->featureId();
    const auto* text = std::get_if<std::string>(&id);
    return text && compare(compareBytes(*text, s), 0);
}

// Defines four filters for one operator: by property and by id, each against a number and against
// text. The suffix becomes part of the function names that the definition table refers to, so the
// two must change together.
#define MAP_FILTER_COMPARISON(SUFFIX, OP)                                                     \
    Result<bool> filterNumber##SUFFIX(const EvaluationContext& ctx, const std::string& key,   \
                                      double n) {                                             \
        return propertyNumber(ctx, key, n, [](double a, double b) { return a OP b; });        \
    }                                                                                         \
    Result<bool> filterString##SUFFIX(const EvaluationContext& ctx, const std::string& key,   \
                                      const std::string& s) {                                 \
        return propertyString(ctx, key, s, [](int a, int b) { return a OP b; });              \
    }                                                                                         \
    Result<bool> filterIdNumber##SUFFIX(const EvaluationContext& ctx, double n) {             \
        return idNumber(ctx, n, [](double a, double b) { return a OP b; });                   \
    }                                                                                         \
    Result<bool> filterIdString##SUFFIX(const EvaluationContext& ctx, const std::string& s) { \
        return idString(ctx, s, [](int a, int b) { return a OP b; });                         \
    }
// The number and text variants share one name in the table, for example "filter-<"; the types of
// the arguments choose between them.
MAP_FILTER_COMPARISON(Less, <)
MAP_FILTER_COMPARISON(Greater, >)
MAP_FILTER_COMPARISON(LessEqual, <=)
MAP_FILTER_COMPARISON(GreaterEqual, >=)
#undef MAP_FILTER_COMPARISON

Result<bool> filterEqual(const EvaluationContext& ctx, const std::string& key, const Value& v) {
    if (!ctx.feature)
        return false;
    const FeatureValue* property = ctx.feature->findProperty(key);
    // The property is converted first so that both sides are expression values. A missing property
    // is false even when v is null, since the pointer is tested before the comparison.
    return property && toExpressionValue(*property) == v;
}
Result<bool> filterIdEqual(const EvaluationContext& ctx, const Value& v) {
    if (!ctx.feature)
        return false;
    return toExpressionValue(ctx.feature->featureId()) == v;
}
Result<bool> filterTypeEqual(const EvaluationContext& ctx, const std::string& type) {
    if (!ctx.feature)
        return false;
    const uint8_t t = ctx.feature->geometryType();
    // The bound matters because geometryTypeName gives "Unknown" for every code it does not know.
    // Code 0 may match "Unknown", while a code such as 7 matches nothing.
    return t <= 3 && type == geometryTypeName(t);
}
Result<bool> filterHas(const EvaluationContext& ctx, const std::string& key) {
    // The same lookup as hasFeature, but a missing feature answers false instead of raising an
    // error.
    if (!ctx.feature)
        return false;
    return ctx.feature->findProperty(key) != nullptr;
}
Result<bool> filterHasId(const EvaluationContext& ctx) {
    if (!ctx.feature)
        return false;
    // An id holding NullValue counts as no id at all.
    return !std::holds_alternative<NullValue>(ctx.feature->featureId());
}
Result<bool> filterTypeIn(const EvaluationContext& ctx, const Varargs<std::string>& types) {
    if (!ctx.feature || types.empty())
        return false;
    const uint8_t t = ctx.feature->geometryType();
    // The same bound as in filterTypeEqual, tested before the name is made, so that codes above 3
    // do not match "Unknown".
    if (t > 3)
        return false;
    const std::string name = geometryTypeName(t);
    return std::find(types.begin(), types.end(), name) != types.end();
}
Result<bool> filterIdIn(const EvaluationContext& ctx, const Varargs<Value>& ids) {
    if (!ctx.feature || ids.empty())
        return false;
    // Converted once, before the search, rather than once per candidate. The search is linear in
    // the number of ids.
    const Value id = toExpressionValue(ctx.feature->featureId());
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}
Result<bool> filterIn(const EvaluationContext& ctx, const Varargs<Value>& args) {
    // The first argument is the property's key and the rest are the candidates, so at least two
    // are needed. The key arrives as a plain Value, hence the check that it holds a string before
    // get is called.
    if (args.size() < 2 || !ctx.feature || !args[0].is<std::string>())
        return false;
    const FeatureValue* property = ctx.feature->findProperty(args[0].get<std::string>());
    if (!property)
        return false;
    const Value value = toExpressionValue(*property);
    // Begins after the key, so that a property whose value equals its own key does not match by
    // accident. For the arguments "class", "a", "b" only "a" and "b" are searched.
    return std::find(args.begin() + 1, args.end(), value) != args.end();
}

// Each definer builds its signature once, on first use, and keeps it for the
// program's lifetime (function-local statics are initialised thread-safely).
#define DEF(NAME, FN)                                                       \
    CompoundDefinition {                                                    \
        NAME,                                                               \
            +[]() -> const SignatureBase& {                                 \
                static const Signature<decltype(&FN)> signature(&FN, NAME); \
                return signature;                                           \
            },                                                              \
            detail::nameHash(NAME)                                          \
    }

// Runs at compile time, so entries hold only names, hashes and function pointers; the signatures
// themselves are made later by the definers.
constexpr auto makeDefinitionTable() {
    // The size has to follow the number of entries. One entry too many does not compile, but one
    // too few leaves an empty entry that is sorted in among the others.
    std::array<CompoundDefinition, 72> table = {{
        DEF("e", e),
        DEF("pi", pi),
        DEF("ln2", ln2),
        DEF("typeof", typeofFn),
        DEF("to-rgba", toRgba),
        DEF("rgba", rgbaFn),
        DEF("rgb", rgbFn),
        DEF("zoom", zoom),
        DEF("heatmap-density", heatmapDensity),
        DEF("line-progress", lineProgress),
        DEF("accumulated", accumulated),
        DEF("has", hasFeature),
        DEF("has", hasObject),
        DEF("get", getFeature),
        DEF("get", getObject),
        DEF("properties", properties),
        DEF("geometry-type", geometryType),
        DEF("id", id),
        DEF("+", plus),
        DEF("-", minus),
        DEF("-", negate),
        DEF("*", times),
        DEF("/", divide),
        DEF("%", mod),
        DEF("^", power),
        DEF("sqrt", sqrtFn),
        DEF("log10", log10Fn),
        DEF("ln", lnFn),
        DEF("log2", log2Fn),
        DEF("sin", sinFn),
        DEF("cos", cosFn),
        DEF("tan", tanFn),
        DEF("asin", asinFn),
        DEF("acos", acosFn),
        DEF("atan", atanFn),
        DEF("min", minFn),
        DEF("max", maxFn),
        DEF("round", roundFn),
        DEF("floor", floorFn),
        DEF("ceil", ceilFn),
        DEF("abs", absFn),
        DEF("!", notFn),
        DEF("upcase", upcase),
        DEF("downcase", downcase),
        DEF("concat", concat),
        DEF("resolved-locale", resolvedLocale),
        DEF("error", errorFn),
        DEF("feature-state", featureState),
        DEF("filter-==", filterEqual),
        DEF("filter-id-==", filterIdEqual),
        DEF("filter-type-==", filterTypeEqual),
        DEF("filter-<", filterNumberLess),
        DEF("filter-<", filterStringLess),
        DEF("filter-id-<", filterIdNumberLess),
        DEF("filter-id-<", filterIdStringLess),
        DEF("filter->", filterNumberGreater),
        DEF("filter->", filterStringGreater),
        DEF("filter-id->", filterIdNumberGreater),
        DEF("filter-id->", filterIdStringGreater),
        DEF("filter-<=", filterNumberLessEqual),
        DEF("filter-<=", filterStringLessEqual),
        DEF("filter-id-<=", filterIdNumberLessEqual),
        DEF("filter-id-<=", filterIdStringLessEqual),
        DEF("filter->=", filterNumberGreaterEqual),
        DEF("filter->=", filterStringGreaterEqual),
        DEF("filter-id->=", filterIdNumberGreaterEqual),
        DEF("filter-id->=", filterIdStringGreaterEqual),
        DEF("filter-has", filterHas),
        DEF("filter-has-id", filterHasId),
        DEF("filter-type-in", filterTypeIn),
        DEF("filter-id-in", filterIdIn),
        DEF("filter-in", filterIn),
    }};
    // Stable insertion sort by (hash, name): overloads keep their definition order.
    for (std::size_t i = 1; i < table.size(); ++i) {
        // Sorting brings equal names together, which findCompoundDefinitions relies on to return
        // all overloads as one span. The name breaks ties between equal hashes, so two names with
        // the same hash cannot interleave.
        for (std::size_t j = i; j > 0; --j) {
            auto& a = table[j - 1];
            auto& b = table[j];
            // Stops on equality as well, which is what makes the sort stable. The order of
            // overloads matters because resolveOverload takes the first one that fits.
            if (!detail::hashNameLess(b.hash, b.name, a.hash, a.name))
                break;
            std::swap(a, b);
        }
    }
    return table;
}
#undef DEF

constexpr auto definitionTable = makeDefinitionTable();

// The lookup index over the sorted table, also made at compile time. It describes positions in
// definitionTable, so it has to be built from the finished table and used with that one only.
constexpr auto definitionSlots = detail::makeNameSlots<256>(definitionTable);

}  // namespace

// Returns all overloads of a name as a span into the constant table, which stays valid for the
// whole run. The hash must be detail::nameHash of the same name.
std::span<const CompoundDefinition> findCompoundDefinitions(std::string_view name, uint64_t hash) {
    const std::size_t first = detail::findNameSlot(definitionTable, definitionSlots, name, hash);
    std::size_t last = first;
    // Walks to the end of the run of equal names; the bound is tested before the entry is read.
    // For "get" the run has two entries. An unknown name matches nothing at first, so the span is
    // empty.
    while (last < definitionTable.size() && util::sameText(definitionTable[last].name, name))
        ++last;
    return {definitionTable.data() + first, last - first};
}

std::span<const CompoundDefinition> findCompoundDefinitions(std::string_view name) {
    // For callers without a hash at hand; those that have one save computing it again.
    return findCompoundDefinitions(name, detail::nameHash(name));
}

bool isCompoundExpressionName(std::string_view name) {
    // The "filter-" functions are in the same table, so their names count as expression names too.
    return !findCompoundDefinitions(name).empty();
}

}  // namespace map::style::expression
