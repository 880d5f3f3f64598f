#pragma once

#include "core/EngineComponents.h"

/// The format choice as the engine root asks for it when graphics start: the
/// depth format of the frame buffers (remembered for the formats report) and
/// the report itself for the log.
class GraphicsFormats final : public GraphicsFormatsInterface {
public:
    bool recordDepthFormat() override;
    std::string formatsReport() override;
};
