#pragma once

#include "map/style/expression/Result.h"
#include "map/style/expression/Type.h"
#include "map/style/expression/Value.h"
#include "map/style/expression/ValueView.h"
#include "map/util/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace map {
class GeometryTileFeature;
struct CanonicalTileID;
}  // namespace map

namespace map::style::expression {

using EvaluationResult = Result<Value>;

/// A call back to a function object for the time of one call, without the copying and
/// type erasure of std::function: tree walks over the children of every node during a parse
/// go through it.
template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
        FunctionRef(F&& f)
    noexcept
        : object(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call([](void* o, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<Args>(args)...);
          }) {}

    R operator()(Args... args) const { return call(object, std::forward<Args>(args)...); }

private:
    void* object;
    R (*call)(void*, Args...);
};

class Expression;

/// Visitor of a node's children.
using ChildVisitor = FunctionRef<void(const Expression&)>;

/// A text view's full value, out of line: building the text calls the allocator, and callers'
/// paths for the other kinds stay free of calls.
[[gnu::noinline]] inline EvaluationResult textResult(std::string_view text) {
    return EvaluationResult(std::in_place, std::in_place_type<std::string>, text);
}

/// The full value of a view, built in place in the result.
inline EvaluationResult toResult(const ValueView& view) {
    switch (view.kind) {
        case ValueView::Kind::Null:
            return EvaluationResult(std::in_place, NullValue{});
        case ValueView::Kind::Boolean:
            return EvaluationResult(std::in_place, view.boolean);
        case ValueView::Kind::Number:
            return EvaluationResult(std::in_place, view.number);
        case ValueView::Kind::Color:
            return EvaluationResult(std::in_place, view.rgba());
        case ValueView::Kind::String:
            break;
    }
    return textResult(view.text());
}

/// What one evaluation reads: zoom, feature, feature state, images and tile.
struct EvaluationContext {
    EvaluationContext() = default;
    explicit EvaluationContext(float zoom_) : zoom(zoom_) {}
    EvaluationContext(const GeometryTileFeature* feature_) : feature(feature_) {}
    EvaluationContext(float zoom_, const GeometryTileFeature* feature_)
        : zoom(zoom_), feature(feature_) {}

    std::optional<float> zoom;
    std::optional<FeatureValue> accumulated;
    const GeometryTileFeature* feature = nullptr;
    std::optional<double> rampParameter;
    const PropertyMap* featureState = nullptr;
    const std::set<std::string>* availableImages = nullptr;
    const CanonicalTileID* tileId = nullptr;
};

/// An evaluation context without zoom, feature or anything else, for reading constants.
inline const EvaluationContext& emptyEvaluationContext() {
    static const EvaluationContext empty;
    return empty;
}

/// One parse error with the key path of the offending value, such as [2][1].
struct ParsingError {
    std::string message;
    std::string key;
    friend bool operator==(const ParsingError&, const ParsingError&) = default;
};

enum class Kind : int32_t {
    Coalesce = 0,
    CompoundExpression = 1,
    Literal = 2,
    At = 3,
    Interpolate = 4,
    Assertion = 5,
    Length = 6,
    Step = 7,
    Let = 8,
    Var = 9,
    CollatorExpression = 10,
    Coercion = 11,
    Match = 12,
    Error = 13,
    Case = 14,
    Any = 15,
    All = 16,
    Comparison = 17,
    FormatExpression = 18,
    NumberFormat = 20,
    ImageExpression = 21,
    In = 22,
    Within = 23,
    Distance = 24,
};

/// Base of every node of a parsed expression tree. Trees are immutable after
/// parsing and keep no evaluation state, so one tree may be evaluated from
/// several threads with separate contexts.
class Expression {
public:
    // Taken by reference: a type copied into a by-value parameter and moved on costs two more
    // dispatches over the type's alternatives and a destruction, for every node parsed.
    Expression(Kind kind_, const type::Type& type_) : kind(kind_), type(type_) {}
    Expression(Kind kind_, type::Type&& type_) : kind(kind_), type(std::move(type_)) {}
    virtual ~Expression() = default;

    /// Nodes come from per-thread lists of freed nodes of their size: parsing a style builds
    /// and drops many small nodes, more than the allocator's own per-thread cache keeps.
    static void* operator new(std::size_t size);
    static void operator delete(void* pointer, std::size_t size) noexcept;

    virtual EvaluationResult evaluate(const EvaluationContext& params) const = 0;
    /// Evaluation without building a value, for results of the light kinds.
    /// False means "use evaluate()": on any error, on a kind a view cannot
    /// hold, or when the node has no such path. Never has side effects, so a
    /// caller may fall back to evaluate() after a false.
    virtual bool evaluateView(const EvaluationContext&, ValueView&) const { return false; }
    virtual void eachChild(ChildVisitor visit) const = 0;
    virtual bool operator==(const Expression& other) const = 0;
    bool operator!=(const Expression& other) const { return !operator==(other); }
    virtual std::vector<std::optional<Value>> possibleOutputs() const = 0;
    /// JSON form that parses back into this expression.
    virtual FeatureValue serialize() const;
    virtual std::string getOperator() const = 0;

    Kind getKind() const noexcept { return kind; }
    const type::Type& getType() const noexcept { return type; }

protected:
    const Kind kind;
    const type::Type type;
};

using ParseResult = std::optional<std::unique_ptr<Expression>>;

class Interpolate;
class Step;

bool isConstant(const Expression& expression);
bool isFeatureConstant(const Expression& expression);
bool isGlobalPropertyConstant(const Expression& expression,
                              std::initializer_list<std::string_view> names);
bool isZoomConstant(const Expression& expression);
bool isRuntimeConstant(const Expression& expression);

using ZoomCurveOrError = std::variant<const Interpolate*, const Step*, ParsingError>;
using ZoomCurvePtr = std::variant<std::nullptr_t, const Interpolate*, const Step*>;

std::optional<ZoomCurveOrError> findZoomCurve(const Expression* expression);
/// The same, also telling from the same walk whether the expression uses the zoom at all
/// (is not zoom constant).
std::optional<ZoomCurveOrError> findZoomCurve(const Expression* expression, bool& usesZoom);
ZoomCurvePtr findZoomCurveChecked(const Expression& expression);

}  // namespace map::style::expression
