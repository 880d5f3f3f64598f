#pragma once

// A headless OpenGL ES 3 context on EGL without any window surface (Mesa's
// surfaceless platform; llvmpipe when there is no GPU).

#include <memory>
#include <string>

namespace gfx {

class EglContext {
public:
    /// Creates and makes current a context; null (with a logged reason) when no EGL
    /// display or ES 3 context can be made.
    static std::unique_ptr<EglContext> create();
    EglContext() = default;
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    bool makeCurrent();
    void* display() const { return m_display; }
    void* context() const { return m_context; }

private:
    void* m_display = nullptr;
    void* m_context = nullptr;
};

}  // namespace gfx
