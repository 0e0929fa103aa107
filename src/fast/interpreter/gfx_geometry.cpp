/*
 * Turns listed matrices, lights and vertices into loaded vertices, with all state kept in the
 * shared RSP record. Matrix commands update the modelview stack or the projection and then refresh
 * MP, which GfxSpVertex uses as it stands. Changes to lights or modelview only raise
 * lights_changed, and the next lit vertex load rebuilds the model-space directions. A vertex is
 * computed from the state in force at its load, so state commands must precede the vertices they
 * affect. Viewports are converted to target pixels here too.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <spdlog/spdlog.h>

#include "fast/interpreter/gfx_commands.h"
#include "fast/interpreter/gfx_functions.h"
#include "fast/interpreter/interpreter.h"

// Matrices, vertices, lighting, texture generation, fog and clip rejection.

namespace Fast {

namespace {

constexpr std::uint32_t kGeometryLighting = 0x20000;
constexpr std::uint32_t kGeometryTextureGen = 0x40000;
constexpr std::uint32_t kGeometryTextureGenLinear = 0x80000;
constexpr std::uint32_t kGeometryFog = 0x10000;
constexpr std::uint32_t kGeometryPointLighting = 0x400000;

// Points are row vectors, so a acts first and b second. The product is built apart, which lets
// callers assign it over an operand.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 out{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[row][k] * b[k][column];
            out[row][column] = sum;
        }
    }
    return out;
}

// A replacement is used at the precision a listed matrix has.
float Quantise(float value) {
    // Cuts toward zero to whole 65536ths, so 0.1 becomes 6553 / 65536. The limit is the signed
    // 32-bit range: 40000 comes out as about 32768.
    const double fixed = std::trunc(static_cast<double>(value) * 65536.0);
    const double limited = std::clamp(fixed, -2147483648.0, 2147483647.0);
    return static_cast<float>(limited / 65536.0);
}

// Multiplying along rows applies the transpose of what points get, which for a pure rotation is
// the inverse. That carries a direction back into model space, so normals need no transform. A
// zero vector stays zero.
std::array<float, 3> ModelDirection(const Matrix4& top, const std::int8_t direction[3]) {
    std::array<float, 3> model{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) model[row] += top[row][column] * static_cast<float>(direction[column]);
    }
    const float length = std::sqrt(model[0] * model[0] + model[1] * model[1] + model[2] * model[2]);
    if (length > 0.0f) {
        for (float& component : model) component /= length;
    }
    return model;
}

}  // namespace

void Interpreter::RecomputeMp() {
    const std::size_t depth = std::clamp<std::size_t>(mRsp->modelview_depth, 1, RSP::kModelviewStackSize);
    mRsp->MP = Multiply(mRsp->modelview_stack[depth - 1], mRsp->P);
}

void Interpreter::GfxSpMatrix(std::uint8_t parameters, const std::uint8_t* matrix, const void* listed) {
    const GfxUcodeAttributes& attributes = CurrentUcodeAttributes();
    Matrix4 m{};
    // The key is the address as listed, not the one the bytes are read from. Without a table the
    // iterator belongs to no map, so the table must be tested before comparing.
    const auto replacement =
        mMtxReplacements != nullptr
            ? mMtxReplacements->find(static_cast<MtxS*>(const_cast<void*>(listed)))
            : std::unordered_map<MtxS*, MtxF>::const_iterator{};
    if (mMtxReplacements != nullptr && replacement != mMtxReplacements->end()) {
        for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = Quantise(replacement->second.mf[i / 4][i % 4]);
    } else {
        MtxS fixed;
        std::memcpy(&fixed, matrix, sizeof(fixed));
        for (int i = 0; i < 16; ++i) {
            // The two halves are stored apart: integer -2 with fraction 0x4000 gives -2 + 0.25 =
            // -1.75.
            m[i / 4][i % 4] = static_cast<float>(fixed.integer[i]) + static_cast<float>(fixed.fraction[i]) / 65536.0f;
        }
    }
    if ((parameters & attributes.mtx_projection) != 0) {
        // The new matrix goes in front, so it acts on points first. Light directions depend on the
        // modelview alone and stay valid here.
        mRsp->P = (parameters & attributes.mtx_load) != 0 ? m : Multiply(m, mRsp->P);
    } else {
        std::uint8_t& depth = mRsp->modelview_depth;
        if (depth == 0) depth = 1;
        // Past the eleventh level the top is overwritten instead.
        if ((parameters & attributes.mtx_push) != 0 && depth < RSP::kModelviewStackSize) {
            // Copied before the load or multiply, so that a pop brings back the unmodified parent.
            mRsp->modelview_stack[depth] = mRsp->modelview_stack[depth - 1];
            ++depth;
        }
        Matrix4& top = mRsp->modelview_stack[depth - 1];
        top = (parameters & attributes.mtx_load) != 0 ? m : Multiply(m, top);
        mRsp->lights_changed = true;
    }
    RecomputeMp();
}

void Interpreter::GfxSpPopMatrix(std::uint32_t count) {
    // One matrix always stays.
    while (count-- > 0 && mRsp->modelview_depth > 1) {
        --mRsp->modelview_depth;
        mRsp->lights_changed = true;
    }
    RecomputeMp();
}

void Interpreter::UpdateLightDirections() {
    const std::size_t depth = std::clamp<std::size_t>(mRsp->modelview_depth, 1, RSP::kModelviewStackSize);
    const Matrix4& top = mRsp->modelview_stack[depth - 1];
    for (std::size_t i = 0; i < RSP::kMaxLights; ++i) mRsp->light_model_directions[i] = ModelDirection(top, mRsp->lights[i].dir);
    UpdateLookatModelDirections(*mRsp);
    mRsp->lights_changed = false;
}

bool Interpreter::GfxSpVertex(std::size_t count, std::int64_t first, const F3DVtx* vertices) {
    // Comparing count with the room after first avoids a sum that could overflow, and checking
    // first beforehand keeps the subtraction from wrapping. A refused load writes no vertex.
    if (first < 0 || static_cast<std::uint64_t>(first) > RSP::kLoadedVertices ||
        count > RSP::kLoadedVertices - static_cast<std::size_t>(first)) {
        SPDLOG_ERROR("G_VTX: {} vertices from index {} do not fit the {} loaded vertices; refused", count, first,
                     RSP::kLoadedVertices);
        return false;
    }
    RSP& rsp = *mRsp;
    const bool lighting = (rsp.geometry_mode & kGeometryLighting) != 0;
    if (lighting && rsp.lights_changed) UpdateLightDirections();
    // light_count includes the ambient light, stored after the others: 3 means lights 0 and 1 plus
    // ambient in slot 2. The cap keeps the ambient slot inside the array.
    const std::size_t directional = rsp.light_count == 0 ? 0 : std::min<std::size_t>(rsp.light_count - 1, RSP::kMaxLights - 1);
    const Matrix4& mp = rsp.MP;

    for (std::size_t i = 0; i < count; ++i) {
        F3DVtx in;
        std::memcpy(&in, vertices + i, sizeof(in));
        LoadedVertex& out = rsp.loaded_vertices[static_cast<std::size_t>(first) + i];
        const float position[3] = {static_cast<float>(in.ob[0]), static_cast<float>(in.ob[1]),
                                   static_cast<float>(in.ob[2])};
        float clip[4];
        for (int column = 0; column < 4; ++column) {
            clip[column] = position[0] * mp[0][column] + position[1] * mp[1][column] + position[2] * mp[2][column] +
                           mp[3][column];
        }
        out.x = AdjXForAspectRatio(clip[0]);
        out.y = clip[1];
        out.z = clip[2];
        out.w = clip[3];
        // The scale is in 65536ths: 0x8000 takes 640 to 320. The integer shift drops any remainder
        // before the conversion.
        out.u = static_cast<float>((std::int32_t{in.tc[0]} * rsp.texture_scale_s) >> 16);
        out.v = static_cast<float>((std::int32_t{in.tc[1]} * rsp.texture_scale_t) >> 16);

        if (lighting) {
            // With lighting on, the colour bytes hold a signed normal: 0x81 is -127 and becomes
            // -1.0. The fourth byte is still alpha.
            const float normal[3] = {static_cast<float>(static_cast<std::int8_t>(in.cn[0])) / 127.0f,
                                     static_cast<float>(static_cast<std::int8_t>(in.cn[1])) / 127.0f,
                                     static_cast<float>(static_cast<std::int8_t>(in.cn[2])) / 127.0f};
            const F3DLight& ambient = rsp.lights[directional];
            float color[3] = {static_cast<float>(ambient.col[0]), static_cast<float>(ambient.col[1]),
                              static_cast<float>(ambient.col[2])};
            for (std::size_t l = 0; l < directional; ++l) {
                const F3DLight& light = rsp.lights[l];
                float intensity = 0.0f;
                if ((rsp.geometry_mode & kGeometryPointLighting) != 0 && light.point != 0) {
                    // The direction byte triple holds the light's model-space position, in units of 8.
                    float toLight[3];
                    float distance2 = 0.0f;
                    for (int k = 0; k < 3; ++k) {
                        toLight[k] = static_cast<float>(light.dir[k]) * 8.0f - position[k];
                        distance2 += toLight[k] * toLight[k];
                    }
                    const float distance = std::sqrt(distance2);
                    // A vertex exactly at the light gets nothing from it, which avoids dividing by
                    // zero. Otherwise light fades with distance: facing it squarely from 256 units
                    // gives 1 / (1 + 1) = 0.5.
                    if (distance > 0.0f) {
                        const float dot = (normal[0] * toLight[0] + normal[1] * toLight[1] + normal[2] * toLight[2]) / distance;
                        intensity = std::max(dot, 0.0f) / (1.0f + distance / 256.0f);
                    }
                } else {
                    const auto& d = rsp.light_model_directions[l];
                    intensity = std::max(normal[0] * d[0] + normal[1] * d[1] + normal[2] * d[2], 0.0f);
                }
                for (int k = 0; k < 3; ++k) color[k] += static_cast<float>(light.col[k]) * intensity;
            }
            // Sums are limited only here: ambient 80 plus a full light of 200 makes 280 and is
            // held at 255, as a larger float has no defined conversion to a byte.
            out.color.r = static_cast<std::uint8_t>(std::min(color[0], 255.0f));
            out.color.g = static_cast<std::uint8_t>(std::min(color[1], 255.0f));
            out.color.b = static_cast<std::uint8_t>(std::min(color[2], 255.0f));

            if ((rsp.geometry_mode & kGeometryTextureGen) != 0) {
                const auto& lx = rsp.lookat_model_directions[1];
                const auto& ly = rsp.lookat_model_directions[0];
                float dotx = normal[0] * lx[0] + normal[1] * lx[1] + normal[2] * lx[2];
                float doty = normal[0] * ly[0] + normal[1] * ly[1] + normal[2] * ly[2];
                // Normals are not brought to unit length, so a product can leave the range acos
                // accepts, which would yield NaN.
                dotx = std::clamp(dotx, -1.0f, 1.0f);
                doty = std::clamp(doty, -1.0f, 1.0f);
                if ((rsp.geometry_mode & kGeometryTextureGenLinear) != 0) {
                    // Makes the result follow the angle instead of its cosine: 1, 0 and -1 stay
                    // put, while 0.5 becomes 1 - 2/3, about 0.33.
                    dotx = 1.0f - std::acos(dotx) / std::numbers::pi_v<float> * 2.0f;
                    doty = 1.0f - std::acos(doty) / std::numbers::pi_v<float> * 2.0f;
                }
                // Into the same 10.5 texel space as listed coordinates scaled by the texture scale.
                out.u = (dotx * 0.5f + 0.5f) * static_cast<float>(rsp.texture_scale_s) / 64.0f;
                // Maps -1..1 to 0..1 before scaling: a product of 0 with scale 0x8000 gives 0.5 *
                // 32768 / 64 = 256. This replaces the vertex's listed coordinates.
                out.v = (doty * 0.5f + 0.5f) * static_cast<float>(rsp.texture_scale_t) / 64.0f;
            }
        } else {
            out.color.r = in.cn[0];
            out.color.g = in.cn[1];
            out.color.b = in.cn[2];
        }

        if ((rsp.geometry_mode & kGeometryFog) != 0) {
            float w = out.w;
            float inverse = 0.0f;
            if (std::fabs(w) < 0.001f) {
                inverse = 999.99994f;
            } else {
                inverse = 1.0f / w;
                if (inverse < 0.0f) inverse = 32767.0f;
            }
            // Fog replaces the vertex's own alpha: multiplier 1000, offset -800 and z/w 0.9 give
            // 100. NaN is tested apart because clamp would let it through.
            const float fog = static_cast<float>(rsp.fog_offset) + inverse * out.z * static_cast<float>(rsp.fog_mul);
            out.color.a = static_cast<std::uint8_t>(std::isnan(fog) ? 0.0f : std::clamp(fog, 0.0f, 255.0f));
        } else {
            out.color.a = in.cn[3];
        }

        // The bits combine: beyond the right and upper planes gives 2 | 8 = 10. A vertex exactly
        // on a plane gets no bit for it. A negative w can set opposite bits together: x 0 with w
        // -1 sets both 1 and 2. The x tested is already corrected for aspect ratio.
        out.clip_rej = 0;
        if (out.x < -out.w) out.clip_rej |= 1;
        if (out.x > out.w) out.clip_rej |= 2;
        if (out.y < -out.w) out.clip_rej |= 4;
        if (out.y > out.w) out.clip_rej |= 8;
        if (out.z > out.w) out.clip_rej |= 0x20;
    }
    return true;
}

bool Interpreter::GfxSpModifyVertex(std::uint16_t index, std::uint32_t where, std::uint32_t value) {
    if (index >= RSP::kLoadedVertices) {
        SPDLOG_ERROR("G_MODIFYVTX: vertex {} is outside the {} loaded vertices; refused", index, RSP::kLoadedVertices);
        return false;
    }
    // Only the texture coordinates (where 0x14) are replaced.
    if (where != 0x14) return true;
    LoadedVertex& vertex = mRsp->loaded_vertices[index];
    // Both halves are signed: 0x0040FFE0 gives u 64 and v -32. Unlike in GfxSpVertex, no texture
    // scale is applied.
    vertex.u = static_cast<float>(static_cast<std::int16_t>(value >> 16));
    vertex.v = static_cast<float>(static_cast<std::int16_t>(value & 0xFFFF));
    return true;
}

void Interpreter::GfxSpGeometryMode(std::uint32_t clear, std::uint32_t set) {
    // Clearing comes first, so a bit in both masks ends up set.
    mRsp->geometry_mode = (mRsp->geometry_mode & ~clear) | set;
}

void Interpreter::GfxSpExtraGeometryMode(std::uint32_t clear, std::uint32_t set) {
    mRsp->extra_geometry_mode = (mRsp->extra_geometry_mode & ~clear) | set;
}

void Interpreter::AdjustVIewportOrScissor(XYWidthHeight* area) {
    std::uint32_t width = mCurDimensions.width;
    std::uint32_t height = mCurDimensions.height;
    float nativeWidth = static_cast<float>(mNativeDimensions.width);
    float nativeHeight = static_cast<float>(mNativeDimensions.height);
    if (ActiveFramebufferIsTableEntry()) {
        width = mActiveFrameBuffer->second.applied_width;
        height = mActiveFrameBuffer->second.applied_height;
        nativeWidth = static_cast<float>(mActiveFrameBuffer->second.width);
        nativeHeight = static_cast<float>(mActiveFrameBuffer->second.height);
    }
    // Without a native size there is no scale, and the area stays as it came.
    if (nativeWidth <= 0.0f || nativeHeight <= 0.0f) return;
    const float sx = static_cast<float>(width) / nativeWidth;
    const float sy = static_cast<float>(height) / nativeHeight;
    // x scales about the middle of the target, so aspect correction keeps the centre in place. y
    // is flipped to count from the bottom: with 240 native lines drawn at 720, an area at y 20 of
    // height 50 moves to (240 - 20 - 50) * 3 = 510. That needs the unscaled height, so it must
    // come before the size updates.
    const float x = (static_cast<float>(area->x) - nativeWidth / 2.0f) * sx * AdjXForAspectRatio(1.0f) +
                    static_cast<float>(width) / 2.0f;
    const float y = (nativeHeight - static_cast<float>(area->y) - static_cast<float>(area->height)) * sy;
    area->x = static_cast<std::int16_t>(std::clamp(std::lround(x), -32768L, 32767L));
    area->y = static_cast<std::int16_t>(std::clamp(std::lround(y), -32768L, 32767L));
    area->width = static_cast<std::uint32_t>(std::max(0L, std::lround(static_cast<float>(area->width) * sx *
                                                                       AdjXForAspectRatio(1.0f))));
    area->height = static_cast<std::uint32_t>(std::max(0L, std::lround(static_cast<float>(area->height) * sy)));
}

void Interpreter::CalcAndSetViewport(const std::int16_t scale[4], const std::int16_t translate[4]) {
    // The record holds half extents and a centre in quarter units: scale 640 gives width 320, and
    // translate 640 puts the centre at 160, so x is 0.
    const float width = 2.0f * static_cast<float>(scale[0]) / 4.0f;
    const float height = 2.0f * static_cast<float>(scale[1]) / 4.0f;
    const float x = static_cast<float>(translate[0]) / 4.0f - width / 2.0f;
    const float y = static_cast<float>(translate[1]) / 4.0f - height / 2.0f;
    XYWidthHeight viewport{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                           static_cast<std::uint32_t>(std::max(0.0f, std::fabs(width))),
                           static_cast<std::uint32_t>(std::max(0.0f, std::fabs(height)))};
    AdjustVIewportOrScissor(&viewport);
    mRdp->viewport = viewport;
    mRdp->viewport_or_scissor_changed = true;
}

// Reads 16 bytes unchecked, so callers must test data.available first. The first four words are
// the scale, the last four the translation.
void Interpreter::SetViewportFromRecord(const GfxRef& data) {
    std::int16_t words[8];
    std::memcpy(words, data.data, sizeof(words));
    CalcAndSetViewport(words, words + 4);
}

// Indices step by two: 0x82 and 0x84 fill lookat slots 0 and 1, and 0x86 to 0x94 fill lights 0 to
// 7. A record that is too short is dropped and the old state stays.
void Interpreter::GfxSpMovememF3d(std::uint8_t index, std::uint8_t, const GfxRef& data) {
    if (index == 0x80) {
        if (data.available >= 16) SetViewportFromRecord(data);
    } else if (index == 0x82 || index == 0x84) {
        if (data.available < sizeof(F3DLight)) return;
        F3DLight light;
        std::memcpy(&light, data.data, sizeof(light));
        auto& direction = mRsp->lookat_directions[(index - 0x82) / 2];
        std::copy(light.dir, light.dir + 3, direction.begin());
        mRsp->lights_changed = true;
    } else if (index >= 0x86 && index <= 0x94 && (index & 1) == 0) {
        if (data.available < sizeof(F3DLight)) return;
        std::memcpy(&mRsp->lights[(index - 0x86) / 2], data.data, sizeof(F3DLight));
        mRsp->lights_changed = true;
    }
}

void Interpreter::GfxSpMovememF3dex2(std::uint8_t index, std::uint16_t offset, const GfxRef& data) {
    if (index == 8) {
        if (data.available >= 16) SetViewportFromRecord(data);
    } else if (index == 10) {
        if (data.available < sizeof(F3DLight)) return;
        if (offset == 0 || offset == 24) {
            F3DLight light;
            std::memcpy(&light, data.data, sizeof(light));
            auto& direction = mRsp->lookat_directions[offset / 24];
            std::copy(light.dir, light.dir + 3, direction.begin());
        } else {
            // Entries are 24 bytes apart and the first two are lookats, so offset 48 is light 0
            // and 72 is light 1. Other offsets below 48 come out negative and are refused.
            const int light = offset / 24 - 2;
            if (light < 0 || light >= static_cast<int>(RSP::kMaxLights)) {
                SPDLOG_ERROR("G_MOVEMEM: light {} is outside the {} lights; refused", light, RSP::kMaxLights);
                return;
            }
            std::memcpy(&mRsp->lights[static_cast<std::size_t>(light)], data.data, sizeof(F3DLight));
        }
        mRsp->lights_changed = true;
    }
}

void Interpreter::GfxSpMoveword(std::uint8_t index, std::uint16_t offset, std::uint64_t data, bool f3dex2) {
    switch (index) {
        case 2: {
            // The F3DEX2 word leaves out the ambient light, hence the added one: 48 gives 3, the
            // total GfxSpVertex works from.
            const std::uint64_t count = f3dex2 ? data / 24 + 1 : data >> 5;
            if (count > RSP::kMaxLights) {
                SPDLOG_ERROR("G_MOVEWORD: {} lights do not fit the {} lights; refused", count, RSP::kMaxLights);
                return;
            }
            mRsp->light_count = static_cast<std::uint8_t>(count);
            mRsp->lights_changed = true;
            break;
        }
        case 6:
        case 7: {
            // Index 6 counts four bytes per segment, so 24 is segment 6. Index 7 puts the segment
            // in the low four bits and an interpolation index above them: 0x26 is segment 6,
            // applied only while mInterpolationIndex is 2.
            const std::uint32_t segment = index == 6 ? offset / 4u : (offset & 15u);
            if (index == 7 && (offset >> 4) != mInterpolationIndex) return;
            if (segment >= kSegmentCount) return;
            if (data == 0) {
                mSegmentTable[segment] = {};
                return;
            }
            // A base that starts no known buffer leaves the segment's previous entry in place.
            const std::optional<GfxBuffer> buffer = KnownBufferAt(data);
            if (!buffer) {
                SPDLOG_ERROR("G_MOVEWORD: segment {} base 0x{:X} starts no known buffer; refused", segment, data);
                return;
            }
            mSegmentTable[segment] = *buffer;
            break;
        }
        case 8:
            // Both halves are signed: 0x03E8FCE0 gives multiplier 1000 and offset -800.
            mRsp->fog_mul = static_cast<std::int16_t>((data >> 16) & 0xFFFF);
            mRsp->fog_offset = static_cast<std::int16_t>(data & 0xFFFF);
            break;
        default:
            break;
    }
}

// The flag passed on changes only how the light count is decoded.
void Interpreter::GfxSpMovewordF3d(std::uint8_t index, std::uint16_t offset, std::uint64_t data) {
    GfxSpMoveword(index, offset, data, false);
}

void Interpreter::GfxSpMovewordF3dex2(std::uint8_t index, std::uint16_t offset, std::uint64_t data) {
    GfxSpMoveword(index, offset, data, true);
}

void Interpreter::GfxSpTexture(std::uint16_t sc, std::uint16_t tc, std::uint8_t, std::uint8_t tile, std::uint8_t) {
    // The scales act on vertices loaded afterwards; coordinates already loaded are not rescaled.
    mRsp->texture_scale_s = sc;
    mRsp->texture_scale_t = tc;
    if (mRdp->first_tile != tile) mRdp->textures_changed = {true, true};
    mRdp->first_tile = tile & 7;
}

}  // namespace Fast
