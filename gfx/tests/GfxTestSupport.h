#pragma once

// Helpers shared by the gfx tests: a log sink that counts messages, and quad geometry.

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "s_gfxTestShaders.h"

namespace gfx::test {

/// Collects log lines while alive; restores the previous default logger after.
class LogCapture {
public:
    LogCapture() {
        m_previous = spdlog::default_logger();
        m_sink = std::make_shared<Sink>();
        auto logger = std::make_shared<spdlog::logger>("capture", m_sink);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(m_previous); }

    int count(const std::string& part) const {
        std::lock_guard<std::mutex> lock(m_sink->mutex);
        int n = 0;
        for (const auto& line : m_sink->lines) {
            n += line.find(part) != std::string::npos ? 1 : 0;
        }
        return n;
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex> {
        std::mutex mutex;
        std::vector<std::string> lines;
        void sink_it_(const spdlog::details::log_msg& msg) override {
            std::lock_guard<std::mutex> lock(mutex);
            lines.emplace_back(msg.payload.data(), msg.payload.size());
        }
        void flush_() override {}
    };
    std::shared_ptr<Sink> m_sink;
    std::shared_ptr<spdlog::logger> m_previous;
};

struct PosColorVertex {
    float x, y, z;
    uint32_t abgr;  ///< bytes in memory: r, g, b, a

    static VertexLayout layout() {
        VertexLayout l;
        l.begin()
            .add(Attrib::Position, 3, AttribType::Float)
            .add(Attrib::Color0, 4, AttribType::Uint8, true)
            .end();
        return l;
    }
};

/// 0xRRGGBBAA to the vertex colour word.
constexpr uint32_t abgr(uint32_t rgba) {
    return ((rgba >> 24) & 0xff) | (((rgba >> 16) & 0xff) << 8) | (((rgba >> 8) & 0xff) << 16) |
           ((rgba & 0xff) << 24);
}

/// An axis-aligned quad in clip space as two counter-clockwise triangles (6 vertices).
inline std::vector<PosColorVertex> quad(float x0, float y0, float x1, float y1, float z,
                                        uint32_t rgba) {
    uint32_t c = abgr(rgba);
    return {{x0, y0, z, c}, {x1, y0, z, c}, {x1, y1, z, c},
            {x0, y0, z, c}, {x1, y1, z, c}, {x0, y1, z, c}};
}

inline ProgramHandle loadProgram(const char* vs, const char* fs) {
    ShaderHandle v = createEmbeddedShader(s_gfxTestShaders, getRendererType(), vs);
    ShaderHandle f = createEmbeddedShader(s_gfxTestShaders, getRendererType(), fs);
    return createProgram(v, f, true);
}

}  // namespace gfx::test
