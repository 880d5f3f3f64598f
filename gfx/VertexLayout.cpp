/*
 * Describes the layout of one vertex, packing each attribute into a 16-bit word beside its byte
 * offset. Calls must run begin, then add and skip in memory order, then end. The running stride
 * links them: add places its attribute there and moves it on, while skip only moves it. The hash
 * is valid only after end, which folds in words, offsets and stride.
 */
#include <spdlog/spdlog.h>

#include "gfx/gfx.h"

namespace gfx {
namespace {

uint8_t sizeOf(AttribType::Enum type) {
    switch (type) {
        case AttribType::Uint8:
            return 1;
        case AttribType::Int16:
        case AttribType::Half:
            return 2;
        case AttribType::Float:
            return 4;
        default:
            return 0;
    }
}

// Attribute word: bits 0-2 count-1, 3-5 type, 6 normalised, 7 as integer.
uint16_t encode(uint8_t num, AttribType::Enum type, bool normalized, bool asInt) {
    // Counts 1 to 4 are stored as 0 to 3, so bit 2 stays zero.
    return uint16_t(((num - 1) & 3) | (uint16_t(type) << 3) | (normalized ? 0x40 : 0) |
                    (asInt ? 0x80 : 0));
}

uint32_t mix(uint32_t hash, uint32_t value) {
    return (hash ^ value) * 16777619u;
}

}  // namespace

VertexLayout& VertexLayout::begin(RendererType::Enum) {
    m_hash = 0;
    m_stride = 0;
    for (int i = 0; i < Attrib::Count; ++i) {
        m_offset[i] = 0;
        m_attributes[i] = kUnused;
    }
    return *this;
}

VertexLayout& VertexLayout::add(Attrib::Enum attrib, uint8_t num, AttribType::Enum type,
                                bool normalized, bool asInt) {
    if (attrib < 0 || attrib >= Attrib::Count || num < 1 || num > 4 || type >= AttribType::Count) {
        spdlog::error("gfx: invalid vertex attribute {} x{}", int(attrib), int(num));
        return *this;
    }
    m_attributes[attrib] = encode(num, type, normalized, asInt);
    // Three floats followed by four Uint8 get offsets 0 and 12, and leave a stride of 16.
    m_offset[attrib] = m_stride;
    m_stride = uint16_t(m_stride + num * sizeOf(type));
    return *this;
}

VertexLayout& VertexLayout::skip(uint8_t bytes) {
    m_stride = uint16_t(m_stride + bytes);
    return *this;
}

void VertexLayout::end() {
    uint32_t hash = 2166136261u;
    for (int i = 0; i < Attrib::Count; ++i) {
        hash = mix(hash, m_attributes[i]);
        hash = mix(hash, m_offset[i]);
    }
    m_hash = mix(hash, m_stride);
}

void VertexLayout::decode(Attrib::Enum attrib, uint8_t& num, AttribType::Enum& type,
                          bool& normalized, bool& asInt) const {
    // Makes no check for kUnused, so test for that first.
    uint16_t v = m_attributes[attrib];
    num = uint8_t((v & 3) + 1);
    type = AttribType::Enum((v >> 3) & 7);
    normalized = (v & 0x40) != 0;
    asInt = (v & 0x80) != 0;
}

}  // namespace gfx
