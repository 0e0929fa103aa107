/*
 * Runs the camera motion and temporal resolve shaders on small images and compares each pixel with
 * the same calculation done on the CPU. The motion test feeds depth, material and rigid motion
 * images plus a uniform block, with a few pixels set up as special cases. The resolve tests share
 * a fixture that binds current colour, zero motion and history, and passes its settings as push
 * constants. Results are read back as floats; values that a half float holds exactly are compared
 * exactly, others with a tolerance.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "fast/tavro/effects/depth/depth_convention.h"
#include "fast/tavro/effects/temporal/camera_motion_shader.h"
#include "fast/tavro/effects/temporal/temporal_aa_shader.h"
#include "fast/tavro/effects/temporal/temporal_math.h"
#include "shaders/camera_fixture.h"
#include "shaders/image_compute_harness.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

using effects_test::ImageComputeBinding;
using Kind = ImageComputeBinding::Kind;

// Copies the memory of the value as it is, padding included, so T must be trivially copyable and
// laid out like the block it fills.
template <typename T>
std::vector<std::uint8_t> Bytes(const T& value) {
    std::vector<std::uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

class TemporalGpu : public ::testing::Test {
protected:
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    tavro_test::VulkanTestContext context_;
    // Initialised from context_, so it must be declared after it.
    effects_test::ImageComputeHarness harness_{context_};
};

// Sent to the shader as raw bytes. Each member is a whole number of 16-byte vectors, so the
// uniform block needs no padding between members: two matrices of 64 bytes and five vectors of 16
// make 208.
struct MotionState {
    std::array<float, 16> inverse_current_world_to_clip;
    std::array<float, 16> previous_world_to_clip;
    std::array<float, 4> eye;
    std::array<float, 4> forward;
    std::array<float, 4> depth_state;
    std::array<float, 4> jitter_state;
    std::array<std::uint32_t, 4> extent;
};
static_assert(sizeof(MotionState) == 208);

TEST_F(TemporalGpu, CameraMotionMatchesTheCpuFormOnAnUprightSurfaceWithoutJitter) {
    constexpr std::uint32_t kSize = 16;
    constexpr float kNear = 1.0f;
    constexpr float kFar = 1000.0f;
    const auto cameras = effects_test::SeededCameraPair(3);
    const effects_test::Camera& previous = cameras[0];
    const effects_test::Camera& current = cameras[1];

    std::vector<float> raw(kSize * kSize);
    std::vector<float> material(kSize * kSize * 4, 0.0f);
    std::vector<float> rigid(kSize * kSize * 4, 0.0f);
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const std::uint32_t i = y * kSize + x;
            // Spreads raw depth over 0.9 to 0.99 in a fixed pattern; pixel (1, 1) gets 0.9 + 0.09
            // * 10 / 15 = 0.96. No ordinary pixel reaches 1.0, which stands for the sky.
            raw[i] = 0.9f + 0.09f * static_cast<float>((x * 7 + y * 3) % 16) / 15.0f;
            // The alpha of the material image is the reactive value expected back from ordinary
            // pixels.
            material[4 * i + 3] = 0.25f;
            // Blue is a mark that selects how the pixel is treated. The special pixels below lie
            // on the diagonal at different places, so they do not overlap.
            rigid[4 * i + 2] = 1.0f;  // camera motion stands
        }
    }
    raw[0] = 1.0f;  // sky: the far-plane point follows the camera's turn
    rigid[4 * (5 * kSize + 5) + 0] = 0.03f;  // rigid motion of its own
    rigid[4 * (5 * kSize + 5) + 1] = -0.02f;
    rigid[4 * (5 * kSize + 5) + 2] = 2.0f;
    // An unknown mark must give the same answer as broken motion below: no motion, full
    // disocclusion and full reactivity.
    rigid[4 * (6 * kSize + 6) + 2] = 4.0f;  // a mark of no known kind
    rigid[4 * (4 * kSize + 4) + 2] = 0.0f;  // unmarked: the camera's motion
    rigid[4 * (7 * kSize + 7) + 0] = NAN;   // broken rigid motion
    rigid[4 * (7 * kSize + 7) + 2] = 3.0f;

    MotionState state{};
    // Without an inverse neither the shader nor the CPU form has anything to compare, so the test
    // stops here.
    ASSERT_TRUE(InvertTemporalMatrix(current.world_to_clip, state.inverse_current_world_to_clip));
    state.previous_world_to_clip = previous.world_to_clip;
    const effects_test::Vector3 forward = current.Forward();
    // The eye is a point and has w = 1; the forward vector is a direction and has w = 0.
    state.eye = {current.eye[0], current.eye[1], current.eye[2], 1.0f};
    state.forward = {forward[0], forward[1], forward[2], 0.0f};
    state.depth_state = {kNear, kFar, static_cast<float>(DepthConvention::Standard), 1.0f};
    state.extent = {kSize, kSize, 0, 0};

    const auto& depth = harness_.Image(kSize, kSize, VK_FORMAT_R32_SFLOAT, raw.data(), raw.size() * 4);
    const auto& material_guide =
        harness_.Image(kSize, kSize, VK_FORMAT_R32G32B32A32_SFLOAT, material.data(), material.size() * 4);
    const auto& rigid_guide = harness_.Image(kSize, kSize, VK_FORMAT_R32G32B32A32_SFLOAT, rigid.data(), rigid.size() * 4);
    const auto& motion_output = harness_.Image(kSize, kSize, VK_FORMAT_R16G16B16A16_SFLOAT);
    const auto& reactive_output = harness_.Image(kSize, kSize, VK_FORMAT_R16_SFLOAT);
    // The order of this list sets the binding numbers and must follow the shader's declarations.
    const std::vector<ImageComputeBinding> bindings = {
        {Kind::SampledImage, &depth, {}},         {Kind::SampledImage, &material_guide, {}},
        {Kind::StorageImage, &motion_output, {}}, {Kind::UniformBuffer, nullptr, Bytes(state)},
        {Kind::SampledImage, &rigid_guide, {}},   {Kind::StorageImage, &reactive_output, {}},
        {Kind::Sampler, nullptr, {}},
    };
    // The division truncates, so kSize has to stay a multiple of 8 for the groups to cover the
    // whole image.
    harness_.Run(BuildCameraMotionComputeShader(), bindings, {}, kSize / 8, kSize / 8);
    const std::vector<float> motion = harness_.ReadFloats(motion_output, 4);
    const std::vector<float> reactive = harness_.ReadFloats(reactive_output, 1);

    int reprojected = 0;
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            SCOPED_TRACE(::testing::Message() << "pixel " << x << ", " << y);
            const std::uint32_t i = y * kSize + x;
            const float* out = &motion[4 * i];
            // Starts as no motion and no disocclusion; each branch below replaces what differs for
            // its pixel.
            std::array<float, 3> expected{0.0f, 0.0f, 0.0f};  // motion and disocclusion
            float expected_reactive = 0.25f;
            if (i == 5 * kSize + 5) {
                expected = {0.03f, -0.02f, 0.0f};
            } else if (i == 6 * kSize + 6 || i == 7 * kSize + 7) {
                expected = {0.0f, 0.0f, 1.0f};
                expected_reactive = 1.0f;
            } else if (i == 0) {
                // The far-plane point of the pixel, unprojected now and projected a frame ago.
                const auto times = [](const std::array<float, 16>& m, const std::array<float, 4>& v) {
                    std::array<float, 4> r{};
                    for (int row = 0; row < 4; ++row) {
                        // The matrices are stored column by column, so the element in row 1 of
                        // column 3 is m[13].
                        for (int k = 0; k < 4; ++k) r[row] += m[k * 4 + row] * v[k];
                    }
                    return r;
                };
                // Pixel 0 has the same centre in x and y, so one value serves both: 0.5 / 16 =
                // 0.03125, or -0.9375 in NDC. The NDC depth of 1 puts the point on the far plane.
                const float u = 0.5f / kSize;
                const std::array<float, 4> q = times(previous.world_to_clip,
                                                     times(state.inverse_current_world_to_clip,
                                                           {u * 2.0f - 1.0f, u * 2.0f - 1.0f, 1.0f, 1.0f}));
                // The division by w below means something only for a point in front of the
                // previous camera.
                ASSERT_GT(q[3], 1e-7f);
                const std::array<float, 2> before{q[0] / q[3] * 0.5f + 0.5f, q[1] / q[3] * 0.5f + 0.5f};
                // A point that was outside the previous picture has no history, so the pixel is
                // marked disoccluded and its motion is zero.
                const bool inside = before[0] >= 0 && before[0] <= 1 && before[1] >= 0 && before[1] <= 1;
                expected = inside ? std::array<float, 3>{before[0] - u, before[1] - u, 0.0f}
                                  : std::array<float, 3>{0.0f, 0.0f, 1.0f};
            } else {
                const std::array<float, 2> uv{(x + 0.5f) / kSize, (y + 0.5f) / kSize};
                // Takes the same inverse, previous matrix, eye and forward vector as the uniform
                // block, so a difference can only come from the two calculations. The unmarked
                // pixel (4, 4) also comes through here, as a mark of 0 leaves the camera's motion
                // standing.
                const CameraMotionUv cpu =
                    ComputeCameraMotionUv(uv, LinearizeDepth(raw[i], kNear, kFar, DepthConvention::Standard),
                                          state.inverse_current_world_to_clip, previous.world_to_clip, current.eye,
                                          forward, true);
                expected = {cpu.motion[0], cpu.motion[1], cpu.invalid ? 1.0f : 0.0f};
                reprojected += cpu.invalid ? 0 : 1;
            }
            // Motion passes through a half-float image and GPU arithmetic, hence the tolerance.
            // The disocclusion flag and the reactive values 0.25 and 1 are exact in half floats
            // and are compared exactly.
            EXPECT_NEAR(out[0], expected[0], 1e-4);
            EXPECT_NEAR(out[1], expected[1], 1e-4);
            EXPECT_EQ(out[2], expected[2]);
            EXPECT_EQ(out[3], expected_reactive);
            EXPECT_EQ(reactive[i], expected_reactive);
        }
    }
    // 252 of the 256 pixels take the CPU branch; most must be valid, or the test would mainly
    // compare zero motion with zero motion.
    EXPECT_GT(reprojected, 200);
}

// Members of four bytes each leave no padding, so the struct is 40 bytes and is sent as it stands.
// Reordering it would silently change what the shader reads.
struct TemporalPush {
    std::uint32_t extent[2];
    float inverse_extent[2];
    float history_weight;
    float clamp_expansion;
    float sharpness;
    std::uint32_t history_valid;
    float motion_correction[2];
};

class TemporalAaGpu : public TemporalGpu {
protected:
    // Resolve dispatches one group, which has to cover the whole image.
    static constexpr std::uint32_t kSize = 8;

    // Motion is zero throughout, so each pixel finds its history at its own position. Both inputs
    // must hold kSize * kSize RGBA texels.
    std::vector<float> Resolve(const std::vector<float>& current, const std::vector<float>& history,
                               const TemporalPush& push) {
        const std::vector<float> motion(kSize * kSize * 4, 0.0f);
        const auto& current_image =
            harness_.Image(kSize, kSize, VK_FORMAT_R32G32B32A32_SFLOAT, current.data(), current.size() * 4);
        const auto& motion_image =
            harness_.Image(kSize, kSize, VK_FORMAT_R32G32B32A32_SFLOAT, motion.data(), motion.size() * 4);
        const auto& history_image =
            harness_.Image(kSize, kSize, VK_FORMAT_R32G32B32A32_SFLOAT, history.data(), history.size() * 4);
        const auto& output = harness_.Image(kSize, kSize, VK_FORMAT_R16G16B16A16_SFLOAT);
        const std::vector<ImageComputeBinding> bindings = {
            {Kind::SampledImage, &current_image, {}}, {Kind::SampledImage, &motion_image, {}},
            {Kind::SampledImage, &history_image, {}}, {Kind::StorageImage, &output, {}},
            {Kind::Sampler, nullptr, {}},
        };
        harness_.Run(BuildTemporalAaComputeShader(), bindings, Bytes(push), 1, 1);
        return harness_.ReadFloats(output, 4);
    }

    static TemporalPush Push(std::uint32_t history_valid) {
        return {{kSize, kSize}, {1.0f / kSize, 1.0f / kSize}, 0.9f, 1.0f, 0.5f, history_valid, {0.0f, 0.0f}};
    }
};

// Sharpened within the neighbourhood's range: an overshoot would draw a dark and a light fringe.
TEST_F(TemporalAaGpu, FirstFrameIsTheCurrentColourPlusSharpeningWithinTheNeighbourhood) {
    std::vector<float> current(kSize * kSize * 4);
    for (std::uint32_t i = 0; i < kSize * kSize; ++i) {
        // Because 37 % 11 is 4, neighbours jump about: 0, 0.4, 0.8, 0.1 and so on. That gives most
        // neighbourhoods strong contrast, so the sharpening has something to act on.
        const float base = static_cast<float>((i * 37) % 11) / 10.0f;
        current[4 * i] = base;
        current[4 * i + 1] = 0.5f * base + 0.1f;
        current[4 * i + 2] = 1.0f - base;
        current[4 * i + 3] = 0.75f;
    }
    // No current colour comes near 5, so any trace of the history would stand out although the
    // push block says it is not valid.
    const std::vector<float> history(current.size(), 5.0f);
    const TemporalPush push = Push(0);
    const std::vector<float> out = Resolve(current, history, push);

    const auto texel = [&](int x, int y) {
        // Coordinates outside the image repeat the border texel, so at a corner the same texel
        // enters the average several times.
        x = std::clamp(x, 0, static_cast<int>(kSize) - 1);
        y = std::clamp(y, 0, static_cast<int>(kSize) - 1);
        return &current[4 * (y * kSize + x)];
    };
    const auto luma = [](const float* c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; };
    for (int y = 0; y < static_cast<int>(kSize); ++y) {
        for (int x = 0; x < static_cast<int>(kSize); ++x) {
            SCOPED_TRACE(::testing::Message() << "pixel " << x << ", " << y);
            // Starting from the centre needs no sentinel for the luma range, while the per-channel
            // ranges below start from extremes that any colour replaces.
            float min_luma = luma(texel(x, y));
            float max_luma = min_luma;
            std::array<float, 3> average{};
            std::array<float, 3> lo{1e9f, 1e9f, 1e9f};
            std::array<float, 3> hi{-1e9f, -1e9f, -1e9f};
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const float* c = texel(x + dx, y + dy);
                    min_luma = std::min(min_luma, luma(c));
                    max_luma = std::max(max_luma, luma(c));
                    for (int k = 0; k < 3; ++k) {
                        average[k] += c[k] / 9.0f;
                        lo[k] = std::min(lo[k], c[k]);
                        hi[k] = std::max(hi[k], c[k]);
                    }
                }
            }
            // Contrast relative to the brightest texel nearby; the floor of 0.08 avoids dividing
            // by zero in black areas and keeps slight noise in dark ones from counting as strong
            // contrast.
            const float span = (max_luma - min_luma) / std::max(max_luma, 0.08f);
            // A smooth step from 0.025 to 0.125: a span of 0.075 gives t = 0.5 and edge = 0.25 * 2
            // = 0.5, and at or below 0.025 nothing is sharpened.
            const float t = std::clamp((span - 0.025f) / 0.1f, 0.0f, 1.0f);
            const float edge = t * t * (3.0f - 2.0f * t);
            const float* c = texel(x, y);
            const float* o = &out[4 * (y * kSize + x)];
            for (int k = 0; k < 3; ++k) {
                // Pushes the colour away from the local average. With c = 1, an average of 0.5 and
                // full edge it reaches 1 + 0.5 * 0.5 = 1.25, which the next line brings back to
                // the highest neighbour.
                const float sharpened = c[k] + push.sharpness * edge * (c[k] - average[k]);
                const float expected = std::max(std::clamp(sharpened, lo[k], hi[k]), 0.0f);
                // The tolerance is 0.002, growing with values above 1 as half-float precision gets
                // coarser.
                EXPECT_NEAR(o[k], expected, 2e-3f * std::max(1.0f, std::fabs(expected)));
            }
            // Alpha takes no part in the sharpening and 0.75 is exact in a half float, so it must
            // return unchanged.
            EXPECT_EQ(o[3], 0.75f);
        }
    }
}

TEST_F(TemporalAaGpu, FlatRegionReturnsTheCurrentColourWhateverTheHistory) {
    std::vector<float> current(kSize * kSize * 4);
    std::vector<float> history(kSize * kSize * 4);
    for (std::uint32_t i = 0; i < kSize * kSize; ++i) {
        // These colours are exact in half floats, which allows the exact comparison at the end.
        // The history differs in every colour channel, so even a small share of it would be
        // noticed.
        const float c[4] = {0.25f, 0.5f, 0.125f, 1.0f};
        const float h[4] = {0.875f, 0.0625f, 0.75f, 1.0f};
        std::memcpy(&current[4 * i], c, sizeof(c));
        std::memcpy(&history[4 * i], h, sizeof(h));
    }
    // History is valid here and weighted 0.9. Only its restriction to the neighbourhood's colours,
    // which in a flat image are a single colour, can keep it out of the result.
    const std::vector<float> out = Resolve(current, history, Push(1));
    for (std::uint32_t i = 0; i < kSize * kSize; ++i) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(out[4 * i + k], current[4 * i + k]) << i << " " << k;
        }
    }
}

}  // namespace
}  // namespace Fast::Tavro
