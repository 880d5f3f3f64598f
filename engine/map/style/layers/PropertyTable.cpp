/*
 * Turns constant property values and transition options into generic values for reading back. The
 * overload is picked by value type: numbers widen to double, a pair becomes a list of two numbers,
 * and enumerations become their names.
 */
#include "map/style/layers/PropertyTable.h"

namespace map::style {

FeatureValue constantValue(bool value) {
    return value;
}
FeatureValue constantValue(float value) {
    return static_cast<double>(value);
}
FeatureValue constantValue(const std::array<float, 2>& value) {
    return std::vector<FeatureValue>{static_cast<double>(value[0]), static_cast<double>(value[1])};
}
FeatureValue constantValue(const expression::Image& value) {
    return value.toValue();
}
FeatureValue constantValue(TranslateAnchorType value) {
    return enumName(value);
}
FeatureValue constantValue(LineCapType value) {
    return enumName(value);
}
FeatureValue constantValue(LineJoinType value) {
    return enumName(value);
}

StyleProperty readTransition(const TransitionOptions& transition) {
    if (!transition.isDefined())
        return {};
    // A part that is not set leaves its key out, so a reader can tell a missing delay from a delay
    // of 0.
    PropertyMap object;
    // Integer division drops the remainder: 1500000 ns gives 1 and 999999 ns gives 0.
    auto milliseconds = [](std::chrono::nanoseconds ns) {
        return FeatureValue(static_cast<int64_t>(ns.count() / 1000000));
    };
    if (transition.duration)
        object.emplace("duration", milliseconds(*transition.duration));
    if (transition.delay)
        object.emplace("delay", milliseconds(*transition.delay));
    return {StyleProperty::Kind::Transition, std::move(object)};
}

}  // namespace map::style
