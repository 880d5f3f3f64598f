/*
 * Turns style layers and a tile's source layer into render data in three steps. groupByLayout()
 * first gathers the layers that can share a bucket. The PatternLayout constructor then evaluates
 * the leader's layout at the overscaled zoom and filters, and if needed sorts, the features.
 * createBucket() finally moves those features into a bucket and enters it in the render data for
 * each layer of the group, so it can run once per layout.
 */
#include "map/render/Layout.h"

#include "map/style/layers/FillLayer.h"
#include "map/style/layers/LineLayer.h"

#include <algorithm>
#include <cmath>

namespace map {
namespace {

/// A number an expression gave that is not finite (0 / 0, say) counts as no
/// value: the expression's own default, else the fallback, takes its place.
template <class T>
T finiteOr(const style::PropertyExpression<T>& expression, T value, T fallback) {
    // Enum values such as caps and joins cannot be infinite or NaN and pass straight through.
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) {
            // The expression's own default is tested as well, since it could itself be infinite or
            // NaN.
            const auto& own = expression.getDefaultValue();
            return own && std::isfinite(*own) ? *own : fallback;
        }
    }
    return value;
}

/// A layout value at the zoom: the default when undefined, the constant, or
/// the expression evaluated without a feature (its own default, else
/// `fallback`, when that fails).
template <class T>
T layoutValue(const style::PropertyValue<T>& value, float zoom, T defaultValue, T fallback) {
    if (value.isUndefined())
        return defaultValue;
    if (value.isConstant())
        return value.asConstant();
    return finiteOr(value.asExpression(), value.asExpression().evaluate(
                                              style::expression::EvaluationContext(zoom), fallback),
                    fallback);
}

// Whatever is not a line layer is cast to a fill layer without a check, so groups may hold line
// and fill layers and no other type.
const style::PropertyValue<float>& sortKeyOf(const style::Layer::Impl& impl) {
    if (impl.getTypeInfo() == &style::LineLayerImpl::staticTypeInfo)
        return static_cast<const style::LineLayerImpl&>(impl).layout.lineSortKey;
    return static_cast<const style::FillLayerImpl&>(impl).layout.fillSortKey;
}

}  // namespace

LineLayout evaluateLineLayout(const style::Layer::Impl& leader, float zoom,
                              std::optional<style::PropertyExpression<style::LineJoinType>>* join) {
    const auto& layout = static_cast<const style::LineLayerImpl&>(leader).layout;
    LineLayout result;
    result.cap = layoutValue(layout.lineCap, zoom, style::LineCapType::Butt, style::LineCapType::Round);
    result.miterLimit = layoutValue(layout.lineMiterLimit, zoom, 2.0f, 0.0f);
    result.roundLimit = layoutValue(layout.lineRoundLimit, zoom, 1.0f, 0.0f);
    const auto& j = layout.lineJoin;
    // A join that depends on the feature, or is not constant at run time, cannot be settled here.
    // It goes out through `join` when the caller passed one, and result.join keeps its initial
    // value.
    if (j.isExpression() && !(j.asExpression().isFeatureConstant() && j.asExpression().isRuntimeConstant())) {
        if (join)
            *join = j.asExpression();
    } else {
        result.join = layoutValue(j, zoom, style::LineJoinType::Miter, style::LineJoinType::Miter);
    }
    return result;
}

// The group must not be empty, as its first layer is read at once. Overscaling is a power of two:
// overscaled zoom 16 on a canonical zoom 14 tile gives 1 << 2 = 4. The maximum with 0 keeps the
// shift from going negative. Without a source layer the feature list stays empty.
template <class BucketT, bool Sorted>
PatternLayout<BucketT, Sorted>::PatternLayout(const BucketParameters& parameters,
                                              const LayerGroup& group,
                                              std::unique_ptr<GeometryTileLayer> sourceLayer,
                                              const LayoutParameters&)
    : sourceLayer_(std::move(sourceLayer)),
      zoom_(parameters.address.overscaledZ),
      overscaling_(1u << std::max(0, parameters.address.overscaledZ - parameters.address.canonical.z)) {
    const style::Layer::Impl& leader = *group.front()->layerImpl;
    if constexpr (std::is_same_v<BucketT, LineBucket>)
        lineLayout_ = evaluateLineLayout(leader, zoom_, &lineJoin_);
    for (const auto& properties : group)
        layerPropertiesMap_.emplace(properties->layerImpl->id, properties);
    if (!sourceLayer_)
        return;

    const CanonicalTileID& tile = parameters.address.canonical;
    const style::PropertyValue<float>& sortKey = sortKeyOf(leader);
    for (std::size_t i = 0; i < sourceLayer_->featureCount(); ++i) {
        auto feature = sourceLayer_->getFeature(i);
        style::expression::EvaluationContext context(zoom_, feature.get());
        context.tileId = &tile;
        if (!style::featurePassesFilter(leader.filter, context))
            continue;
        if constexpr (!Sorted) {
            // The source index travels with the feature because addFeature() needs it later, when
            // sorting may have changed the order.
            features_.push_back({i, std::move(feature), 0.0f});
        } else {
            // An undefined sort key leaves 0. finiteOr() keeps a NaN result out, which would break
            // the ordering lower_bound relies on. Keys 2, 1, 2 for features 0, 1, 2 give the order
            // 1, 2, 0.
            float key = 0;
            if (sortKey.isConstant())
                key = sortKey.asConstant();
            else if (sortKey.isExpression())
                key = finiteOr(sortKey.asExpression(), sortKey.asExpression().evaluate(context, 0.0f),
                               0.0f);
            // Before the first feature whose key is not less: equal keys end
            // up in reverse source order.
            const auto at = std::lower_bound(
                features_.begin(), features_.end(), key,
                [](const PatternFeature& f, float k) { return f.sortKey < k; });
            features_.insert(at, PatternFeature{i, std::move(feature), key});
        }
    }
}

template <class BucketT, bool Sorted>
void PatternLayout<BucketT, Sorted>::createBucket(LayerRenderDataMap& renderData, bool, bool,
                                                  const CanonicalTileID& tile) {
    std::shared_ptr<BucketT> bucket;
    if constexpr (std::is_same_v<BucketT, LineBucket>)
        bucket = std::make_shared<LineBucket>(lineLayout_, lineJoin_, layerPropertiesMap_, zoom_, overscaling_);
    else
        bucket = std::make_shared<FillBucket>(layerPropertiesMap_, zoom_);
    for (auto& element : features_) {
        // Taking ownership here frees each feature at the end of its turn, and leaves a null
        // pointer in features_ that must not be read again.
        auto feature = std::move(element.feature);
        bucket->addFeature(*feature, feature->geometries(), element.index, tile);
    }
    // A bucket without data is dropped, so the group's layers get no entry from this layout.
    if (!bucket->hasData())
        return;
    for (const auto& [id, properties] : layerPropertiesMap_)
        renderData.try_emplace(id, LayerRenderData{bucket, properties});
}

// The member definitions live in this source file, so each combination used elsewhere has to be
// instantiated here; a new bucket type needs its own lines.
template class PatternLayout<FillBucket, false>;
template class PatternLayout<FillBucket, true>;
template class PatternLayout<LineBucket, false>;
template class PatternLayout<LineBucket, true>;

std::vector<LayerGroup> groupByLayout(
    const std::vector<std::shared_ptr<const style::LayerProperties>>& layers) {
    std::vector<LayerGroup> groups;
    // Maps a layout key to an index into `groups`; an index stays right when the vector grows,
    // where a pointer would not. Layers with keys A, B, A become the groups {first, third} and
    // {second}.
    std::map<std::string, std::size_t> byKey;
    for (const auto& properties : layers) {
        const auto [it, added] = byKey.try_emplace(style::layoutKey(*properties->layerImpl), groups.size());
        if (added)
            groups.emplace_back();
        groups[it->second].push_back(properties);
    }
    return groups;
}

}  // namespace map
