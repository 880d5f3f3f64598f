/*
 * Turns a named call of the style language into an expression node bound to one overload, and
 * evaluates it. parseCompoundCall tries the overloads of a name in table order, parsing the
 * arguments against each parameter list, and resolveOverload hands the first fit to
 * CompoundExpression::create. That factory picks a specialised FastCall for a few frequent calls
 * and the general node for the rest. Nodes refer to their signature without owning it, so
 * signatures must outlive them. Failures are left as errors in the ParsingContext and reported by
 * an empty result.
 */
#include "map/style/expression/CompoundExpression.h"

#include <algorithm>

#include "map/style/expression/Assertion.h"
#include "map/style/expression/Comparison.h"
#include "map/style/expression/Literal.h"
#include "map/tile/GeometryTileFeature.h"
#include "map/util/StringUtil.h"

namespace map::style::expression {

namespace detail {

// The calls that isFeatureConstant and the global property names of isConstant single out.
bool SignatureBase::readsInputsOf(
    std::string_view name, const std::variant<std::vector<type::Type>, VarargsParameter>& params) {
    // With one parameter, "get" and "has" read the current feature; with two they read an object
    // passed as an argument and depend only on their arguments. The parameter count is what tells
    // the forms apart, and for varargs the list is null.
    const auto* list = std::get_if<std::vector<type::Type>>(&params);
    if ((name == "get" || name == "has") && list && list->size() == 1)
        return true;
    // Matched by name, so a new function that reads the evaluation context has to be added here,
    // or its calls will be taken for independent of it. Only the "filter-" family is covered by
    // its prefix.
    return name == "properties" || name == "geometry-type" || name == "id" ||
           name == "feature-state" || name.starts_with("filter-") || name == "zoom" ||
           name == "heatmap-density" || name == "line-progress" || name == "accumulated";
}

}  // namespace detail

// Keeps a reference to the signature. The definers return function-local statics, which live long
// enough; a temporary signature would leave the node dangling.
CompoundExpression::CompoundExpression(const detail::SignatureBase& signature_,
                                       detail::Arguments arguments_)
    : Expression(Kind::CompoundExpression, signature_.resultType),
      signature(signature_),
      arguments(std::move(arguments_)) {}

EvaluationResult CompoundExpression::evaluate(const EvaluationContext& context) const {
    // The signature evaluates the arguments and calls the function. Subclasses override this to
    // take a shorter way and come back to the same call when they cannot.
    return signature.invoke(context, arguments);
}

namespace {

// The fast calls give the same results as their signatures. Each evaluates into a view and
// falls back to the signature where a view cannot hold the result (or on an error, whose
// message the signature writes).
struct GetFeatureCall;
// Both types are named in FastCall's constructor, ahead of their definitions.
struct HasFeatureCall;

// Joins a small call type to the node interface. Self provides view(), which either fills out and
// returns true, or returns false to say that the signature must do the work. A false is therefore
// no error in itself, and out must not be used after it.
template <class Self>
class FastCall final : public CompoundExpression {
public:
    // Whatever follows the arguments goes to Self's constructor: a key for "get" and "has", a test
    // for "!", nothing for the others.
    template <class... Extra>
    FastCall(const detail::SignatureBase& signature_, detail::Arguments arguments_,
             Extra&&... extra)
        : CompoundExpression(signature_, std::move(arguments_)),
          self(std::forward<Extra>(extra)...) {
        // Publishes the key through the base class. The pointer leads into this same object, so it
        // holds only while the node stays at its address; create returns nodes by unique_ptr,
        // which does not move them.
        if constexpr (std::is_same_v<Self, GetFeatureCall>)
            getKey = &self.key;
        if constexpr (std::is_same_v<Self, HasFeatureCall>)
            hasKey = &self.key;
    }

    EvaluationResult evaluate(const EvaluationContext& context) const override {
        // When the view fails, the signature evaluates the whole call again from the start,
        // arguments included. So view() must not leave any effect behind.
        if (ValueView view; self.view(*this, context, view))
            return toResult(view);
        return signature.invoke(context, arguments);
    }
    bool evaluateView(const EvaluationContext& context, ValueView& out) const override {
        // Passes a failure on without trying the signature; the caller then has to use evaluate()
        // to get the value or the error.
        return self.view(*this, context, out);
    }

private:
    Self self;
};

struct ZoomCall {
    bool view(const CompoundExpression&, const EvaluationContext& context, ValueView& out) const {
        // Without a zoom the signature takes over and gives the error.
        if (!context.zoom)
            return false;
        out = ValueView::of(double(*context.zoom));
        return true;
    }
};

struct GeometryTypeCall {
    bool view(const CompoundExpression&, const EvaluationContext& context, ValueView& out) const {
        if (!context.feature)
            return false;
        // The names with their lengths, so that a view needs no strlen.
        static constexpr std::string_view names[] = {"Unknown", "Point", "LineString", "Polygon"};
        const uint8_t type = context.feature->geometryType();
        // The table is indexed by the geometry code and must agree with geometryTypeName: 2 gives
        // "LineString", while 0 and codes from 4 up give "Unknown". The names are static, so the
        // view stays valid after the call.
        out = ValueView::of(type < 4 ? names[type] : names[0]);
        return true;
    }
};

// "get" of a literal key from the feature; the key's text is the literal's, owned by the call.
struct GetFeatureCall {
    // The key is prepared once, when the node is created, instead of at each evaluation.
    explicit GetFeatureCall(std::string_view name) : key(name) {}
    bool view(const CompoundExpression&, const EvaluationContext& context, ValueView& out) const {
        if (!context.feature)
            return false;
        const FeatureValue* property = context.feature->findProperty(key);
        // A missing property is a complete answer, null, and so returns true. Returning false
        // would give the same result, but by the slower way through the signature.
        if (!property) {
            out = ValueView::null();
            return true;
        }
        // The view may refer to the property's own storage. A value that a view cannot hold
        // returns false here and is converted by the signature instead.
        return ValueView::from(*property, out);
    }
    PropertyKey key;
};

struct HasFeatureCall {
    explicit HasFeatureCall(std::string_view name) : key(name) {}
    bool view(const CompoundExpression&, const EvaluationContext& context, ValueView& out) const {
        if (!context.feature)
            return false;
        // Needs only the pointer, so unlike "get" it can answer for a property of any type; a
        // missing feature is the one case left to the signature.
        out = ValueView::of(context.feature->findProperty(key) != nullptr);
        return true;
    }
    PropertyKey key;
};

// "!" of a boolean condition, through the condition's test read in place when it has one (as
// "!" of "has" mostly is); a condition that does not give a boolean view takes the signature.
struct NotCall {
    explicit NotCall(FeatureTest test_) : test(test_) {}
    bool view(const CompoundExpression& call, const EvaluationContext& context,
              ValueView& out) const {
        // A condition with a test is answered from the feature directly, without evaluating the
        // child node.
        if (test.kind != FeatureTest::Kind::None) {
            if (!context.feature)
                return false;
            // The test has three outcomes: negative when it cannot decide, 0 for false and
            // positive for true. So 0 gives true here, 1 gives false, and -1 goes to the
            // signature.
            const int result = test.apply(*context.feature);
            if (result < 0)
                return false;
            out = ValueView::of(result == 0);
            return true;
        }
        ValueView value;
        // There is exactly one argument, since create checks the count before it chooses this
        // type. The kind is tested before the boolean is read, because a view holds other kinds as
        // well.
        if (!childView(*call.getArguments().front(), context, value) ||
            value.kind != ValueView::Kind::Boolean)
            return false;
        out = ValueView::of(!value.boolean);
        return true;
    }
    FeatureTest test;
};

// "+" and "*": folded in argument order from the same start as the signatures.
template <bool Plus>
struct ArithmeticCall {
    // Any argument that gives no number view ends the fold: the partial result is dropped and the
    // signature starts again from the first argument, so an error comes out just as it would
    // without the fast path.
    bool view(const CompoundExpression& call, const EvaluationContext& context,
              ValueView& out) const {
        // The neutral element, 0 for a sum and 1 for a product, which is also the result for an
        // empty argument list.
        double result = Plus ? 0.0 : 1.0;
        for (const auto& argument : call.getArguments()) {
            ValueView v;
            if (!outputView(*argument, context, v) || v.kind != ValueView::Kind::Number)
                return false;
            if constexpr (Plus)
                result += v.number;
            else
                result *= v.number;
        }
        out = ValueView::of(result);
        return true;
    }
};

}  // namespace

// Chooses the node type for a signature. It does not check types itself, so the arguments must
// already fit; resolveOverload sees to that.
std::unique_ptr<CompoundExpression> CompoundExpression::create(
    const detail::SignatureBase& signature, detail::Arguments arguments) {
    const std::string_view name = signature.name;
    const bool fixed = std::holds_alternative<std::vector<type::Type>>(signature.parameters);
    // Non-null only for a single argument that is a literal. The size is tested before the element
    // is read, and the kind before the cast.
    const Value* literal = arguments.size() == 1 && arguments[0]->getKind() == Kind::Literal
                               ? &static_cast<const Literal&>(*arguments[0]).getValue()
                               : nullptr;
    // A literal of another type leaves the key null, and the call then takes the general node.
    const std::string* key =
        literal && literal->is<std::string>() ? &literal->get<std::string>() : nullptr;
    if (name == "zoom" && arguments.empty())
        return std::make_unique<FastCall<ZoomCall>>(signature, std::move(arguments));
    if (name == "geometry-type" && arguments.empty())
        return std::make_unique<FastCall<GeometryTypeCall>>(signature, std::move(arguments));
    // The literal stays where it is when the arguments move, so the key may point into it.
    if (name == "get" && key && fixed) {
        // The literal is the only argument, so this is the one-parameter form. "get" with an
        // object, or with a key computed at run time, falls through to the general node.
        return std::make_unique<FastCall<GetFeatureCall>>(signature, std::move(arguments),
                                                          std::string_view(*key));
    }
    if (name == "has" && key && fixed) {
        return std::make_unique<FastCall<HasFeatureCall>>(signature, std::move(arguments),
                                                          std::string_view(*key));
    }
    if (name == "!" && fixed && arguments.size() == 1 &&
        arguments.front()->getType().is<type::BooleanType>()) {
        // Taken while the child can still be reached through the arguments. The move that follows
        // changes the owner, not the address of the child.
        const FeatureTest test = featureTestOf(*arguments.front());
        return std::make_unique<FastCall<NotCall>>(signature, std::move(arguments), test);
    }
    // "+" and "*" are registered with varargs; the test on the parameter form keeps a fixed
    // overload, should one be added, away from the fold.
    if (name == "+" && !fixed)
        return std::make_unique<FastCall<ArithmeticCall<true>>>(signature, std::move(arguments));
    if (name == "*" && !fixed)
        return std::make_unique<FastCall<ArithmeticCall<false>>>(signature, std::move(arguments));
    // The general node serves every other call, such as "upcase" or the "filter-" functions.
    return std::make_unique<CompoundExpression>(signature, std::move(arguments));
}

void CompoundExpression::eachChild(ChildVisitor visit) const {
    for (const auto& argument : arguments)
        visit(*argument);
}

bool CompoundExpression::operator==(const Expression& other) const {
    // The kind makes the cast below valid. Specialised and general nodes share one kind, so they
    // can be compared with each other.
    if (other.getKind() != Kind::CompoundExpression)
        return false;
    const auto& rhs = static_cast<const CompoundExpression&>(other);
    // Signatures are compared by content, not by address. The argument count needs its own test,
    // because two varargs calls have equal parameters whatever their length, and the loop below
    // indexes both lists.
    if (signature.name != rhs.signature.name || signature.resultType != rhs.signature.resultType ||
        signature.parameters != rhs.signature.parameters ||
        arguments.size() != rhs.arguments.size()) {
        return false;
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Compares through the virtual operator, so whole argument trees are matched, in order: a
        // + b does not equal b + a.
        if (!(*arguments[i] == *rhs.arguments[i]))
            return false;
    }
    return true;
}

std::optional<std::size_t> CompoundExpression::parameterCount() const {
    // An empty result means varargs, that is, any number of arguments; it is not the same as a
    // count of 0.
    if (const auto* list = std::get_if<std::vector<type::Type>>(&signature.parameters))
        return list->size();
    return std::nullopt;
}

// Writes the message for a call that no overload accepts. Overloads that could take this number of
// arguments are listed; only when there are none does it list the rest. For "-" with one argument
// just the one-parameter form appears, with three arguments both forms do, joined by " | ".
std::string describeSignatureMismatch(std::span<const CompoundDefinition> definitions,
                                      const detail::Arguments& arguments) {
    std::vector<std::string> fitting;
    std::vector<std::string> others;
    for (const auto& definition : definitions) {
        const auto& signature = definition.definer();
        if (const auto* list = std::get_if<std::vector<type::Type>>(&signature.parameters)) {
            std::string text = "(";
            for (std::size_t i = 0; i < list->size(); ++i) {
                if (i)
                    text += ", ";
                text += type::toString((*list)[i]);
            }
            text += ")";
            (list->size() == arguments.size() ? fitting : others).push_back(std::move(text));
        } else {
            // Varargs accept any count, so they belong with the fitting ones; the element type is
            // written once.
            fitting.push_back(
                "(" +
                type::toString(std::get<detail::VarargsParameter>(signature.parameters).type) +
                ")");
        }
    }
    // Empty only if no overload has the right count, in which case the counts themselves are what
    // the reader needs to see.
    const auto& chosen = fitting.empty() ? others : fitting;
    std::string signatures;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        if (i)
            signatures += " | ";
        signatures += chosen[i];
    }
    std::string actual;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i)
            actual += ", ";
        actual += type::toString(arguments[i]->getType());
    }
    return "Expected arguments of type " + signatures + ", but found (" + actual + ") instead.";
}

namespace {

// The silent form of the check that resolveOverload repeats with messages; both have to follow the
// same rules.
bool argumentsFit(const detail::SignatureBase& signature, const detail::Arguments& arguments) {
    if (const auto* list = std::get_if<std::vector<type::Type>>(&signature.parameters)) {
        // The counts must agree before the loop, which indexes the parameters by argument
        // position.
        if (list->size() != arguments.size())
            return false;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            if (!type::isSubtype((*list)[i], arguments[i]->getType()))
                return false;
        }
        return true;
    }
    const auto& varargsType = std::get<detail::VarargsParameter>(signature.parameters).type;
    // With no arguments the loop does not run, so an empty call fits a varargs signature.
    for (const auto& argument : arguments) {
        if (!type::isSubtype(varargsType, argument->getType()))
            return false;
    }
    return true;
}

}  // namespace

// Takes ownership of the arguments and gives them up only on success, just before returning. The
// loops and the final message can therefore still read them after any number of refused overloads.
ParseResult resolveOverload(std::span<const CompoundDefinition> definitions,
                            detail::Arguments arguments, ParsingContext& ctx) {
    // The first signature that the arguments fit, found without writing the messages that
    // only a failed resolution reports.
    for (const auto& definition : definitions) {
        const auto& signature = definition.definer();
        if (argumentsFit(signature, arguments))
            return CompoundExpression::create(signature, std::move(arguments));
    }
    // Trial errors are collected apart from ctx, so those of a refused overload do not reach the
    // caller unless they are passed on at the end.
    ParsingContext signatureContext = ParsingContext::forSignature(ctx);
    for (const auto& definition : definitions) {
        const auto& signature = definition.definer();
        // Cleared for each overload, since the test below takes an empty list to mean that this
        // one fits.
        signatureContext.clearErrors();
        if (const auto* list = std::get_if<std::vector<type::Type>>(&signature.parameters)) {
            if (list->size() != arguments.size()) {
                signatureContext.error("Expected " + util::toString(uint64_t(list->size())) +
                                       " arguments, but found " +
                                       util::toString(uint64_t(arguments.size())) + " instead.");
                continue;
            }
            for (std::size_t i = 0; i < arguments.size(); ++i) {
                if (auto message = type::checkSubtype((*list)[i], arguments[i]->getType())) {
                    // Positions count from the function's name, which is element 0 of the call's
                    // array, so the first argument is reported at 1.
                    signatureContext.error(*message, i + 1);
                }
            }
        } else {
            const auto& varargsType = std::get<detail::VarargsParameter>(signature.parameters).type;
            for (std::size_t i = 0; i < arguments.size(); ++i) {
                if (auto message = type::checkSubtype(varargsType, arguments[i]->getType())) {
                    signatureContext.error(*message, i + 1);
                }
            }
        }
        if (signatureContext.getErrors().empty()) {
            return CompoundExpression::create(signature, std::move(arguments));
        }
    }
    // With a single definition the collected errors name the exact argument. With several, only
    // those of the last overload are left and would mislead, so one message covers them all.
    if (definitions.size() == 1) {
        ctx.appendErrors(std::move(signatureContext));
    } else {
        ctx.error(describeSignatureMismatch(definitions, arguments));
    }
    return std::nullopt;
}

ParseResult createCompoundExpression(std::string_view name, detail::Arguments arguments,
                                     ParsingContext& ctx) {
    // For arguments that are already parsed. They are taken with the types they have;
    // parseCompoundCall, in contrast, parses them against each overload's parameters.
    const auto definitions = findCompoundDefinitions(name);
    if (definitions.empty()) {
        ctx.error(R"(Unknown expression ")" + std::string(name) +
                  R"(". If you wanted a literal array, use ["literal", [...]].)");
        return std::nullopt;
    }
    return resolveOverload(definitions, std::move(arguments), ctx);
}

ParseResult parseCompoundCall(std::string_view name, const Convertible& value,
                              ParsingContext& ctx) {
    return parseCompoundCall(findCompoundDefinitions(name), name, value, ctx);
}

namespace {

/// Whether one of the errors is a refused type (`type::checkSubtype`'s
/// message): an argument failing so may fit another overload.
bool hasTypeMismatch(const std::vector<ParsingError>& errors) {
    return std::any_of(errors.begin(), errors.end(), [](const ParsingError& e) {
        // Recognises the refusal by its wording, so a change to the messages of type::checkSubtype
        // has to be made here too, or calls would stop trying their further overloads.
        return e.message.rfind("Expected ", 0) == 0 &&
               e.message.find(" but found ") != std::string::npos;
    });
}

}  // namespace

ParseResult parseCompoundCall(std::span<const CompoundDefinition> definitions,
                              std::string_view name, const Convertible& value,
                              ParsingContext& ctx) {
    if (definitions.empty()) {
        // Reported at position 0, where the name stands in the array.
        ctx.error(R"(Unknown expression ")" + std::string(name) +
                      R"(". If you wanted a literal array, use ["literal", [...]].)",
                  0);
        return std::nullopt;
    }
    // Element 0 is the name, so a call with two arguments has length 3. The value must be an array
    // that holds at least the name, or the subtraction wraps round.
    const std::size_t n = arrayLength(value) - 1;
    for (const auto& definition : definitions) {
        const auto& signature = definition.definer();
        const auto* list = std::get_if<std::vector<type::Type>>(&signature.parameters);
        // Skips an overload of another length before anything is parsed. For varargs the list is
        // null and any count goes on.
        if (list && list->size() != n)
            continue;
        // Drops what an earlier overload left behind, so that the check after a failed argument
        // sees the errors of this attempt only.
        ctx.clearErrors();
        detail::Arguments arguments;
        arguments.reserve(n);
        bool failed = false;
        for (std::size_t i = 1; i <= n; ++i) {
            // Arguments count from 1 and parameters from 0; varargs use one type for all
            // positions.
            const type::Type& expected =
                list ? (*list)[i - 1]
                     : std::get<detail::VarargsParameter>(signature.parameters).type;
            // The parameter's type guides the parse, which is why the arguments are parsed afresh
            // for each overload and not reused.
            auto parsed = ctx.parse(arrayMember(value, i), i, expected);
            if (!parsed) {
                // An argument that failed with no type refused anywhere in it
                // (an unknown name, a bad count) fails every overload alike:
                // its errors stand, and it is not parsed again.
                if (!ctx.lastChildFailedOnTypeOnly() && !hasTypeMismatch(ctx.getErrors()))
                    return std::nullopt;
                // Only the type was refused, so another overload may still accept the argument.
                failed = true;
                break;
            }
            arguments.push_back(std::move(*parsed));
        }
        if (failed)
            continue;
        // Passes all definitions, not just the current one, so the node is bound to the first
        // overload that fits the parsed arguments. They are moved away here; after a failure the
        // next round starts with a new list.
        auto resolved = resolveOverload(definitions, std::move(arguments), ctx);
        if (resolved)
            return resolved;
    }

    // No overload took the call, or none had the right length. The arguments are parsed once more
    // without an expected type, so that the message can name the types they have by themselves.
    ctx.clearErrors();
    detail::Arguments arguments;
    arguments.reserve(n);
    for (std::size_t i = 1; i <= n; ++i) {
        auto parsed = ctx.parse(arrayMember(value, i), i);
        // An argument that fails even without an expected type has left its own error in ctx,
        // which says more than a list of signatures would.
        if (!parsed)
            return std::nullopt;
        arguments.push_back(std::move(*parsed));
    }
    ctx.error(describeSignatureMismatch(definitions, arguments));
    return std::nullopt;
}

}  // namespace map::style::expression
