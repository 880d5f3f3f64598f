/*
 * Exercises the process-wide DeviceInfo object and the free functions that read it: the text
 * report, the camera colour matrix and the enum name lookups. Tests that use the fixture write
 * straight into the shared instance, call the function under test, and rely on TearDown to put the
 * four saved facts back. Device orientation is an observable setting outside that set, so its test
 * chooses its own starting value. The name lookups take plain integers and need no fixture.
 */
#include "core/DeviceInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

/// Restores the process-wide device facts after each test.
class DeviceInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Aggregate initialisation fills Saved in declaration order, so these four values must
        // stay in the order of its members.
        saved_ = std::make_unique<Saved>(Saved{info().cameraTextureFormat, info().gpuRenderer,
                                               info().supportsVertexTexture, info().totalMemory});
    }
    void TearDown() override {
        info().cameraTextureFormat = saved_->format;
        info().gpuRenderer = saved_->gpu;
        info().supportsVertexTexture = saved_->vertexTexture;
        info().totalMemory = saved_->memory;
    }
    static DeviceInfo& info() { return DeviceInfo::instance(); }

private:
    struct Saved {
        CameraYuvLayout format;
        std::string gpu;
        bool vertexTexture;
        std::uint64_t memory;
    };
    std::unique_ptr<Saved> saved_;
};

// Lines that both report tests expect unchanged, placed between the vertex texture line and the
// max texture size line.
const std::string kFlagLines =
    "texture external:    no\n"
    "gyro sensor:         yes\n"
    "compass sensor:      yes\n"
    "camera:              yes\n"
    "snapshot:            yes\n"
    "touchscreen:         yes\n";

}  // namespace

// An empty renderer name and a memory size of 0 each remove their whole line from the report,
// rather than printing an empty value.
TEST_F(DeviceInfoTest, ReportWithoutGpuNameOrMemory) {
    info().gpuRenderer.clear();
    info().totalMemory = 0;
    EXPECT_EQ(deviceReport(4096),
              "device\n"
              "operating system:    Linux\n"
              "gl:                  OpenGLES\n"
              "vertex texture:      yes\n" +
                  kFlagLines + "max texture size:    4096\n");
}

TEST_F(DeviceInfoTest, ReportWithGpuNameAndMemory) {
    // The memory line comes last and has no newline after it. A unit starts just above its round
    // number, so 1000000000 still reads 1000MB. UINT64_MAX comes out as 9223372036.9GB, which is
    // the largest signed 64-bit value, 9223372036854775807, divided by 1e9: larger sizes are
    // capped there instead of turning negative.
    struct Case {
        std::uint64_t memory;
        std::string tail;
    } cases[] = {
        {4000000000u, "total memory:        4.0GB"},
        {1000000000u, "total memory:        1000MB"},
        {1000u, "total memory:        1000B"},
        {UINT64_MAX, "total memory:        9223372036.9GB"},
    };
    info().gpuRenderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    info().supportsVertexTexture = false;
    for (const auto& c : cases) {
        info().totalMemory = c.memory;
        EXPECT_EQ(deviceReport(16384),
                  "device\n"
                  "operating system:    Linux\n"
                  "gl:                  OpenGLES\n"
                  "gpu renderer:        llvmpipe (LLVM 15.0.6, 256 bits)\n"
                  "vertex texture:      no\n" +
                      kFlagLines + "max texture size:    16384\n" + c.tail)
            << c.memory;
    }
}

TEST_F(DeviceInfoTest, OrientationObserversHearOnlyChanges) {
    // The observers stay registered on the shared instance after the test returns, so they hold
    // the vector through a shared pointer captured by value. A reference to a local would dangle
    // at the next change.
    auto heard = std::make_shared<std::vector<std::pair<int, DeviceOrientation>>>();
    info().deviceOrientation.set(DeviceOrientation::Portrait);
    info().deviceOrientation.observe([heard](DeviceOrientation o) { heard->emplace_back(1, o); });
    info().deviceOrientation.observe([heard](DeviceOrientation o) { heard->emplace_back(2, o); });

    info().deviceOrientation.set(DeviceOrientation::Portrait);  // unchanged: silent
    EXPECT_TRUE(heard->empty());

    // Two equal calls give one notification per observer, in order of registration.
    info().deviceOrientation.set(DeviceOrientation::LandscapeLeft);
    info().deviceOrientation.set(DeviceOrientation::LandscapeLeft);
    using P = std::pair<int, DeviceOrientation>;
    EXPECT_EQ(*heard, (std::vector<P>{{1, DeviceOrientation::LandscapeLeft},
                                      {2, DeviceOrientation::LandscapeLeft}}));
    EXPECT_EQ(info().deviceOrientation.get(), DeviceOrientation::LandscapeLeft);
    heard->clear();
    info().deviceOrientation.set(DeviceOrientation::Portrait);
    EXPECT_EQ(heard->size(), 2u);
}

TEST_F(DeviceInfoTest, CameraMatrixFollowsTheTextureFormat) {
    const std::array<float, 16> bt709 = {1.164f, 1.164f,  1.164f, 0, 0,    -0.213f, 2.112f, 0,
                                         1.793f, -0.533f, 0,      0, 1.0f, 1.0f,    1.0f,   1.0f};
    // Read in groups of four, this is bt709 with the second and third groups exchanged, which is
    // what swapping the two chroma channels requires.
    const std::array<float, 16> bt709Swapped = {1.164f, 1.164f, 1.164f, 0,       1.793f, -0.533f,
                                                0,      0,      0,      -0.213f, 2.112f, 0,
                                                1.0f,   1.0f,   1.0f,   1.0f};
    const std::array<float, 16> bt601 = {1,      1,        1, 0, 0,       -0.3441f, 1.772f,  0,
                                         1.402f, -0.7141f, 0, 0, -0.701f, 0.5291f,  -0.886f, 1};
    // Layouts 7 and -1 match no special case and get the same matrix as layout 0. The unchecked
    // conversion below is what lets such values into the field.
    struct Case {
        int layout;
        std::array<float, 16> expected;
    } cases[] = {{0, bt709}, {1, bt709Swapped}, {2, bt601}, {7, bt709}, {-1, bt709}};
    for (const auto& c : cases) {
        info().cameraTextureFormat = CameraYuvLayout::_from_integral_unchecked(c.layout);
        // Array equality compares the floats exactly, so a changed digit in any coefficient fails
        // here.
        EXPECT_EQ(cameraColorConversionMatrix(), c.expected) << c.layout;
    }
}

// The two tables differ in length: 4 has a system name but no API name, while 5 and -1 have
// neither and give null. "None" for 3 is a real name and not the null case.
TEST(DeviceNamesTest, EnumerationNames) {
    struct Case {
        int value;
        const char* os;
        const char* api;
    } cases[] = {{0, "iOS", "Metal"},   {1, "Android", "OpenGL"}, {2, "Wasm", "OpenGLES"},
                 {3, "MacOS", "None"},  {4, "Linux", nullptr},    {5, nullptr, nullptr},
                 {-1, nullptr, nullptr}};
    for (const auto& c : cases) {
        const char* os = operatingSystemName(c.value);
        const char* api = graphicsApiName(c.value);
        // Null is turned into "(none)" first, because building a std::string from a null pointer
        // is undefined.
        EXPECT_EQ(os ? std::string(os) : "(none)", c.os ? std::string(c.os) : "(none)") << c.value;
        EXPECT_EQ(api ? std::string(api) : "(none)", c.api ? std::string(c.api) : "(none)")
            << c.value;
    }
}
