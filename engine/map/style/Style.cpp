/*
 * Holds the sources and layers of a style document and publishes them as immutable snapshot lists
 * that a reader can keep while the style changes. Style forwards to Impl, which parses a document,
 * takes over the parsed objects, registers itself as their observer and passes their events on to
 * its own observer. A published list is replaced as a whole, never edited in place. layerImpls
 * runs parallel to layers by index, while sourceImpls is sorted by id and sources keeps the order
 * of adding. Sources must be in place before the layers that name them, because compatibility is
 * checked when a layer is added.
 */
#include "map/style/Style.h"

#include "map/style/Parser.h"
#include "map/util/Exception.h"
#include "map/util/StringUtil.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

namespace map::style {
namespace {

// Returns a real empty list rather than a null pointer, so that addSource, addLayer and
// refreshSource can dereference the current snapshot without a check.
template <class T>
Immutable<std::vector<Immutable<T>>> emptyList() {
    return std::make_shared<const std::vector<Immutable<T>>>();
}

// Compares a list element with a bare id for std::lower_bound. Insertion and lookup must share
// this order, since the binary search in refreshSource finds an id only in a list sorted by it.
bool idLess(const Immutable<Source::Impl>& impl, const std::string& id) {
    return impl->id < id;
}

}  // namespace

Style::Style(float) : impl_(std::make_unique<Impl>()) {}
Style::~Style() = default;

void Style::loadJSON(const std::string& json) {
    impl_->loadJSON(json);
}

std::vector<Layer*> Style::getLayers() {
    return impl_->getLayers();
}

Style::Impl::Impl()
    : sourceImpls(emptyList<Source::Impl>()), layerImpls(emptyList<Layer::Impl>()) {}

Style::Impl::~Impl() {
    clear();
}

// Swaps in fresh empty snapshots, then destroys the objects from the back of each vector. A reader
// that holds an earlier snapshot keeps it intact, because only the shared pointer changes.
void Style::Impl::clear() {
    sourceImpls = emptyList<Source::Impl>();
    layerImpls = emptyList<Layer::Impl>();
    while (!sources.empty())
        sources.pop_back();
    while (!layers.empty())
        layers.pop_back();
}

// Parses first and replaces afterwards: a document that fails to parse leaves the current sources,
// layers, name and loaded flag as they were.
void Style::Impl::loadJSON(const std::string& text) {
    lastError = nullptr;
    observer->onStyleLoading();

    Parser parser;
    if (const std::exception_ptr error = parser.parse(text)) {
        const std::string message = "Failed to parse style: " + util::toStringException(error);
        spdlog::error("map.style: {}", message);
        // The style error wraps the prefixed message, while the resource error passes on the
        // parser's own exception.
        observer->onStyleError(std::make_exception_ptr(util::StyleParseException(message)));
        observer->onResourceError(error);
        return;
    }

    loaded = false;
    json = text;
    clear();

    // The snapshot lists are built once for the whole document rather than copied per
    // addition. A source or layer that clashes with one added before is logged and skipped,
    // so that the style holds every other part of the document.
    std::vector<Immutable<Source::Impl>> sourceList;
    for (auto& source : parser.sources) {
        const std::string id = source->getID();
        const bool taken = std::any_of(sources.begin(), sources.end(),
                                       [&](const auto& s) { return s->getID() == id; });
        if (taken) {
            spdlog::warn("map.style: Source {} already exists", id);
            continue;
        }
        source->setObserver(this);
        // Keeps this list sorted while sources stays in document order: ids b, c, a end up here as
        // a, b, c. The implementation has to be read before the move below empties the pointer.
        sourceList.insert(std::lower_bound(sourceList.begin(), sourceList.end(), id, idLess),
                          source->getImpl());
        sources.push_back(std::move(source));
    }
    std::vector<Immutable<Layer::Impl>> layerList;
    std::unordered_set<std::string> layerIds;
    for (auto& layer : parser.layers) {
        try {
            // The loop above has already stored the document's sources, so they can be consulted
            // here. The check comes before the id is recorded; a layer refused as incompatible
            // therefore does not block a later one with the same id.
            checkLayer(*layer);
            if (!layerIds.insert(layer->getID()).second)
                throw std::runtime_error("Layer " + layer->getID() + " already exists");
        } catch (const std::exception& e) {
            spdlog::warn("map.style: {}", e.what());
            continue;
        }
        layer->setObserver(this);
        layerList.push_back(layer->getImpl());
        layers.push_back(std::move(layer));
        observer->onUpdate();
    }
    // Until this point getSourceImpls and getLayerImpls return the empty lists set by clear, even
    // to a caller inside the onUpdate above.
    sourceImpls = std::make_shared<const std::vector<Immutable<Source::Impl>>>(std::move(sourceList));
    layerImpls = std::make_shared<const std::vector<Immutable<Layer::Impl>>>(std::move(layerList));

    name = parser.name;
    loaded = true;
    observer->onStyleLoaded();
}

std::vector<Layer*> Style::Impl::getLayers() {
    std::vector<Layer*> result;
    result.reserve(layers.size());
    for (const auto& layer : layers)
        result.push_back(layer.get());
    return result;
}

// The id check comes before any change, so a refused source leaves the style untouched.
void Style::Impl::addSource(std::unique_ptr<Source> source) {
    const std::string id = source->getID();
    for (const auto& existing : sources) {
        if (existing->getID() == id)
            throw std::runtime_error("Source " + id + " already exists");
    }
    source->setObserver(this);
    auto list = std::make_shared<std::vector<Immutable<Source::Impl>>>(*sourceImpls);
    list->insert(std::lower_bound(list->begin(), list->end(), id, idLess), source->getImpl());
    sourceImpls = std::move(list);
    sources.push_back(std::move(source));
}

// Throws only when a source with the layer's source id exists and rejects the layer's type. A
// layer whose source id matches no source passes.
void Style::Impl::checkLayer(const Layer& layer) const {
    const std::string sourceId = layer.getSourceID();
    for (const auto& source : sources) {
        if (source->getID() == sourceId && !source->supportsLayerType(layer.getTypeInfo())) {
            throw std::runtime_error("Layer '" + layer.getID() + "' is not compatible with source '" +
                                     sourceId + "'");
        }
    }
}

Layer* Style::Impl::addLayer(std::unique_ptr<Layer> layer, const std::optional<std::string>& before) {
    checkLayer(*layer);
    const std::string id = layer->getID();
    for (const auto& existing : layers) {
        if (existing->getID() == id)
            throw std::runtime_error("Layer " + id + " already exists");
    }
    layer->setObserver(this);
    // Starts at the end and moves only on a match: with layers a, b, c, a before of b gives 1,
    // while an unknown id gives 3.
    std::size_t index = layers.size();
    if (before) {
        for (std::size_t i = 0; i < layers.size(); ++i) {
            if (layers[i]->getID() == *before) {
                index = i;
                break;
            }
        }
    }
    // The same index is used for both lists, because onLayerChanged writes to the snapshot by the
    // position it finds in layers.
    auto list = std::make_shared<std::vector<Immutable<Layer::Impl>>>(*layerImpls);
    list->insert(list->begin() + static_cast<std::ptrdiff_t>(index), layer->getImpl());
    layerImpls = std::move(list);
    Layer* result = layer.get();
    layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
    observer->onUpdate();
    return result;
}

void Style::Impl::refreshSource(const Source& source) {
    const std::string id = source.getID();
    const auto& list = *sourceImpls;
    const auto it = std::lower_bound(list.begin(), list.end(), id, idLess);
    if (it == list.end() || (*it)->id != id)
        return;
    // The iterator belongs to the old list, so it is turned into an index for the copy. The old
    // list must stay published until that is done, as list refers to it.
    auto copy = std::make_shared<std::vector<Immutable<Source::Impl>>>(list);
    (*copy)[static_cast<std::size_t>(it - list.begin())] = source.getImpl();
    sourceImpls = std::move(copy);
}

// The snapshot is refreshed before the observer is told, so a callback that reads getSourceImpls
// already gets the new implementation.
void Style::Impl::onSourceLoaded(Source& source) {
    refreshSource(source);
    observer->onSourceLoaded(source);
    observer->onUpdate();
}

void Style::Impl::onSourceChanged(Source& source) {
    refreshSource(source);
    observer->onSourceChanged(source);
    observer->onUpdate();
}

// The error stays in lastError until the next loadJSON resets it; a later successful load of the
// source does not clear it.
void Style::Impl::onSourceError(Source& source, std::exception_ptr error) {
    lastError = error;
    spdlog::error("map.style: Failed to load source {}: {}", source.getID(),
                  util::toStringException(error));
    observer->onSourceError(source, error);
    observer->onResourceError(error);
}

void Style::Impl::onSourceChangedWithoutUpdate(Source& source) {
    refreshSource(source);
    observer->onSourceChangedWithoutUpdate(source);
}

// Swaps the changed layer's implementation into a copy of the snapshot. The update is sent even
// when no layer has this id.
void Style::Impl::onLayerChanged(Layer& layer) {
    const std::string id = layer.getID();
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (layers[i]->getID() == id) {
            auto copy = std::make_shared<std::vector<Immutable<Layer::Impl>>>(*layerImpls);
            (*copy)[i] = layer.getImpl();
            layerImpls = std::move(copy);
            break;
        }
    }
    observer->onUpdate();
}

}  // namespace map::style
