// A device logged in to a backend syncs its marks on a machine without a
// default route, judged by the program's own route monitor: a backend on
// loopback, and one on an address of the machine's own interface that no
// route of the main table covers. Disabled in the ordinary run:
// no_default_route.sh runs them in a network namespace laid out so.

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SyncDevice.h"
#include "cloud/CloudLog.h"
#include "cloud/RouteMonitor.h"
#include "shell/WebAddress.h"
#include "testsupport/Skip.h"

using namespace cloudtest;

namespace {

/// The device with the program's own monitor in place of the test's (which
/// says connected); true once the monitor has reported, with what it said.
struct WithRouteMonitor {
    explicit WithRouteMonitor(SyncDevice& device) : device(device) {
        cloudlog::setObserver([this](cloudlog::Level, const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        });
        device.controller.reset();
        const std::string host = WebAddress::parse(device.client->config().serverUrl).value().host;
        device.controller = std::make_unique<BackendController>(
            *device.client, device.engine, device.ui, device.defaults, "",
            [host] { return std::make_unique<RouteMonitor>(host, std::chrono::milliseconds(50)); });
        device.controller->startNetworkMonitor();
    }
    ~WithRouteMonitor() { cloudlog::setObserver({}); }
    bool logged(const std::string& text) {
        std::lock_guard lock(mutex);
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    /// Signs up, makes a mark and waits until the backend holds it.
    void syncsAMark(BackendServer& server, const std::string& stem) {
        ASSERT_TRUE(device.signUp(uniqueEmail(stem)));
        device.engine.createMark(1, 46.1, 8.1, "made without a default route");
        device.afterLogin();
        ASSERT_TRUE(device.client->currentUser());
        const std::string user = device.client->currentUser()->objectId;
        const auto onServer = [&] {
            std::string count;
            return server.sql("SELECT count(*) FROM \"Mark\" WHERE \"userObjectId\" = '" + user + "'", &count) &&
                   count == "1\n";
        };
        ASSERT_TRUE(pumpUntil(device.ui, [&] { return !device.controller->markSyncInProgress() && onServer(); },
                              std::chrono::seconds(60)));
        EXPECT_TRUE(device.engine.mark_idsBySource(0).empty());
    }

    SyncDevice& device;
    std::mutex mutex;
    std::vector<std::string> lines;
};

/// The address no_default_route.sh laid out, with its certificate and key.
struct OwnAddress {
    const char* address = std::getenv("ORVANTA_TEST_OWN_ADDRESS");
    const char* certificate = std::getenv("ORVANTA_TEST_TLS_CERT");
    const char* key = std::getenv("ORVANTA_TEST_TLS_KEY");
    bool laidOut() const { return address && certificate && key; }
};

/// The backend of both tests, started once: on loopback, and over https on
/// the address of the machine's own interface.
BackendServer* backend() {
    static const std::unique_ptr<BackendServer> server = [] {
        const OwnAddress own;
        return own.laidOut() ? BackendServer::startOwn({{"ORVANTA_BACKEND_TLS_HOST", own.address},
                                                        {"ORVANTA_BACKEND_TLS_CERT", own.certificate},
                                                        {"ORVANTA_BACKEND_TLS_KEY", own.key}})
                             : nullptr;
    }();
    return server.get();
}

class NoDefaultRoute : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(OwnAddress().laidOut()) << "no_default_route.sh lays the address and its certificate out";
        server = backend();
        if (!server) {
            ORVANTA_SKIP() << "the test backend cannot run here (PostgreSQL 15 or parse-server missing)";
        }
    }
    BackendServer* server = nullptr;
};

TEST_F(NoDefaultRoute, DISABLED_ALoopbackBackendSyncsTheMarks) {
    SyncDevice device(*server, scratch("no-default-route"));
    WithRouteMonitor monitored(device);
    ASSERT_TRUE(pumpUntil(device.ui, [&] { return device.controller->connected(); }));
    monitored.syncsAMark(*server, "noroute");
}

// The monitor sees no network here: the backend's answers are what tells
// that it is reached.
TEST_F(NoDefaultRoute, DISABLED_ABackendOnAnAddressNoRouteCoversSyncsTheMarks) {
    const std::string url = server->value("ORVANTA_BACKEND_TLS_URL");
    ASSERT_EQ(url.rfind("https://" + std::string(OwnAddress().address) + ":", 0), 0u) << url;
    SyncDevice device(*server, scratch("own-address"), url);
    WithRouteMonitor monitored(device);
    ASSERT_TRUE(pumpUntil(device.ui, [&] {
        return monitored.logged("backendcontroller: offline (no default route and no route to the backend");
    }));
    EXPECT_FALSE(device.controller->connected());
    monitored.syncsAMark(*server, "ownaddress");
    EXPECT_TRUE(device.controller->connected());
}

}  // namespace
