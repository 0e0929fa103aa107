/*
 * Projects a draw's model origin to clip space, turns positions from successive frames into a
 * screen-space step, and supplies the GLSL that writes such motion. DecodeCommonRigidOriginClip
 * produces a position in the form that Track accepts, and Track compares it with the record stored
 * under the same draw key. The shader builder is independent of those records and shares its
 * motion block through PicaRigidMotionGuideBlock. Only the tracker keeps state between calls.
 */
#include "fast/tavro/shaders/variants/pica_rigid_motion.h"

#include <cmath>
#include <cstring>
#include <string>

namespace Fast::Tavro {

namespace {

using Vec4 = std::array<float, 4>;

constexpr std::size_t kFloatRegisters = 80;
// Register r starts at byte 80 + 16 * r, so register 22 occupies bytes 432 to 447 and 448 bytes
// are needed.
constexpr std::size_t kUniformBytes = kFloatRegisters + 16 * 23;  // through the model's last row
// A bit index, not a mask: a boolean word of 0x4 makes decoding stop.
constexpr std::uint32_t kRigidMotionDisabledBoolean = 2;
constexpr float kMinimumW = 1.0e-7f;

constexpr std::string_view kGuideDeclarations =
    "layout(location=3) out vec4 pica_rigid_motion_guide;\n"
    "layout(location=7) in vec4 tavro_current_clip;\n"
    "layout(location=8) in vec4 tavro_previous_clip;\n"
    "layout(push_constant) uniform TavroDrawState { vec4 rigid_motion; vec4 jitter; } tavro_draw;\n";

// With rigid_motion.a above 0.5 the draw's own motion is dropped, and a pixel that fails a test
// writes zeros. A current clip of x 0, w 1 and a previous one of x 0.2, w 1, with y at 0 in both,
// give uv 0.5 and 0.6 and a guide of (0.1, 0, 3, 0).
constexpr std::string_view kGuideBlock =
    "    vec4 tavro_motion = vec4(tavro_draw.rigid_motion.xyz, 0.0);\n"
    "    if (tavro_draw.rigid_motion.a > 0.5) {\n"
    "        tavro_motion = vec4(0.0);\n"
    "        bool tavro_clips_finite = !any(isnan(tavro_current_clip)) && !any(isinf(tavro_current_clip)) &&\n"
    "                                  !any(isnan(tavro_previous_clip)) && !any(isinf(tavro_previous_clip));\n"
    "        if (tavro_clips_finite && tavro_current_clip.w > 1.0e-7 && tavro_previous_clip.w > 1.0e-7) {\n"
    "            vec2 tavro_current_uv = tavro_current_clip.xy / tavro_current_clip.w * 0.5 + 0.5;\n"
    "            vec2 tavro_previous_uv = tavro_previous_clip.xy / tavro_previous_clip.w * 0.5 + 0.5;\n"
    "            vec2 tavro_delta = tavro_previous_uv - tavro_current_uv;\n"
    "            if (!any(isnan(tavro_delta)) && !any(isinf(tavro_delta)) &&\n"
    "                all(greaterThanEqual(tavro_previous_uv, vec2(0.0))) &&\n"
    "                all(lessThanEqual(tavro_previous_uv, vec2(1.0)))) {\n"
    "                tavro_motion = vec4(tavro_delta, 3.0, 0.0);\n"
    "            }\n"
    "        }\n"
    "    }\n"
    "    pica_rigid_motion_guide = tavro_motion;\n";

bool Finite(const Vec4& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]);
}

// Does no bounds check; the caller must have compared the size with kUniformBytes. Copying avoids
// any demand on the alignment of the bytes.
Vec4 Register(std::span<const std::uint8_t> uniforms, std::size_t r) {
    Vec4 row;
    std::memcpy(row.data(), uniforms.data() + kFloatRegisters + 16 * r, sizeof(row));
    return row;
}

float Dot(const Vec4& a, const Vec4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

}  // namespace

std::string_view PicaRigidMotionGuideBlock() { return kGuideBlock; }

bool DecodeCommonRigidOriginClip(std::span<const std::uint8_t> uniforms, bool flip_y, std::array<float, 4>& clip) {
    if (uniforms.size() < kUniformBytes) return false;
    std::uint32_t mask = 0;
    std::memcpy(&mask, uniforms.data(), sizeof(mask));
    if ((mask >> kRigidMotionDisabledBoolean) & 1u) return false;

    // Rows of the projection (0 to 3), view (4 to 6) and model (20 to 22) matrices.
    std::array<Vec4, 4> projection;
    std::array<Vec4, 3> view;
    std::array<Vec4, 3> model;
    for (std::size_t k = 0; k < 4; ++k) projection[k] = Register(uniforms, k);
    for (std::size_t k = 0; k < 3; ++k) {
        view[k] = Register(uniforms, 4 + k);
        model[k] = Register(uniforms, 20 + k);
    }
    for (const Vec4& row : projection) {
        if (!Finite(row)) return false;
    }
    for (std::size_t k = 0; k < 3; ++k) {
        if (!Finite(view[k]) || !Finite(model[k])) return false;
    }

    // Multiplying the model matrix by (0, 0, 0, 1) leaves its fourth column. The model and view
    // rows that are not read are taken as (0, 0, 0, 1), hence the constant 1 here and in in_view.
    const Vec4 origin{model[0][3], model[1][3], model[2][3], 1.0f};
    const Vec4 in_view{Dot(view[0], origin), Dot(view[1], origin), Dot(view[2], origin), 1.0f};
    const Vec4 c{Dot(projection[0], in_view), Dot(projection[1], in_view), Dot(projection[2], in_view),
                 Dot(projection[3], in_view)};
    // With flip_y, (1, 2, -3, 4) becomes (1, -2, 3, 4). A negative w passes the test below, but
    // Track later treats such a position as invalid.
    const Vec4 result{c[0], flip_y ? -c[1] : c[1], -c[2], c[3]};
    if (!Finite(result) || !(std::fabs(result[3]) > kMinimumW)) return false;
    clip = result;
    return true;
}

PicaShaderTextVariant BuildPicaRigidMotionShaderVariant(std::string_view source, std::uint64_t key) {
    const std::size_t main = source.find("void main()");
    const std::size_t close = source.rfind('}');
    // The order test also keeps close - main from wrapping around in the substr call below.
    if (main == std::string_view::npos || close == std::string_view::npos || close < main) return {};
    PicaShaderTextVariant variant;
    std::string& text = variant.source;
    text.reserve(source.size() + kGuideDeclarations.size() + kGuideBlock.size());
    text.append(source.substr(0, main));
    // Inputs, outputs and uniform blocks must be declared at global scope, so they go before main,
    // while the statements go before its closing brace. The source must not declare the same names
    // already.
    text += kGuideDeclarations;
    text.append(source.substr(main, close - main));
    text += kGuideBlock;
    text.append(source.substr(close));
    variant.key = key ^ kPicaRigidMotionKeySalt;
    variant.built = 1;
    return variant;
}

PicaRigidMotionTracker::Motion PicaRigidMotionTracker::Track(std::uint64_t draw_key, std::uint64_t frame,
                                                             const std::array<float, 4>& clip,
                                                             const std::array<float, 2>& offset) {
    // Depth is not checked because the uv does not use it. The w must be positive, since a point
    // behind the camera has no meaningful screen position.
    const bool valid = std::isfinite(clip[0]) && std::isfinite(clip[1]) && std::isfinite(clip[3]) && clip[3] > kMinimumW;
    std::array<float, 2> uv{};
    if (valid) {
        uv = {clip[0] / clip[3] * 0.5f + 0.5f + offset[0], clip[1] / clip[3] * 0.5f + 0.5f + offset[1]};
    }
    Motion motion;
    const auto found = records_.find(draw_key);
    // Only the directly preceding frame counts. A gap, a first sighting or a second call in the
    // same frame returns zero motion with on_screen false.
    if (found != records_.end() && found->second.valid && valid && frame == found->second.frame + 1) {
        // Stored uvs include the offset of their own frame, so a still object with offsets 0.001
        // and then 0.003 reports -0.002.
        motion.motion = {found->second.uv[0] - uv[0], found->second.uv[1] - uv[1]};
        // Tests the size of the step, at most one full screen per axis, not the position itself.
        motion.on_screen = std::fabs(motion.motion[0]) <= 1.0f && std::fabs(motion.motion[1]) <= 1.0f;
    }
    // Written after the comparison, which needs the old record. Invalid positions are stored too,
    // with valid false so that their zero uv is not used next frame.
    records_[draw_key] = {frame, uv, valid};
    return motion;
}

void PicaRigidMotionTracker::Reset() { records_.clear(); }

// Records of the given frame itself stay. When called before Track for frame 10, pass 9 or less,
// or the records needed for comparison are gone.
void PicaRigidMotionTracker::PruneBeforeFrame(std::uint64_t frame) {
    std::erase_if(records_, [frame](const auto& entry) { return entry.second.frame < frame; });
}

}  // namespace Fast::Tavro
