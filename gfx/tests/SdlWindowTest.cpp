// The window back end on SDL2's off-screen video driver (an EGL context without a
// display server). Skips where SDL cannot make an OpenGL ES 3 window.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GfxTestSupport.h"
#include "gfx/gfx.h"
#include "testsupport/Skip.h"

namespace gfx {
namespace {

/// Records screenshots; every other hook does nothing.
class ShotCallback : public CallbackI {
public:
    void fatal(const char*, uint16_t, Fatal::Enum, const char*) override {}
    void traceVargs(const char*, uint16_t, const char*, va_list) override {}
    void profilerBegin(const char*, uint32_t, const char*, uint16_t) override {}
    void profilerBeginLiteral(const char*, uint32_t, const char*, uint16_t) override {}
    void profilerEnd() override {}
    uint32_t cacheReadSize(uint64_t) override { return 0; }
    bool cacheRead(uint64_t, void*, uint32_t) override { return false; }
    void cacheWrite(uint64_t, const void*, uint32_t) override {}
    void screenShot(const char* path, uint32_t w, uint32_t h, uint32_t pitch, const void* data,
                    uint32_t size, bool) override {
        // The parameter hides the field of the same name, hence `this->`. Assigning to a
        // std::string copies the text, so the test can still read it after the hook returns.
        this->path = path;
        width = w;
        height = h;
        // The first pixel is copied only when the buffer holds h full rows and at least four
        // bytes. Otherwise firstPixel keeps its zeros and the colour checks fail.
        if (size >= pitch * h && size >= 4) {
            std::memcpy(firstPixel, data, 4);
        }
        shots++;
    }
    void captureBegin(uint32_t, uint32_t, uint32_t, TextureFormat::Enum, bool) override {}
    void captureEnd() override {}
    void captureFrame(const void*, uint32_t) override {}

    std::string path;
    uint32_t width = 0, height = 0;
    uint8_t firstPixel[4] = {};
    int shots = 0;
};

TEST(SdlWindowTest, DrawsIntoTheWindowAndTakesScreenShots) {
    // SDL picks its video driver inside SDL_Init, so the hint has to come first.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        ORVANTA_SKIP() << "no SDL video: " << SDL_GetError();
    }
    // SDL reads these attributes when it creates an OpenGL window; set later, they would not
    // affect this one.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window =
        SDL_CreateWindow("gfx test", 0, 0, 40, 30, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        // Copied before SDL_Quit, because SDL_GetError returns a pointer into storage that SDL
        // owns.
        std::string error = SDL_GetError();
        SDL_Quit();
        ORVANTA_SKIP() << "no OpenGL ES window: " << error;
    }
    // Init takes only the address, so the callback must live until shutdown() has returned.
    ShotCallback callback;
    Init init;
    init.platformData.nwh = window;
    init.resolution.width = 40;
    init.resolution.height = 30;
    init.resolution.reset = RESET_VSYNC;
    init.callback = &callback;
    bool ok = gfx::init(init);
    if (!ok) {
        SDL_DestroyWindow(window);
        SDL_Quit();
        ORVANTA_SKIP() << "no OpenGL ES 3 context in the SDL window";
    }
    // Packed as red 0x10, green 0x20, blue 0x30, alpha 0x40. No geometry is submitted, so the
    // first pixel shows this clear colour.
    setViewClear(0, CLEAR_COLOR | CLEAR_DEPTH, 0x10203040);
    touch(0);
    requestScreenShot(FrameBufferHandle{}, "shot.png");
    frame();
    // Checked straight after one frame(), so the hook must have run by the time that call returns.
    EXPECT_EQ(callback.shots, 1);
    EXPECT_EQ(callback.path, "shot.png");
    EXPECT_EQ(callback.width, 40u);
    EXPECT_EQ(callback.height, 30u);
    // Screenshots are BGRA.
    EXPECT_EQ(callback.firstPixel[0], 0x30);
    EXPECT_EQ(callback.firstPixel[1], 0x20);
    EXPECT_EQ(callback.firstPixel[2], 0x10);
    // Torn down in reverse order of creation. The EXPECT checks above don't end the test, so a
    // mismatch still gets here.
    shutdown();
    SDL_DestroyWindow(window);
    SDL_Quit();
}

}  // namespace
}  // namespace gfx
