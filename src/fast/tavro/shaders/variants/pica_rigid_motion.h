#pragma once

// Motion of rigid objects: the object's origin in clip space decoded from a draw's vertex uniforms,
// a fragment variant that only writes the rigid motion guide, and per-draw screen motion tracked on
// the CPU.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>

#include "fast/tavro/shaders/variants/pica_shader_text_variant.h"

namespace Fast::Tavro {

inline constexpr std::uint64_t kPicaRigidMotionKeySalt = 0x52494749444D4F55ull;

// The per-pixel motion statements of the rigid motion guide: screen motion from the two clip
// positions when the draw asks for it (rigid_motion.a > 0.5), else the draw's own motion.
std::string_view PicaRigidMotionGuideBlock();

// The origin of the model matrix (registers 20 to 22) through view (4 to 6) and projection (0 to 3),
// in Vulkan clip conventions. False, with `clip` untouched, for fewer than 448 bytes, boolean 2 set,
// a non-finite matrix or result, or |w| at most 1e-7. Pure.
bool DecodeCommonRigidOriginClip(std::span<const std::uint8_t> uniforms, bool flip_y, std::array<float, 4>& clip);

// The fragment program with only the rigid motion guide added; empty without "void main()" followed
// by a closing brace.
PicaShaderTextVariant BuildPicaRigidMotionShaderVariant(std::string_view source, std::uint64_t key);

// Screen motion of rigid draws between consecutive frames. One thread; not synchronised.
class PicaRigidMotionTracker {
public:
    struct Record {
        std::uint64_t frame = 0;
        std::array<float, 2> uv{};
        bool valid = false;
    };
    struct Motion {
        std::array<float, 2> motion{};  // previous uv - current uv
        bool on_screen = false;
    };

    // `offset` is added to the uv of the new position (the frame's jitter in texture units).
    Motion Track(std::uint64_t draw_key, std::uint64_t frame, const std::array<float, 4>& clip,
                 const std::array<float, 2>& offset);
    void Reset();
    void PruneBeforeFrame(std::uint64_t frame);

private:
    std::unordered_map<std::uint64_t, Record> records_;
};

}  // namespace Fast::Tavro
