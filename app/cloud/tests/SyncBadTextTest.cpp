// A mark whose name is no UTF-8 (a row from an older version or another
// tool) against the test backend: the sync sends it with the bad bytes
// replaced, and the other marks go with it.

#include <gtest/gtest.h>

#include "BackendTestSupport.h"
#include "SyncDevice.h"
#include "testsupport/Skip.h"

using namespace cloudtest;

namespace {

TEST(SyncBadText, AMarkNameThatIsNoUtf8IsSyncedReplaced) {
    // Such a name once aborted the program on every sync when the request
    // body was written.
    BackendServer* server = BackendServer::get();
    if (server == nullptr)
        ORVANTA_SKIP() << "the test backend cannot run here (PostgreSQL 15 or parse-server missing)";
    const auto folder = scratch("sync-bad-utf8");
    const std::string email = uniqueEmail("badtext");
    SyncDevice a(*server, folder / "a");
    ASSERT_TRUE(a.signUp(email));
    a.afterLogin();
    const std::string bad = a.engine.createMark(-1, 47.1399, 9.5215, "Gipfel \xFF\xC3");
    a.engine.createMark(-1, 47.0612, 9.5589, "Falknis");
    ASSERT_EQ(a.engine.mark_name(bad), "Gipfel \xFF\xC3") << "the row holds the bytes as they came";
    ASSERT_TRUE(a.sync());
    EXPECT_TRUE(a.engine.mark_idsBySource(0).empty()) << "every mark was sent";

    SyncDevice b(*server, folder / "b");
    ASSERT_TRUE(b.logIn(email));
    b.afterLogin();
    EXPECT_EQ(b.engine.displayNames(),
              (std::vector<std::string>{"Falknis", "Gipfel \xEF\xBF\xBD\xEF\xBF\xBD"}));
}

}  // namespace
