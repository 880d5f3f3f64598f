/*
 * Runs the manager's pending work on a worker thread of its own. A request raises a flag in the
 * base class and calls wake; the worker checks the flags through hasPendingRequest and runs step
 * with the provider attached at that moment. The provider pointer is replaced and copied under its
 * own mutex.
 */
#include "poi/POIManagerApp.h"

#include "core/Worker.h"
#include "poi/CloudManagerApp.h"
#include "poi/POIProvider.h"

class POIManagerApp::Thread final : public Worker {
public:
    explicit Thread(POIManagerApp& owner) : Worker("poimanager stopped"), owner_(owner) {}
    // Stops while this class's overrides and owner_ still exist, since the running thread calls
    // them.
    ~Thread() override { stop(); }

protected:
    bool hasRequest() const override { return owner_.hasPendingRequest(); }
    void work() override { owner_.step(owner_.poiProvider()); }

private:
    POIManagerApp& owner_;
};

POIManagerApp::POIManagerApp(const RectDataSet* terrain, CloudManagerApp* cloudManager,
                             POIManagerObserver* observer)
    : POIManager(terrain, cloudManager, observer), cloudManager_(cloudManager) {
    // thread_ is assigned before the start, so wake finds the worker as soon as it can run.
    thread_ = std::make_unique<Thread>(*this);
    thread_->start();
}

POIManagerApp::~POIManagerApp() {
    // Cancel first so a running pass stops before its next POI, then join:
    // no step runs on a half-destroyed manager.
    POIManager::cancel();
    thread_.reset();
}

void POIManagerApp::attachProvider(std::shared_ptr<POIProvider> provider) {
    std::lock_guard lock(providerMutex_);
    provider_ = std::move(provider);
}

std::shared_ptr<POIProvider> POIManagerApp::poiProvider() const {
    std::lock_guard lock(providerMutex_);
    // Returns a shared reference, so a running step keeps its provider alive even if another is
    // attached meanwhile.
    return provider_;
}

CharsetSource POIManagerApp::nameCharset() const {
    auto provider = poiProvider();
    if (!provider)
        return {};
    // The source owns the provider it was made with; attaching another later does not redirect it.
    return [provider](const LatLng& position, const CharsetSink& glyphs) {
        provider->collectCharset(position, glyphs);
    };
}

POIMarkManager* POIManagerApp::poiMarkManager() {
    return cloudManager_ ? &cloudManager_->markManager() : nullptr;
}

void POIManagerApp::addPoi(std::shared_ptr<POI> poi) {
    // The worker appends it to the provider's list and the index.
    POIManager::addPoi(std::move(poi));
}

void POIManagerApp::wake() {
    if (thread_)
        thread_->wake();
}

bool POIManagerApp::addMarkNameGlyphsNear(const LatLng&, GlyphSet&) {
    return false;
}
