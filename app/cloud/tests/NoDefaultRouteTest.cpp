// A device logged in to a backend on loopback syncs its marks on a machine
// without a default route. Disabled in the ordinary run: no_default_route.sh
// runs it in a network namespace with loopback alone.

#include <gtest/gtest.h>

#include "SyncDevice.h"
#include "cloud/RouteMonitor.h"
#include "shell/WebAddress.h"
#include "testsupport/Skip.h"

using namespace cloudtest;

TEST(NoDefaultRoute, DISABLED_ALoopbackBackendSyncsTheMarks) {
    auto server = BackendServer::startOwn();
    if (!server) {
        ORVANTA_SKIP() << "the test backend cannot run here (PostgreSQL 15 or parse-server missing)";
    }
    SyncDevice device(*server, scratch("no-default-route"));
    // The program's own monitor in place of the test's, which says connected.
    device.controller.reset();
    const std::string host = WebAddress::parse(server->url()).value().host;
    device.controller = std::make_unique<BackendController>(
        *device.client, device.engine, device.ui, device.defaults, "",
        [host] { return std::make_unique<RouteMonitor>(host, std::chrono::milliseconds(50)); });
    device.controller->startNetworkMonitor();
    ASSERT_TRUE(pumpUntil(device.ui, [&] { return device.controller->connected(); }));

    ASSERT_TRUE(device.signUp(uniqueEmail("noroute")));
    device.engine.createMark(1, 46.1, 8.1, "made without a default route");
    device.afterLogin();
    const auto onServer = [&] {
        std::string count;
        return server->sql("SELECT count(*) FROM \"Mark\"", &count) && count == "1\n";
    };
    ASSERT_TRUE(pumpUntil(device.ui, [&] { return !device.controller->markSyncInProgress() && onServer(); },
                          std::chrono::seconds(60)));
    EXPECT_TRUE(device.engine.mark_idsBySource(0).empty());
}
