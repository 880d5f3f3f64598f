// Where a program run from a build folder finds the checkout, the build
// folder and the shared data.

#include "base/BuildTree.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Lays out a small imitation checkout under the temporary folder. The process id in its name keeps
// test programs running at the same time apart, and SetUp clears what an earlier run with the same
// id may have left.
class BuildTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("buildtree-test-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "checkout/build/default/engine/core");
        // The line without an equals sign and the key "other" stand between and after the two keys
        // the test expects, so the reader has to get past both.
        std::ofstream(root_ / "checkout/build/default/build-tree.txt")
            << "source=/src/checkout\nno equals sign\nshared=/src/shared\nother=/x\n";
        fs::create_directories(root_ / "elsewhere");
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

// The first program lies two folders below build-tree.txt, so find has to climb to reach it. With
// no such file above the program and no named folder, all three results are empty strings.
TEST_F(BuildTreeTest, TheNearestFolderAboveTheProgramOrTheNamedOne) {
    const std::string build = (root_ / "checkout/build/default").string();
    const struct {
        std::string named;
        fs::path program;
        std::string binary, source, shared;
    } cases[] = {
        {"", root_ / "checkout/build/default/engine/core/test_core", build, "/src/checkout",
         "/src/shared"},
        {"", root_ / "checkout/build/default/orvanta", build, "/src/checkout", "/src/shared"},
        // A copy of the program outside the build folder is told where it is.
        {build, root_ / "elsewhere/test_core", build, "/src/checkout", "/src/shared"},
        // An installed program has none.
        {"", root_ / "elsewhere/orvanta", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        const buildtree::Folders found = buildtree::find(c.named, c.program);
        EXPECT_EQ(found.binary, c.binary) << c.program;
        EXPECT_EQ(found.source, c.source) << c.program;
        EXPECT_EQ(found.shared, c.shared) << c.program;
    }
}

// Runs against the real build folder, and expects the shared data in a folder beside the checkout.
TEST(BuildTree, ThisTestProgramFindsItsCheckout) {
    EXPECT_TRUE(fs::is_regular_file(fs::path(buildtree::sourceDir()) / "base/BuildTree.h"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(buildtree::binaryDir()) / "CMakeCache.txt"));
    EXPECT_EQ(fs::path(buildtree::sharedDir()),
              fs::path(buildtree::sourceDir()).parent_path() / "shared");
}

}  // namespace
