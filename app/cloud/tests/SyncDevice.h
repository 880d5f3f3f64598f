/*
 * Wires up one device under a test folder, with the controller told at the end of construction
 * that the network is up. Client and controller answer through callbacks, so the helpers start an
 * operation and pump this device's own queue until its callback has run or the time is up. What
 * the device keeps lies under the folder: a new device on the folder of one already destroyed
 * takes up its session and marks.
 */
#pragma once

// One device of the sync scenarios: an engine store, the UI queue, a client
// (optionally behind the fault proxy) and the backend controller.

#include <memory>
#include <string>

#include "BackendTestSupport.h"
#include "CloudFakes.h"
#include "EngineDevice.h"
#include "cloud/BackendController.h"
#include "cloud/LoginController.h"

namespace cloudtest {

struct SyncDevice {
    SyncDevice(BackendServer& server, const std::filesystem::path& folder, const std::string& url = "",
               long timeoutSeconds = 20)
        : engine(folder / "engine") {
        BackendConfig config = server.config(folder / "session");
        // An empty url keeps the server's own address; a test passes a proxy's to stand in
        // between.
        if (!url.empty()) config.serverUrl = url;
        config.timeoutSeconds = timeoutSeconds;
        client = std::make_unique<BackendClient>(config, ui);
        controller = std::make_unique<BackendController>(*client, engine, ui, defaults,
                                                         (folder / "photos").string(),
                                                         [] { return std::make_unique<ThreadedFakeMonitor>(); });
        controller->onPathUpdate(true, "test");
    }

    bool signUp(const std::string& email, const std::string& password = "secret1") {
        return finish([&](LoginController::Done done) { LoginController::signUp(*client, email, password, "D", done); });
    }
    bool logIn(const std::string& email, const std::string& password = "secret1") {
        return finish([&](LoginController::Done done) { LoginController::logIn(*client, email, password, done); });
    }
    bool finish(const std::function<void(LoginController::Done)>& start) {
        bool finished = false, ok = false;
        start([&](bool success, const std::string&) {
            finished = true;
            ok = success;
        });
        // False when the callback did not run in time as well as when it reported a failure.
        return pumpUntil(ui, [&] { return finished; }) && ok;
    }
    /// After a login: the engine forgets the old account's marks, then syncs.
    void afterLogin() {
        LoginController::notifyLoggedIn(controller.get());
        pumpUntil(ui, [&] { return !controller->markSyncInProgress(); });
    }
    /// One mark synchronisation, waited for.
    bool sync() {
        bool finished = false;
        controller->syncMarksFromList([&] { finished = true; });
        return pumpUntil(ui, [&] { return finished; }, std::chrono::seconds(60));
    }

    // The client and controller are built on references to these members. Destruction runs in
    // reverse order, so the controller goes first and the client second.
    EngineDevice engine;
    cloudtest::ManualScheduler ui;
    MemoryDefaults defaults;
    std::unique_ptr<BackendClient> client;
    std::unique_ptr<BackendController> controller;
};

}  // namespace cloudtest
