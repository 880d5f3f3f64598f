#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tilekit {

/// One zstd frame that states its content size (as the engine's readers need).
std::vector<uint8_t> zstdCompress(const void* data, std::size_t length, int level = 19);

/// A frame written in streaming mode without a content size in its header.
std::vector<uint8_t> zstdCompressWithoutSize(const void* data, std::size_t length);

}  // namespace tilekit
