/*
 * Implements property access once for all layer kinds. A name is looked up in the kind's table,
 * and the resulting id goes through visitProperty to the typed member. Writes never touch the
 * current implementation: they copy it, change the copy and install it, so whoever still holds the
 * old one keeps a consistent state.
 */
#pragma once

// What the three layer kinds share: setting, reading, serialising and cloning properties
// through the kind's constant property table.
//
// A kind K derives from LayerBase<K, K::Impl> and provides
//   static std::span<const PropertyEntry> propertyTable();
//   template <class I, class F> static void visitProperty(I& impl, uint8_t id, F&& f);
//       calls f(PropertyValue<T>& value, TransitionOptions* transition, bool allowData)
//   static void onValueSet(Impl& impl, uint8_t id);   (mirrors of a changed value)

#include "map/style/conversion/PropertyValue.h"
#include "map/style/layers/PropertyTable.h"

namespace map::style {

template <class Kind, class KindImpl>
class LayerBase : public Layer {
public:
    using Layer::Layer;

    // The reference points into baseImpl and lasts only as long as that implementation is held; a
    // setter replaces it.
    const KindImpl& impl() const { return static_cast<const KindImpl&>(*baseImpl); }

    // An unknown name gives a default StyleProperty instead of an error.
    StyleProperty getProperty(std::string_view name) const override {
        const PropertyEntry* entry = findProperty(Kind::propertyTable(), name);
        return entry ? readEntry(*entry) : StyleProperty{};
    }

    // Adds to the base class's result every property that reads as defined. The last argument is
    // false for layout entries and true for paint and transition entries.
    FeatureValue serialize() const override {
        FeatureValue result = Layer::serialize();
        for (const PropertyEntry& entry : Kind::propertyTable()) {
            StyleProperty property = readEntry(entry);
            if (property.kind != StyleProperty::Kind::Undefined) {
                serializeProperty(result, property, entry.name,
                                  entry.placement != PropertyPlacement::Layout);
            }
        }
        return result;
    }

    // The clone keeps layout, filter and the other settings under a new id, but starts with
    // default paint values.
    std::unique_ptr<Layer> cloneRef(const std::string& id) const override {
        auto copy = std::make_shared<KindImpl>(impl());
        copy->id = id;
        copy->paint = {};
        return std::unique_ptr<Layer>(new Kind(std::move(copy)));
    }

protected:
    std::shared_ptr<Layer::Impl> mutableBaseImpl() const override {
        return std::make_shared<KindImpl>(impl());
    }

    /// Stores a value, unless it equals the current one; tells the observer.
    template <class T>
    void setValue(uint8_t id, const PropertyValue<T>& value) {
        bool same = false;
        // The lambda is compiled for every property type of the kind, so if constexpr limits the
        // comparison to the type that matches T. If T does not fit the id, same stays false.
        Kind::visitProperty(impl(), id, [&](const auto& current, const auto*, bool) {
            if constexpr (std::is_same_v<std::decay_t<decltype(current)>, PropertyValue<T>>)
                same = current == value;
        });
        if (same)
            return;
        auto copy = std::make_shared<KindImpl>(impl());
        Kind::visitProperty(*copy, id, [&](auto& current, auto*, bool) {
            if constexpr (std::is_same_v<std::decay_t<decltype(current)>, PropertyValue<T>>)
                current = value;
        });
        // Runs on the copy before it is installed, so mirrored values are already right when the
        // observer is told.
        Kind::onValueSet(*copy, id);
        install(std::move(copy), true);
    }

    /// Stores transition options; no equality test and no notification.
    void setTransition(uint8_t id, const TransitionOptions& options) {
        auto copy = std::make_shared<KindImpl>(impl());
        Kind::visitProperty(*copy, id, [&](auto&, auto* transition, bool) {
            // Ids without transition options pass null here; the copy is then installed unchanged.
            if (transition)
                *transition = options;
        });
        install(std::move(copy), false);
    }

    // T has to be exactly the stored type for this id, otherwise found stays null and is
    // dereferenced. The reference is valid until the implementation is replaced.
    template <class T>
    const PropertyValue<T>& valueOf(uint8_t id) const {
        const PropertyValue<T>* found = nullptr;
        Kind::visitProperty(impl(), id, [&](const auto& current, const auto*, bool) {
            if constexpr (std::is_same_v<std::decay_t<decltype(current)>, PropertyValue<T>>)
                found = &current;
        });
        return *found;
    }

    // Only for ids whose property has transition options; a layout id passes null.
    const TransitionOptions& transitionOf(uint8_t id) const {
        const TransitionOptions* found = nullptr;
        Kind::visitProperty(impl(), id,
                            [&](const auto&, const TransitionOptions* t, bool) { found = t; });
        return *found;
    }

    // Returns an empty optional on success. On an unknown name or a failed conversion it returns
    // the error and leaves the layer as it was.
    std::optional<conversion::Error> setPropertyInternal(
        const std::string& name, const conversion::Convertible& value) override {
        const PropertyEntry* entry = findProperty(Kind::propertyTable(), name);
        if (!entry)
            return conversion::Error{"'" + impl().id + "' doesn't support property: " + name};
        std::optional<conversion::Error> result;
        // The setters below replace the implementation being visited: keep it alive.
        const Immutable<Layer::Impl> visited = baseImpl;
        // The visit serves mainly to learn the property's type T, which selects the right
        // converter and setter; the current value itself is not read.
        Kind::visitProperty(impl(), entry->id, [&](const auto& current, const auto*, bool allowData) {
            using T = typename std::decay_t<decltype(current)>::Type;
            conversion::Error error;
            // A transition entry has the same id as its property, so only the placement shows that
            // the value holds options.
            if (entry->placement == PropertyPlacement::Transition) {
                const auto options = conversion::convert<TransitionOptions>(value, error);
                if (!options)
                    result = error;
                else
                    setTransition(entry->id, *options);
                return;
            }
            const auto converted =
                conversion::convert<PropertyValue<T>>(value, error, allowData, false);
            if (!converted)
                result = error;
            else
                setValue(entry->id, *converted);
        });
        return result;
    }

private:
    // Reads either side of a property by its placement. A table entry marked Transition has to
    // belong to a property with options, since the pointer is dereferenced unchecked.
    StyleProperty readEntry(const PropertyEntry& entry) const {
        StyleProperty property;
        Kind::visitProperty(impl(), entry.id,
                            [&](const auto& current, const TransitionOptions* transition, bool) {
                                if (entry.placement == PropertyPlacement::Transition)
                                    property = readTransition(*transition);
                                else
                                    property = readProperty(current);
                            });
        return property;
    }
};

}  // namespace map::style
