/*
 * Brings up an OpenGL ES 3 context that needs no window surface and ties its lifetime to an owning
 * object. The display is opened and initialised, the ES API bound and a config settled before the
 * context is created, because creation relies on all of these. A step that fails logs its reason
 * and yields null, so an object from the factory has already been made current on the calling
 * thread. Destruction releases the binding before the context goes.
 */
#include "gfx/EglContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <spdlog/spdlog.h>

#include <cstring>

namespace gfx {
namespace {

// Matches whole words in a space-separated list: a hit counts only between spaces or the ends of
// the string, so "EGL_KHR_image" is not found inside "EGL_KHR_image_base". A null list, which a
// failed eglQueryString gives, holds nothing.
bool hasExtension(const char* list, const char* name) {
    if (!list) {
        return false;
    }
    size_t len = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += len) {
        if ((p == list || p[-1] == ' ') && (p[len] == ' ' || p[len] == '\0')) {
            return true;
        }
    }
    return false;
}

EGLDisplay openDisplay() {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            EGLDisplay d =
                getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (d != EGL_NO_DISPLAY) {
                return d;
            }
        }
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

std::unique_ptr<EglContext> EglContext::create() {
    EGLDisplay display = openDisplay();
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        spdlog::warn("gfx: no egl display (error 0x{:x})", eglGetError());
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        spdlog::warn("gfx: egl cannot bind the opengl es api");
        eglTerminate(display);
        return nullptr;
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    EGLConfig config = nullptr;
    // With this extension a context can be created without a config, so config stays null;
    // otherwise one that can render ES 3 has to be found.
    if (!hasExtension(extensions, "EGL_KHR_no_config_context")) {
        const EGLint attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(display, attribs, &config, 1, &count) || count == 0) {
            spdlog::warn("gfx: no egl config for opengl es 3");
            eglTerminate(display);
            return nullptr;
        }
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                     EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        spdlog::warn("gfx: cannot create an opengl es 3 context (error 0x{:x})", eglGetError());
        eglTerminate(display);
        return nullptr;
    }
    auto result = std::make_unique<EglContext>();
    result->m_display = display;
    result->m_context = context;
    if (!result->makeCurrent()) {
        spdlog::warn("gfx: cannot make the egl context current (error 0x{:x})", eglGetError());
        // Leaving here drops result, and its destructor destroys the context.
        return nullptr;
    }
    spdlog::debug("gfx: egl {}.{} surfaceless context", major, minor);
    return result;
}

bool EglContext::makeCurrent() {
    return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE;
}

EglContext::~EglContext() {
    if (m_display) {
        // A context that is still current would only be marked for deletion, so it is released
        // first.
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_context) {
            eglDestroyContext(m_display, m_context);
        }
        // The display is one per process and may serve others (a later init, the host):
        // it is left initialised rather than terminated.
    }
}

}  // namespace gfx
