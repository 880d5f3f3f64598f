#pragma once

// Layouts: one tile layer and the group of style layers that read it with
// the same layout; they select the features that pass the group's filter,
// order them and pour them into one bucket shared by the whole group.

#include "map/render/Buckets.h"
#include "map/render/GeometryPreparation.h"
#include "map/tile/VectorTile.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace map {

/// The address of a tile's render data: overscaled zoom, wrap and canonical tile.
struct OverscaledTileAddress {
    uint8_t overscaledZ = 0;
    int16_t wrap = 0;
    CanonicalTileID canonical;
};

struct BucketParameters {
    OverscaledTileAddress address;
    const style::LayerTypeInfo* typeInfo = nullptr;
};

struct LayoutParameters {
    const BucketParameters& bucketParameters;
};

/// The evaluated properties of the layers that share one layout; the first
/// is the leader, whose filter and layout apply to all.
using LayerGroup = std::vector<std::shared_ptr<const style::LayerProperties>>;

/// What a tile's render data holds per style layer id.
struct LayerRenderData {
    std::shared_ptr<const Bucket> bucket;
    std::shared_ptr<const style::LayerProperties> layerProperties;
};
using LayerRenderDataMap = std::map<std::string, LayerRenderData, std::less<>>;

class Layout {
public:
    virtual ~Layout() = default;
    /// Hands the kept features to a new bucket and, when it has data,
    /// registers it under every layer id of the group (first entry wins).
    virtual void createBucket(LayerRenderDataMap& renderData, bool firstLoad, bool showCollisionBoxes,
                              const CanonicalTileID& tile) = 0;
    /// Whether images must arrive before the bucket can be made (never here).
    virtual bool hasDependencies() const { return false; }
};

struct PatternFeature {
    std::size_t index;
    std::unique_ptr<GeometryTileFeature> feature;
    float sortKey = 0;
};

/// The layout of fill and line layers (patterns are not drawn, so none is
/// requested). A sorted layout orders features by the leader's sort key.
template <class BucketT, bool Sorted>
class PatternLayout final : public Layout {
public:
    PatternLayout(const BucketParameters& parameters, const LayerGroup& group,
                  std::unique_ptr<GeometryTileLayer> sourceLayer, const LayoutParameters&);
    void createBucket(LayerRenderDataMap& renderData, bool, bool,
                      const CanonicalTileID& tile) override;
    const std::vector<PatternFeature>& features() const { return features_; }

private:
    LayerPropertiesMap layerPropertiesMap_;
    std::unique_ptr<GeometryTileLayer> sourceLayer_;
    std::vector<PatternFeature> features_;
    LineLayout lineLayout_;
    std::optional<style::PropertyExpression<style::LineJoinType>> lineJoin_;
    float zoom_;
    uint32_t overscaling_;
};

using FillLayout = PatternLayout<FillBucket, false>;
using SortedFillLayout = PatternLayout<FillBucket, true>;
using LineLayoutOfFeatures = PatternLayout<LineBucket, false>;
using SortedLineLayout = PatternLayout<LineBucket, true>;

/// The leader's line layout at a zoom: undefined values take their defaults,
/// expressions that yield nothing usable their own default or the fallback
/// (cap "round", limits 0). A join that reads feature data is returned as
/// an expression for per-feature evaluation.
LineLayout evaluateLineLayout(const style::Layer::Impl& leader, float zoom,
                              std::optional<style::PropertyExpression<style::LineJoinType>>* join);

/// Groups the layers (in style order) by their layout key; each group keeps
/// the order in which its first layer came.
std::vector<LayerGroup> groupByLayout(const std::vector<std::shared_ptr<const style::LayerProperties>>& layers);

}  // namespace map
