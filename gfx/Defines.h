/*
 * Supplies the constants and small constexpr packers from which callers build the words for calls
 * such as setState, setStencil, setTexture and discard. Some constants are single flags that
 * combine freely by OR. Others are numbered values of a field several bits wide, for which a MASK
 * is usually given, and a word can hold only one of them at a time. The packers shift their
 * arguments to a fixed position in the word, and the blend presets are computed with them at
 * compile time.
 */
#pragma once

// Bit words of the rendering layer: render state, stencil, clear, discard, buffer,
// texture and sampler flags, and capability bits. The engine passes whole words
// (e.g. 0x010000500656502f); the layer decodes them itself, so the bit layout is
// fixed and part of the interface.

#include <cstdint>

namespace gfx {

// ---- render state (64 bits) -------------------------------------------------
inline constexpr uint64_t STATE_WRITE_R = 0x0000000000000001ull;
inline constexpr uint64_t STATE_WRITE_G = 0x0000000000000002ull;
inline constexpr uint64_t STATE_WRITE_B = 0x0000000000000004ull;
inline constexpr uint64_t STATE_WRITE_A = 0x0000000000000008ull;
// Depth write sits at bit 38, apart from the colour bits 0 to 3, so a mask of 0xf covers colour
// and alpha but leaves depth writes off.
inline constexpr uint64_t STATE_WRITE_Z = 0x0000004000000000ull;
inline constexpr uint64_t STATE_WRITE_RGB = STATE_WRITE_R | STATE_WRITE_G | STATE_WRITE_B;
inline constexpr uint64_t STATE_WRITE_MASK = STATE_WRITE_RGB | STATE_WRITE_A | STATE_WRITE_Z;

// These are values 1 to 8 of one four-bit field, not flags: LESS | LEQUAL gives 0x30, which is
// EQUAL. Clear the field with STATE_DEPTH_TEST_MASK before putting another comparison into an
// existing word.
inline constexpr uint64_t STATE_DEPTH_TEST_LESS = 0x0000000000000010ull;
inline constexpr uint64_t STATE_DEPTH_TEST_LEQUAL = 0x0000000000000020ull;
inline constexpr uint64_t STATE_DEPTH_TEST_EQUAL = 0x0000000000000030ull;
inline constexpr uint64_t STATE_DEPTH_TEST_GEQUAL = 0x0000000000000040ull;
inline constexpr uint64_t STATE_DEPTH_TEST_GREATER = 0x0000000000000050ull;
inline constexpr uint64_t STATE_DEPTH_TEST_NOTEQUAL = 0x0000000000000060ull;
inline constexpr uint64_t STATE_DEPTH_TEST_NEVER = 0x0000000000000070ull;
inline constexpr uint64_t STATE_DEPTH_TEST_ALWAYS = 0x0000000000000080ull;
inline constexpr int STATE_DEPTH_TEST_SHIFT = 4;
inline constexpr uint64_t STATE_DEPTH_TEST_MASK = 0x00000000000000f0ull;

// A factor constant is written for the lowest of four four-bit slots, bits 12 to 15. The mask
// covers all four slots, bits 12 to 27, and stateBlendFuncSeparate moves factors to the upper
// three. OR-ing a bare factor into a state word therefore sets the colour source slot alone.
inline constexpr uint64_t STATE_BLEND_ZERO = 0x0000000000001000ull;
inline constexpr uint64_t STATE_BLEND_ONE = 0x0000000000002000ull;
inline constexpr uint64_t STATE_BLEND_SRC_COLOR = 0x0000000000003000ull;
inline constexpr uint64_t STATE_BLEND_INV_SRC_COLOR = 0x0000000000004000ull;
inline constexpr uint64_t STATE_BLEND_SRC_ALPHA = 0x0000000000005000ull;
inline constexpr uint64_t STATE_BLEND_INV_SRC_ALPHA = 0x0000000000006000ull;
inline constexpr uint64_t STATE_BLEND_DST_ALPHA = 0x0000000000007000ull;
inline constexpr uint64_t STATE_BLEND_INV_DST_ALPHA = 0x0000000000008000ull;
inline constexpr uint64_t STATE_BLEND_DST_COLOR = 0x0000000000009000ull;
inline constexpr uint64_t STATE_BLEND_INV_DST_COLOR = 0x000000000000a000ull;
inline constexpr uint64_t STATE_BLEND_SRC_ALPHA_SAT = 0x000000000000b000ull;
inline constexpr uint64_t STATE_BLEND_FACTOR = 0x000000000000c000ull;
inline constexpr uint64_t STATE_BLEND_INV_FACTOR = 0x000000000000d000ull;
inline constexpr int STATE_BLEND_SHIFT = 12;
inline constexpr uint64_t STATE_BLEND_MASK = 0x000000000ffff000ull;

// ADD is zero, so a word that names no equation adds. The values fill the three bits from 28 up,
// while the mask spans six, bits 28 to 33.
inline constexpr uint64_t STATE_BLEND_EQUATION_ADD = 0x0000000000000000ull;
inline constexpr uint64_t STATE_BLEND_EQUATION_SUB = 0x0000000010000000ull;
inline constexpr uint64_t STATE_BLEND_EQUATION_REVSUB = 0x0000000020000000ull;
inline constexpr uint64_t STATE_BLEND_EQUATION_MIN = 0x0000000030000000ull;
inline constexpr uint64_t STATE_BLEND_EQUATION_MAX = 0x0000000040000000ull;
inline constexpr int STATE_BLEND_EQUATION_SHIFT = 28;
inline constexpr uint64_t STATE_BLEND_EQUATION_MASK = 0x00000003f0000000ull;

// Two adjacent bits, 36 and 37, hold the culling choice. STATE_FRONT_CCW is a separate flag at bit
// 39 and is not covered by STATE_CULL_MASK.
inline constexpr uint64_t STATE_CULL_CW = 0x0000001000000000ull;
inline constexpr uint64_t STATE_CULL_CCW = 0x0000002000000000ull;
inline constexpr int STATE_CULL_SHIFT = 36;
inline constexpr uint64_t STATE_CULL_MASK = 0x0000003000000000ull;

inline constexpr int STATE_ALPHA_REF_SHIFT = 40;
inline constexpr uint64_t STATE_ALPHA_REF_MASK = 0x0000ff0000000000ull;

// Numbered values of a three-bit field, so exactly one may be chosen: TRISTRIP | LINES would read
// as LINESTRIP. No constant names the zero value, which is what STATE_DEFAULT leaves in the field.
inline constexpr uint64_t STATE_PT_TRISTRIP = 0x0001000000000000ull;
inline constexpr uint64_t STATE_PT_LINES = 0x0002000000000000ull;
inline constexpr uint64_t STATE_PT_LINESTRIP = 0x0003000000000000ull;
inline constexpr uint64_t STATE_PT_POINTS = 0x0004000000000000ull;
inline constexpr int STATE_PT_SHIFT = 48;
inline constexpr uint64_t STATE_PT_MASK = 0x0007000000000000ull;

inline constexpr uint64_t STATE_MSAA = 0x0100000000000000ull;
inline constexpr uint64_t STATE_LINEAA = 0x0200000000000000ull;
inline constexpr uint64_t STATE_FRONT_CCW = 0x0000008000000000ull;
inline constexpr uint64_t STATE_BLEND_INDEPENDENT = 0x0000000400000000ull;
inline constexpr uint64_t STATE_BLEND_ALPHA_TO_COVERAGE = 0x0000000800000000ull;

inline constexpr uint64_t STATE_NONE = 0;
// Works out to 0x010000500000001f. It is also what discard puts back into the pending draw, so a
// draw submitted without a setState after that tests and writes depth and does not blend.
inline constexpr uint64_t STATE_DEFAULT = STATE_WRITE_RGB | STATE_WRITE_A | STATE_WRITE_Z |
                                          STATE_DEPTH_TEST_LESS | STATE_CULL_CW | STATE_MSAA;

/// Separate blend factors for colour and alpha.
constexpr uint64_t stateBlendFuncSeparate(uint64_t srcRgb, uint64_t dstRgb, uint64_t srcA,
                                          uint64_t dstA) {
    // Takes factors already at bit 12 and spreads them over the four slots: colour source at 12,
    // colour destination at 16, alpha source at 20, alpha destination at 24. Arguments must be
    // plain STATE_BLEND_ factors; a preset such as STATE_BLEND_ALPHA already fills all four slots
    // and would be shifted into its neighbours.
    return (srcRgb | (dstRgb << 4)) | ((srcA | (dstA << 4)) << 8);
}
constexpr uint64_t stateBlendFunc(uint64_t src, uint64_t dst) {
    // The same pair serves colour and alpha, so the low and high halves of the blend field are
    // equal.
    return stateBlendFuncSeparate(src, dst, src, dst);
}
// The reference takes bits 40 to 47: 128 becomes 0x0000800000000000. The widening to 64 bits must
// come before the shift, since a shift by 40 does not fit a 32-bit int.
constexpr uint64_t stateAlphaRef(uint8_t ref) {
    return (uint64_t(ref) << STATE_ALPHA_REF_SHIFT) & STATE_ALPHA_REF_MASK;
}
// Source alpha 0x5000 and inverse source alpha 0x6000 shifted to 0x60000 make 0x65000; with the
// alpha copy eight bits higher the result is 0x06565000.
inline constexpr uint64_t STATE_BLEND_ALPHA =
    stateBlendFunc(STATE_BLEND_SRC_ALPHA, STATE_BLEND_INV_SRC_ALPHA);
// Both factors are ONE in all four slots, which gives 0x02222000.
inline constexpr uint64_t STATE_BLEND_ADD = stateBlendFunc(STATE_BLEND_ONE, STATE_BLEND_ONE);

// ---- stencil (32 bits per face) ---------------------------------------------
inline constexpr uint32_t STENCIL_FUNC_REF_SHIFT = 0;
inline constexpr uint32_t STENCIL_FUNC_REF_MASK = 0x000000ff;
inline constexpr uint32_t STENCIL_FUNC_RMASK_SHIFT = 8;
inline constexpr uint32_t STENCIL_FUNC_RMASK_MASK = 0x0000ff00;
// Values 1 to 8 of the field at bits 16 to 19, in the same order as the depth comparisons, and
// likewise not to be OR-ed with each other. A full word for "equal to 1, keep everything" is ref
// 0x01, read mask 0xff00, EQUAL 0x30000 and the three KEEP forms, together 0x1113ff01.
inline constexpr uint32_t STENCIL_TEST_LESS = 0x00010000;
inline constexpr uint32_t STENCIL_TEST_LEQUAL = 0x00020000;
inline constexpr uint32_t STENCIL_TEST_EQUAL = 0x00030000;
inline constexpr uint32_t STENCIL_TEST_GEQUAL = 0x00040000;
inline constexpr uint32_t STENCIL_TEST_GREATER = 0x00050000;
inline constexpr uint32_t STENCIL_TEST_NOTEQUAL = 0x00060000;
inline constexpr uint32_t STENCIL_TEST_NEVER = 0x00070000;
inline constexpr uint32_t STENCIL_TEST_ALWAYS = 0x00080000;
inline constexpr uint32_t STENCIL_TEST_SHIFT = 16;
inline constexpr uint32_t STENCIL_TEST_MASK = 0x000f0000;
// Operations; FAIL_S at bit 20, FAIL_Z at bit 24, PASS_Z at bit 28.
inline constexpr uint32_t STENCIL_OP_ZERO = 0;
// KEEP is 1 and ZERO is 0, so an operation field left untouched in a word that has a test means
// ZERO. A word meant to preserve the stored value must OR in the FAIL_S, FAIL_Z and PASS_Z forms
// of KEEP.
inline constexpr uint32_t STENCIL_OP_KEEP = 1;
inline constexpr uint32_t STENCIL_OP_REPLACE = 2;
inline constexpr uint32_t STENCIL_OP_INCR = 3;
inline constexpr uint32_t STENCIL_OP_INCRSAT = 4;
inline constexpr uint32_t STENCIL_OP_DECR = 5;
inline constexpr uint32_t STENCIL_OP_DECRSAT = 6;
inline constexpr uint32_t STENCIL_OP_INVERT = 7;
inline constexpr uint32_t STENCIL_OP_FAIL_S_SHIFT = 20;
inline constexpr uint32_t STENCIL_OP_FAIL_Z_SHIFT = 24;
inline constexpr uint32_t STENCIL_OP_PASS_Z_SHIFT = 28;
inline constexpr uint32_t STENCIL_OP_FAIL_S_KEEP = STENCIL_OP_KEEP << STENCIL_OP_FAIL_S_SHIFT;
inline constexpr uint32_t STENCIL_OP_FAIL_S_REPLACE = STENCIL_OP_REPLACE << STENCIL_OP_FAIL_S_SHIFT;
inline constexpr uint32_t STENCIL_OP_FAIL_Z_KEEP = STENCIL_OP_KEEP << STENCIL_OP_FAIL_Z_SHIFT;
inline constexpr uint32_t STENCIL_OP_FAIL_Z_REPLACE = STENCIL_OP_REPLACE << STENCIL_OP_FAIL_Z_SHIFT;
inline constexpr uint32_t STENCIL_OP_PASS_Z_KEEP = STENCIL_OP_KEEP << STENCIL_OP_PASS_Z_SHIFT;
inline constexpr uint32_t STENCIL_OP_PASS_Z_REPLACE = STENCIL_OP_REPLACE << STENCIL_OP_PASS_Z_SHIFT;
// Zero also has a meaning in setStencil: as the back word it stands for "same as the front".
inline constexpr uint32_t STENCIL_NONE = 0;
inline constexpr uint32_t STENCIL_DEFAULT = 0;
constexpr uint32_t stencilFuncRef(uint8_t ref) {
    return uint32_t(ref) << STENCIL_FUNC_REF_SHIFT;
}
constexpr uint32_t stencilFuncRmask(uint8_t mask) {
    return uint32_t(mask) << STENCIL_FUNC_RMASK_SHIFT;
}

// ---- view clear --------------------------------------------------------------
inline constexpr uint16_t CLEAR_NONE = 0x0000;
inline constexpr uint16_t CLEAR_COLOR = 0x0001;
inline constexpr uint16_t CLEAR_DEPTH = 0x0002;
inline constexpr uint16_t CLEAR_STENCIL = 0x0004;

// ---- what submit() forgets of the pending draw --------------------------------
inline constexpr uint8_t DISCARD_NONE = 0x00;
// Each bit names a group of pending state that discard resets; a group whose bit is absent carries
// over to the next submit. This lets several draws share streams or bindings without setting them
// again.
inline constexpr uint8_t DISCARD_BINDINGS = 0x01;
inline constexpr uint8_t DISCARD_INDEX_BUFFER = 0x02;
inline constexpr uint8_t DISCARD_INSTANCE_DATA = 0x04;
inline constexpr uint8_t DISCARD_STATE = 0x08;
inline constexpr uint8_t DISCARD_TRANSFORM = 0x10;
inline constexpr uint8_t DISCARD_VERTEX_STREAMS = 0x20;
inline constexpr uint8_t DISCARD_ALL = 0xff;

// ---- buffers -------------------------------------------------------------------
inline constexpr uint16_t BUFFER_NONE = 0x0000;
// Decides the index width: setIndex divides the buffer size by 4 with this flag and by 2 without
// it.
inline constexpr uint16_t BUFFER_INDEX32 = 0x1000;
inline constexpr uint16_t BUFFER_ALLOW_RESIZE = 0x0800;

// ---- textures and samplers (64 bits) ---------------------------------------------
inline constexpr uint64_t TEXTURE_NONE = 0;
// The texture flags named here start at bit 35, above the 32 sampler bits, so both kinds can share
// one 64-bit word.
inline constexpr uint64_t TEXTURE_MSAA_SAMPLE = 0x0000000800000000ull;
inline constexpr uint64_t TEXTURE_RT = 0x0000001000000000ull;
inline constexpr uint64_t TEXTURE_RT_MASK = 0x000000f000000000ull;
// Lies inside TEXTURE_RT_MASK but is a different bit from TEXTURE_RT. A check for any kind of
// render target has to use the mask, because a test of TEXTURE_RT alone misses a write-only one.
inline constexpr uint64_t TEXTURE_RT_WRITE_ONLY = 0x0000008000000000ull;
inline constexpr uint64_t TEXTURE_COMPUTE_WRITE = 0x0000100000000000ull;
inline constexpr uint64_t TEXTURE_SRGB = 0x0000200000000000ull;
inline constexpr uint64_t TEXTURE_BLIT_DST = 0x0000400000000000ull;
inline constexpr uint64_t TEXTURE_READ_BACK = 0x0000800000000000ull;

inline constexpr uint32_t SAMPLER_NONE = 0;
// Each axis has a two-bit field, U at bit 0, V at bit 2 and W at bit 4. MIRROR | CLAMP equals
// BORDER, so choose one value per axis.
inline constexpr uint32_t SAMPLER_U_MIRROR = 0x00000001;
inline constexpr uint32_t SAMPLER_U_CLAMP = 0x00000002;
inline constexpr uint32_t SAMPLER_U_BORDER = 0x00000003;
inline constexpr uint32_t SAMPLER_U_MASK = 0x00000003;
inline constexpr uint32_t SAMPLER_V_MIRROR = 0x00000004;
inline constexpr uint32_t SAMPLER_V_CLAMP = 0x00000008;
inline constexpr uint32_t SAMPLER_V_BORDER = 0x0000000c;
inline constexpr uint32_t SAMPLER_V_MASK = 0x0000000c;
inline constexpr uint32_t SAMPLER_W_MIRROR = 0x00000010;
inline constexpr uint32_t SAMPLER_W_CLAMP = 0x00000020;
inline constexpr uint32_t SAMPLER_W_BORDER = 0x00000030;
inline constexpr uint32_t SAMPLER_W_MASK = 0x00000030;
inline constexpr uint32_t SAMPLER_MIN_POINT = 0x00000040;
inline constexpr uint32_t SAMPLER_MIN_ANISOTROPIC = 0x00000080;
inline constexpr uint32_t SAMPLER_MIN_MASK = 0x000000c0;
inline constexpr uint32_t SAMPLER_MAG_POINT = 0x00000100;
inline constexpr uint32_t SAMPLER_MAG_ANISOTROPIC = 0x00000200;
inline constexpr uint32_t SAMPLER_MAG_MASK = 0x00000300;
inline constexpr uint32_t SAMPLER_MIP_POINT = 0x00000400;
inline constexpr uint32_t SAMPLER_MIP_MASK = 0x00000400;
// Point filtering for minifying, magnifying and mip selection at once: 0x040 | 0x100 | 0x400 =
// 0x540.
inline constexpr uint32_t SAMPLER_POINT = SAMPLER_MIN_POINT | SAMPLER_MAG_POINT | SAMPLER_MIP_POINT;
inline constexpr uint32_t SAMPLER_UVW_CLAMP = SAMPLER_U_CLAMP | SAMPLER_V_CLAMP | SAMPLER_W_CLAMP;
// Covers the low 20 bits only, so no word within it can equal the all-ones marker that follows.
inline constexpr uint32_t SAMPLER_BITS_MASK = 0x000fffff;
/// Passed to setTexture: sample with the texture's own flags.
inline constexpr uint32_t SAMPLER_USE_TEXTURE_FLAGS = UINT32_MAX;

// ---- capabilities ------------------------------------------------------------------
inline constexpr uint64_t CAPS_INDEX32 = 0x0000000000000100ull;
inline constexpr uint64_t CAPS_INSTANCING = 0x0000000000000200ull;
inline constexpr uint64_t CAPS_TEXTURE_2D_ARRAY = 0x0000000000004000ull;
inline constexpr uint64_t CAPS_TEXTURE_BLIT = 0x0000000000040000ull;
inline constexpr uint64_t CAPS_TEXTURE_READ_BACK = 0x0000000000100000ull;
inline constexpr uint64_t CAPS_VERTEX_ATTRIB_HALF = 0x0000000000800000ull;
inline constexpr uint64_t CAPS_SWAP_CHAIN = 0x0000000000400000ull;

// Sixteen-bit flags for a word of their own; none of these values matches a bit of the 64-bit
// capability word above.
inline constexpr uint16_t CAPS_FORMAT_TEXTURE_NONE = 0x0000;
inline constexpr uint16_t CAPS_FORMAT_TEXTURE_2D = 0x0001;
inline constexpr uint16_t CAPS_FORMAT_TEXTURE_VERTEX = 0x0040;
inline constexpr uint16_t CAPS_FORMAT_TEXTURE_FRAMEBUFFER = 0x0400;
inline constexpr uint16_t CAPS_FORMAT_TEXTURE_MSAA = 0x1000;

// ---- reset flags -------------------------------------------------------------------
inline constexpr uint32_t RESET_NONE = 0;
inline constexpr uint32_t RESET_VSYNC = 0x00000080;

}  // namespace gfx
