#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gfx/gfx.h"

/// An off-screen render target as the screen views and the capture need it:
/// a frame buffer of one or more colour attachments plus depth, whose first
/// colour attachment can be read back to memory. The renderer's frame buffer
/// classes implement it and install a factory (`setOffscreenTargetFactory`).
class OffscreenTarget {
public:
    virtual ~OffscreenTarget() = default;

    virtual gfx::FrameBufferHandle handle() const = 0;
    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;

    /// Starts copying the first colour attachment into `destination` (width x
    /// height x 4 bytes, alive until then) and returns the frame number at
    /// which it is filled; 0 when no read-back could be started.
    virtual std::uint32_t readBack(void* destination) = 0;

    /// Frees the GPU resources; the object stays, empty. Safe to repeat.
    virtual void release() = 0;
};

/// Makes a target of the size with the given number of colour attachments;
/// may return an empty pointer when targets cannot be made.
using OffscreenTargetFactory = std::function<std::shared_ptr<OffscreenTarget>(
    std::int32_t width, std::int32_t height, int colorAttachments, const std::string& name)>;

/// Installs the factory used by the screen views and captures from now on.
void setOffscreenTargetFactory(OffscreenTargetFactory factory);

/// A target from the installed factory; empty when none is installed.
std::shared_ptr<OffscreenTarget> makeOffscreenTarget(std::int32_t width, std::int32_t height,
                                                     int colorAttachments, const std::string& name);
