#pragma once

// The fixture of the sync scenarios: devices on one account against the
// shared test backend, with counts of the marks on the devices and on the
// backend.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "BackendTestSupport.h"
#include "FaultProxy.h"
#include "SyncDevice.h"
#include "cloud/CloudLog.h"
#include "testsupport/Skip.h"

namespace cloudtest {

class SyncScenarios : public ::testing::Test {
protected:
    void SetUp() override {
        server = BackendServer::get();
        if (server == nullptr) {
            ORVANTA_SKIP() << "the test backend cannot run here (PostgreSQL 15 or parse-server missing)";
        }
        folder = scratch(std::string("sync-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        email = uniqueEmail("sync");
        cloudlog::setObserver([this](cloudlog::Level, const std::string& line) { log.push_back(line); });
    }
    void TearDown() override { cloudlog::setObserver({}); }

    bool logged(const std::string& text) const {
        return std::any_of(log.begin(), log.end(), [&](const auto& line) { return line.find(text) != std::string::npos; });
    }
    /// The account's marks as the backend holds them, seen by a fresh device.
    std::vector<std::string> backendNames() {
        SyncDevice viewer(*server, folder / ("viewer" + std::to_string(++viewers)));
        EXPECT_TRUE(viewer.logIn(email));
        viewer.afterLogin();
        return viewer.engine.displayNames();
    }

    /// The account's active marks as the backend's database holds them.
    int serverCount(const std::string& userId) {
        std::string out;
        EXPECT_TRUE(server->sql("SELECT count(*) FROM \"Mark\" WHERE \"userObjectId\" = '" + userId +
                                    "' AND active = 1",
                                &out));
        return std::atoi(out.c_str());
    }
    /// Signs the fixture's account up on the device with one mark, "seed",
    /// synced: the account's id and the mark's.
    void signUpWithSeed(SyncDevice& device, std::string& userId, std::string& seed) {
        ASSERT_TRUE(device.signUp(email));
        device.afterLogin();
        device.engine.createMark(1, 46.0, 8.0, "seed");
        ASSERT_TRUE(device.sync());
        userId = device.client->currentUser()->objectId;
        seed = device.engine.mark_idsBySource(1).at(0);
    }
    /// `count` copies of the seed mark written straight into the database,
    /// all with its update time: ids `prefix` and g (1 to `count`) padded to
    /// `digits`, names the SQL expression `name` of g.
    bool insertCopies(const std::string& seed, int count, const std::string& prefix, int digits,
                      const std::string& name) {
        return server->sql(
            "INSERT INTO \"Mark\" (\"objectId\", \"createdAt\", \"updatedAt\", \"_rperm\", \"_wperm\", "
            "\"user\", \"userObjectId\", localid, location, dbid, active, \"group\", color, name, editedname, "
            "elevoff, editedat) SELECT '" + prefix + "' || lpad(g::text, " + std::to_string(digits) +
            ", '0'), m.\"createdAt\", m.\"updatedAt\", m.\"_rperm\", m.\"_wperm\", m.\"user\", "
            "m.\"userObjectId\", '', point(8.0 + g * 0.00001, 46.0), g + 1, 1, m.\"group\", m.color, " + name +
            ", '', 0, m.editedat FROM \"Mark\" m, generate_series(1, " + std::to_string(count) +
            ") g WHERE m.\"objectId\" = '" + seed + "'");
    }
    /// What the backend answers to "/users/me" with this session token.
    nlohmann::json whoHolds(const std::string& token) {
        std::string out;
        run({"curl", "-s", "-m", "20", "-H", "X-Parse-Application-Id: " + server->appId(), "-H",
             "X-Parse-Session-Token: " + token, server->url() + "/users/me"},
            &out);
        return nlohmann::json::parse(out, nullptr, false);
    }
    /// The session token a device keeps in its folder.
    static std::string storedToken(const std::filesystem::path& deviceFolder) {
        std::string token;
        std::getline(std::ifstream(deviceFolder / "session"), token);
        return token;
    }
    /// Offline as the device judges it: the monitor sees no network and the
    /// backend (which the device reaches through `proxy`) does not answer.
    static void goOffline(SyncDevice& device, FaultProxy& proxy) {
        proxy.setMode(FaultProxy::Mode::Refuse);
        device.controller->onPathUpdate(false, "down");
    }
    static void comeOnline(SyncDevice& device, FaultProxy& proxy) {
        proxy.setMode(FaultProxy::Mode::Pass);
        device.controller->onPathUpdate(true, "up");
    }
    /// A mark changed on the device: the window hands it to the controller
    /// at once.
    static void changed(SyncDevice& device, const std::string& id) { device.controller->uploadChangedMark(id); }
    static int unsent(SyncDevice& device) { return static_cast<int>(device.engine.mark_idsBySource(0).size()); }
    static int inStep(SyncDevice& device) { return static_cast<int>(device.engine.mark_idsBySource(1).size()); }

    BackendServer* server = nullptr;
    std::filesystem::path folder;
    std::string email;
    std::vector<std::string> log;
    int viewers = 0;
};

}  // namespace cloudtest
