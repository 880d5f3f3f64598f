#pragma once

#include "map/style/Color.h"
#include "map/style/Types.h"
#include "map/style/expression/Expression.h"
#include "map/style/expression/Image.h"
#include "map/style/expression/Interpolate.h"
#include "map/style/expression/Step.h"

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace map::style {

/// Reads an expression result as a property's value type; none when it is of another kind.
template <class T>
std::optional<T> propertyValueFrom(const expression::Value& value);
template <>
std::optional<bool> propertyValueFrom<bool>(const expression::Value& value);
template <>
std::optional<float> propertyValueFrom<float>(const expression::Value& value);
template <>
std::optional<Color> propertyValueFrom<Color>(const expression::Value& value);
template <>
std::optional<std::array<float, 2>> propertyValueFrom<std::array<float, 2>>(
    const expression::Value& value);
template <>
std::optional<LineCapType> propertyValueFrom<LineCapType>(const expression::Value& value);
template <>
std::optional<LineJoinType> propertyValueFrom<LineJoinType>(const expression::Value& value);
template <>
std::optional<TranslateAnchorType> propertyValueFrom<TranslateAnchorType>(
    const expression::Value& value);
template <>
std::optional<expression::Image> propertyValueFrom<expression::Image>(
    const expression::Value& value);

/// A paint or layout value that is evaluated per zoom and, when data-driven, per feature.
template <class T>
class PropertyExpression {
public:
    explicit PropertyExpression(std::unique_ptr<expression::Expression> expression_,
                                std::optional<T> defaultValue_ = std::nullopt)
        : expression(std::move(expression_)),
          zoomCurve(expression::findZoomCurveChecked(*expression)),
          zoomConstant(expression::isZoomConstant(*expression)),
          featureConstant(expression::isFeatureConstant(*expression)),
          runtimeConstant(expression::isRuntimeConstant(*expression)),
          defaultValue(std::move(defaultValue_)) {}

    bool useIntegerZoom = false;

    bool isZoomConstant() const noexcept { return zoomConstant; }
    bool isFeatureConstant() const noexcept { return featureConstant; }
    bool isRuntimeConstant() const noexcept { return runtimeConstant; }
    const expression::Expression& getExpression() const noexcept { return *expression; }
    const std::shared_ptr<const expression::Expression>& getSharedExpression() const noexcept {
        return expression;
    }
    const expression::ZoomCurvePtr& getZoomCurve() const noexcept { return zoomCurve; }
    const std::optional<T>& getDefaultValue() const noexcept { return defaultValue; }

    /// Blend factor of zoom between the two zoom stops of range under the top-level zoom curve:
    /// 0 for a step or no curve.
    float interpolationFactor(const std::pair<float, float>& range, float zoom) const {
        const auto* const* interpolate = std::get_if<const expression::Interpolate*>(&zoomCurve);
        if (!interpolate)
            return 0.0f;
        const auto& curve = (*interpolate)->getCurve();
        if (const auto* exponential = std::get_if<expression::ExponentialCurve>(&curve)) {
            return util::interpolationFactor(static_cast<float>(exponential->base), range.first,
                                             range.second, zoom);
        }
        const auto& bezier = std::get<expression::BezierCurve>(curve).bezier;
        const float t = util::interpolationFactor(1.0f, range.first, range.second, zoom);
        return static_cast<float>(bezier.solve(t, 1e-6));
    }

    /// The value in the context; the stored default, else finalDefault, when evaluation fails
    /// or gives a value of another kind.
    T evaluate(const expression::EvaluationContext& context, const T& finalDefault) const {
        const expression::EvaluationResult result = expression->evaluate(context);
        if (result) {
            if (auto value = propertyValueFrom<T>(*result))
                return *value;
        }
        return defaultValue ? *defaultValue : finalDefault;
    }

    /// Equal when the expressions are equal.
    friend bool operator==(const PropertyExpression& a, const PropertyExpression& b) {
        return a.expression == b.expression || *a.expression == *b.expression;
    }

private:
    std::shared_ptr<const expression::Expression> expression;
    expression::ZoomCurvePtr zoomCurve;
    bool zoomConstant;
    bool featureConstant;
    bool runtimeConstant;
    std::optional<T> defaultValue;
};

/// A property's setting: undefined, a constant or an expression.
template <class T>
class PropertyValue {
public:
    using Type = T;

    PropertyValue() = default;
    PropertyValue(T constant) : value(std::move(constant)) {}
    PropertyValue(PropertyExpression<T> expression) : value(std::move(expression)) {}

    bool isUndefined() const noexcept { return value.index() == 0; }
    bool isConstant() const noexcept { return value.index() == 1; }
    bool isExpression() const noexcept { return value.index() == 2; }
    /// An expression that reads feature data.
    bool isDataDriven() const noexcept {
        return isExpression() && !asExpression().isFeatureConstant();
    }

    const T& asConstant() const { return std::get<1>(value); }
    const PropertyExpression<T>& asExpression() const { return std::get<2>(value); }

    friend bool operator==(const PropertyValue& a, const PropertyValue& b) {
        return a.value == b.value;
    }

private:
    std::variant<std::monostate, T, PropertyExpression<T>> value;
};

/// Transition of a paint property: duration and delay, each optional.
struct TransitionOptions {
    std::optional<std::chrono::nanoseconds> duration;
    std::optional<std::chrono::nanoseconds> delay;

    bool isDefined() const noexcept { return duration || delay; }
    friend bool operator==(const TransitionOptions&, const TransitionOptions&) = default;
};

/// A paint property: its value and its transition.
template <class T>
struct PaintProperty {
    PropertyValue<T> value;
    TransitionOptions transition;
};

}  // namespace map::style
