#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <optional>
#include <utility>
#include <vector>

#include "fast/tavro/effects/display/pica_scanout_policy.h"
#include "fast/tavro/effects/display/pica_scanout_program_switches.h"
#include "fast/tavro/effects/display/pica_scanout_shaders.h"
#include "shaders/reference_script.h"
#include "tavro_test/offscreen_draw_pipeline.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

// A square surface, so the upright and the guest orientation share one target size and each pixel
// shows exactly one texel.
constexpr std::uint32_t kScanoutSize = 8;

std::vector<std::uint8_t> Rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return {r, g, b, a}; }

// A guest surface whose texels are all different.
std::vector<std::uint8_t> Surface() {
    std::vector<std::uint8_t> texels;
    for (std::uint32_t y = 0; y < kScanoutSize; ++y) {
        for (std::uint32_t x = 0; x < kScanoutSize; ++x) {
            for (std::uint8_t value : Rgba(static_cast<std::uint8_t>(16 + x * 30), static_cast<std::uint8_t>(8 + y * 30),
                                           static_cast<std::uint8_t>((x * 7 + y * 11) * 5), 255)) {
                texels.push_back(value);
            }
        }
    }
    return texels;
}

constexpr std::uint8_t kVisibility = 102;  // 0.4
constexpr std::uint8_t kCoverage = 191;    // 0.75
const std::vector<std::uint8_t> kNormal = Rgba(64, 128, 255, 255);

// The eleven images of the scanout: the surface and 1 x 1 guides (scene depth 0.5).
std::vector<tavro_test::OffscreenDrawImage> Images() {
    std::vector<tavro_test::OffscreenDrawImage> images(11);
    images[0] = {VK_FORMAT_R8G8B8A8_UNORM, kScanoutSize, kScanoutSize, Surface()};
    for (std::size_t i = 1; i < 10; ++i) {
        images[i] = {VK_FORMAT_R8G8B8A8_UNORM, 1, 1, Rgba(0, 0, 0, 0)};
    }
    images[1].texels = Rgba(kVisibility, 0, 0, 255);
    images[2].texels = Rgba(128, 0, 0, 255);
    images[3].texels = kNormal;
    images[7].texels = Rgba(0, 0, 0, kCoverage);
    images[10] = {VK_FORMAT_R32G32B32A32_UINT, 1, 1, std::vector<std::uint8_t>(16, 0)};
    return images;
}

struct Case {
    const char* name;
    std::uint32_t transfer_flags;
    std::uint8_t color_encoding;
    bool ambient_occlusion;
};

// Building a scanout pipeline is the slow part on the software device (its shader is large), so each
// pipeline draws several cases.
class PicaScanoutGpu : public ::testing::Test {
protected:
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    std::unique_ptr<tavro_test::OffscreenDrawPipeline> Pipeline(bool separate_samplers, std::optional<int> diagnostic,
                                                                PicaScanoutOrientation orientation) {
        return Pipeline(BuildPicaScanoutFragmentShader(separate_samplers, diagnostic, orientation), separate_samplers,
                        Images());
    }

    std::unique_ptr<tavro_test::OffscreenDrawPipeline> Pipeline(std::string fragment, bool separate_samplers,
                                                                std::vector<tavro_test::OffscreenDrawImage> images) {
        vertex_ = BuildPicaScanoutVertexShader();
        fragment_ = std::move(fragment);
        tavro_test::OffscreenDrawDesc desc;
        desc.vertex_glsl = vertex_;
        desc.fragment_glsl = fragment_;
        desc.images = std::move(images);
        desc.separate_samplers = separate_samplers;
        desc.push_constant_bytes = sizeof(ScanoutState);
        desc.width = kScanoutSize;
        desc.height = kScanoutSize;
        return std::make_unique<tavro_test::OffscreenDrawPipeline>(context_, desc);
    }

    static std::vector<std::uint8_t> Draw(tavro_test::OffscreenDrawPipeline& pipeline, const Case& c) {
        PicaScanoutPolicyInput input;
        input.transfer_flags = c.transfer_flags;
        input.width = kScanoutSize;
        input.height = kScanoutSize;
        input.color_encoding = c.color_encoding;
        input.ambient_occlusion = c.ambient_occlusion;
        EXPECT_TRUE(ValidatePicaScanoutPolicyInput(input));
        const ScanoutState state = BuildPicaScanoutPushConstants(input);
        pipeline.Draw(&state);
        return pipeline.ReadTarget();
    }

    static nlohmann::json Expected(const Case& c, bool display) {
        const bool flip = (c.transfer_flags & 1u) == ((c.transfer_flags >> 5) & 1u);
        return effects_test::RunReferenceScript(
            "scanout_reference.py",
            {{"source_width", kScanoutSize},
             {"source_height", kScanoutSize},
             {"texels", Surface()},
             {"target_width", kScanoutSize},
             {"target_height", kScanoutSize},
             {"display", display},
             {"flip", flip},
             {"ambient_occlusion", c.ambient_occlusion
                                       ? nlohmann::json::array({kVisibility / 255.0, kCoverage / 255.0})
                                       : nlohmann::json(nullptr)},
             {"encode_srgb", c.color_encoding == 1}})["texels"];
    }

    tavro_test::VulkanTestContext context_;
    std::string vertex_;
    std::string fragment_;
};

void ExpectWithinOneStep(const std::vector<std::uint8_t>& got, const nlohmann::json& expected) {
    ASSERT_EQ(expected.size(), got.size());
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (std::abs(int(got[i]) - expected[i].get<int>()) > 1 && mismatches++ < 8) {
            ADD_FAILURE() << "pixel " << i / 4 << " channel " << i % 4 << ": " << int(got[i]) << " instead of "
                          << expected[i].get<int>();
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST_F(PicaScanoutGpu, OrientationEncodingAndDiagnosticViewMatchTheReferenceModel) {
    {
        const auto display = Pipeline(false, 0, PicaScanoutOrientation::Display);
        const Case cases[] = {
            // Flags 0x00 and 0x21: bits 0 and 5 agree, so the upright image is flipped.
            {"display with flip", 0x00, 2, false},
            {"display with flip, other bits", 0x21, 2, false},
            {"linear input encoded to sRGB", 0x01, 1, false},
            {"ambient occlusion on linear input", 0x20, 1, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ExpectWithinOneStep(Draw(*display, c), Expected(c, true));
        }
    }
    // The render-interface binding model in the guest's own orientation (no turn, no flip), with a
    // diagnostic view that shows only while a guide is in use.
    const auto guest = Pipeline(true, 2, PicaScanoutOrientation::GuestSurface);
    for (const Case& c : {Case{"guest surface ignores the flip", 0x00, 2, false},
                          Case{"guest surface, linear input", 0x01, 1, false}}) {
        SCOPED_TRACE(c.name);
        ExpectWithinOneStep(Draw(*guest, c), Expected(c, false));
    }
    const std::vector<std::uint8_t> view = Draw(*guest, Case{"normal guide view", 0x00, 2, true});
    for (std::size_t pixel = 0; pixel < view.size() / 4; ++pixel) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(view[4 * pixel + channel], kNormal[channel], 1) << pixel;
        }
        EXPECT_EQ(view[4 * pixel + 3], 255);
    }
}

// A program specialised for a set of switches draws what the general program draws for push blocks
// with those switches, byte for byte. The reflection and the guides are chosen so that every effect
// changes the picture.
TEST_F(PicaScanoutGpu, SpecialisedProgramsDrawWhatTheGeneralProgramDraws) {
    std::vector<tavro_test::OffscreenDrawImage> images = Images();
    images[6].texels = Rgba(200, 60, 20, 160);  // filtered reflection
    images[3] = {VK_FORMAT_R8G8B8A8_UNORM, 2, 2, {64, 128, 255, 255, 255, 128, 64, 255, 128, 255, 64, 255, 0, 0, 255, 255}};
    images[2] = {VK_FORMAT_R8G8B8A8_UNORM, 2, 2, {20, 0, 0, 255, 240, 0, 0, 255, 90, 0, 0, 255, 180, 0, 0, 255}};
    images[9].texels = Rgba(30, 90, 150, 100);  // fog guide: the outline tint
    const std::string general = BuildPicaScanoutFragmentShader(false, 0, PicaScanoutOrientation::Display);
    const auto reference = Pipeline(general, false, images);

    const PicaScanoutProgramSwitches cases[] = {
        {}, {true, false, false, false}, {false, true, false, false}, {false, false, true, false},
        {false, false, false, true}, {true, true, true, true}, {false, false, false, false, true},
        {true, true, true, true, true},
    };
    std::vector<std::uint8_t> withoutEffects;
    for (const PicaScanoutProgramSwitches& switches : cases) {
        SCOPED_TRACE(::testing::Message() << "switches " << switches.Index());
        PicaScanoutPolicyInput input;
        input.width = kScanoutSize;
        input.height = kScanoutSize;
        // A linear picture for a UNORM target is encoded in the program.
        input.color_encoding = switches.encode_srgb ? 1 : 2;
        input.ambient_occlusion = switches.ambient_occlusion;
        input.reflections = switches.reflections;
        input.outline = switches.outline;
        input.aa_mode = switches.fxaa ? 1u : 0u;
        input.effects.Reflections.Strength = 0.8f;
        input.toon.OutlineWidth = 400.0f;
        input.toon.OutlineOpacity = 1.0f;
        const ScanoutState state = BuildPicaScanoutPushConstants(input);
        ASSERT_EQ(PicaScanoutProgramSwitchesOf(state), switches);

        reference->Draw(&state);
        const std::vector<std::uint8_t> expected = reference->ReadTarget();
        if (switches.Index() == 0) {
            withoutEffects = expected;
        } else {
            EXPECT_NE(expected, withoutEffects) << "the effect left the picture as it was";
        }
        const auto specialised = Pipeline(SpecializePicaScanoutFragmentShader(general, switches), false, images);
        specialised->Draw(&state);
        EXPECT_EQ(specialised->ReadTarget(), expected);
    }
}

std::vector<std::uint8_t> Words(const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// The outline reading each tap's surface from the packed guide draws what it draws from the four guides,
// byte for byte, over guides whose every texel differs: extension geometry (normal alpha 64), transparent
// cover in front of and behind surfaces, and texels without a geometry normal.
TEST_F(PicaScanoutGpu, TheOutlineDrawsTheSameFromThePackedSurfaceGuide) {
    std::vector<tavro_test::OffscreenDrawImage> images = Images();
    std::vector<std::uint8_t> normals, scene, cover;
    std::vector<std::uint32_t> geometry;
    for (std::uint32_t y = 0; y < kScanoutSize; ++y) {
        for (std::uint32_t x = 0; x < kScanoutSize; ++x) {
            const std::uint32_t i = y * kScanoutSize + x;
            const std::uint8_t alpha = i % 5 == 0 ? 64 : i % 7 == 0 ? 90 : 255;
            for (std::uint8_t v : Rgba(static_cast<std::uint8_t>(120 + x * 3), static_cast<std::uint8_t>(136 - y * 2),
                                       static_cast<std::uint8_t>(250 - (i % 3) * 4), alpha)) {
                normals.push_back(v);
            }
            // Extension geometry lies well behind the surfaces; their depth comes from the scene.
            for (std::uint8_t v : Rgba(static_cast<std::uint8_t>(alpha == 64 ? 200 : 127 + (i * 7) % 3), 0, 0, 255)) {
                scene.push_back(v);
            }
            for (std::uint8_t v : Rgba(0, 0, 0, static_cast<std::uint8_t>(i % 4 == 1 ? 200 : i % 6 == 0 ? 30 : 0))) {
                cover.push_back(v);
            }
            // Differences within the outline's soft ranges, so a changed input changes the picture.
            const float depth = 0.5f + 0.0002f * static_cast<float>((i * 13) % 11);
            std::uint32_t depthBits = 0;
            std::memcpy(&depthBits, &depth, sizeof(depthBits));
            const std::uint32_t normal = i % 9 == 4 ? 0u : ((32768u + y * 900u) << 16) | (32768u + x * 700u);
            geometry.insert(geometry.end(), {normal, 0u, 0u, depthBits});
        }
    }
    images[2] = {VK_FORMAT_R8G8B8A8_UNORM, kScanoutSize, kScanoutSize, scene};
    images[3] = {VK_FORMAT_R8G8B8A8_UNORM, kScanoutSize, kScanoutSize, normals};
    images[8] = {VK_FORMAT_R8G8B8A8_UNORM, kScanoutSize, kScanoutSize, cover};
    images[9].texels = Rgba(30, 90, 150, 100);
    images[10] = {VK_FORMAT_R32G32B32A32_UINT, kScanoutSize, kScanoutSize, Words(geometry)};

    PicaScanoutPolicyInput input;
    input.width = kScanoutSize;
    input.height = kScanoutSize;
    input.color_encoding = 2;
    input.outline = true;
    input.toon.OutlineWidth = 200.0f;
    input.toon.OutlineOpacity = 1.0f;
    const ScanoutState state = BuildPicaScanoutPushConstants(input);
    const PicaScanoutProgramSwitches switches = PicaScanoutProgramSwitchesOf(state);

    const auto guides = Pipeline(
        SpecializePicaScanoutFragmentShader(
            BuildPicaScanoutFragmentShader(true, 0, PicaScanoutOrientation::Display, PicaOutlineSurfaceSource::Guides),
            switches),
        true, images);
    guides->Draw(&state);
    const std::vector<std::uint8_t> expected = guides->ReadTarget();
    const auto plain = Pipeline(SpecializePicaScanoutFragmentShader(
                                    BuildPicaScanoutFragmentShader(true, 0, PicaScanoutOrientation::Display), {}),
                                true, images);
    plain->Draw(&state);
    EXPECT_NE(plain->ReadTarget(), expected) << "the outline drew no edge";

    const std::string packText = BuildPicaOutlineSurfacePackShader();
    vertex_ = BuildPicaScanoutVertexShader();
    tavro_test::OffscreenDrawDesc pack;
    pack.vertex_glsl = vertex_;
    pack.fragment_glsl = packText;
    pack.images = images;
    pack.separate_samplers = true;
    pack.push_constant_bytes = sizeof(ScanoutState);
    pack.target_format = VK_FORMAT_R32G32B32A32_UINT;
    pack.width = kScanoutSize;
    pack.height = kScanoutSize;
    tavro_test::OffscreenDrawPipeline packer(context_, pack);
    packer.Draw(&state);

    // This pipeline's layout puts the sampler after the images: the packed guide and the sampler trade
    // bindings.
    std::string packed = SpecializePicaScanoutFragmentShader(
        BuildPicaScanoutFragmentShader(true, 0, PicaScanoutOrientation::Display, PicaOutlineSurfaceSource::PackedGuide),
        switches);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"binding = 11) uniform sampler", "binding = 99) uniform sampler"},
                                   {"binding = 12) uniform utexture2D", "binding = 11) uniform utexture2D"},
                                   {"binding = 99) uniform sampler", "binding = 12) uniform sampler"}}) {
        const std::size_t at = packed.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        packed.replace(at, from.size(), to);
    }
    images.push_back({VK_FORMAT_R32G32B32A32_UINT, kScanoutSize, kScanoutSize, packer.ReadTarget(16)});
    const auto fromPacked = Pipeline(packed, true, images);
    fromPacked->Draw(&state);
    EXPECT_EQ(fromPacked->ReadTarget(), expected);
}

// Moves the separate sampler of a scanout-set program behind `images` images and each guide binding
// listed down to the binding after the last image before it, as the test pipeline's layout wants.
std::string WithTestBindings(std::string text, std::size_t images, std::vector<std::pair<int, int>> guides) {
    const auto swap = [&](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    swap("binding = 11) uniform sampler", "binding = " + std::to_string(images) + ") uniform sampler");
    for (const auto& [from, to] : guides) {
        swap("binding = " + std::to_string(from) + ") uniform utexture2D",
             "binding = " + std::to_string(to) + ") uniform utexture2D");
    }
    return text;
}

// Guides of a small scene at one extent, as the scanout has them: background without normals, a flat
// and a gently sloping face, a face drawn without a normal ("no normal", as a draw in clip space writes
// it) that continues the flat one's depth, a curved part, extension geometry behind grass, transparent
// cover in front of and behind surfaces, and a band of texels without a geometry normal. The edge mask
// must leave out the insides of the faces and the background and keep every pixel whose outline differs.
constexpr std::uint32_t kGuideW = 18, kGuideH = 10;
// Columns of the face without a normal.
constexpr std::uint32_t kNoNormalFirst = 9, kNoNormalEnd = 15;

std::vector<tavro_test::OffscreenDrawImage> SceneGuides() {
    std::vector<tavro_test::OffscreenDrawImage> images = Images();
    std::vector<std::uint8_t> surface, normals, cover;
    std::vector<std::uint32_t> geometry;
    std::vector<float> scene;
    for (std::uint32_t y = 0; y < kGuideH; ++y) {
        for (std::uint32_t x = 0; x < kGuideW; ++x) {
            const bool background = x < 3;
            const bool noNormal = x >= kNoNormalFirst && x < kNoNormalEnd;
            const bool curved = x >= kNoNormalEnd;
            const bool extension = x >= kNoNormalEnd + 1 && y >= 7;
            std::uint8_t alpha = background ? 0 : extension ? 64 : 255;
            std::array<std::uint8_t, 3> normal{128, 128, 255};
            if (curved) {
                const std::uint32_t column = x - kNoNormalEnd + 9;
                normal = {static_cast<std::uint8_t>(128 + 9 * column), static_cast<std::uint8_t>(120 + 5 * y), 240};
            }
            if (noNormal) normal = {128, 128, 128};
            if (background) normal = {0, 0, 0};
            for (std::uint8_t v : Rgba(normal[0], normal[1], normal[2], alpha)) normals.push_back(v);
            for (std::uint8_t v : Rgba(static_cast<std::uint8_t>(20 * x), static_cast<std::uint8_t>(25 * y), 90, 255)) {
                surface.push_back(v);
            }
            const float depth = background ? (y < 5 ? 1.0f : 0.9f)
                                : y < 5    ? 0.5f
                                           : 0.5f + 0.0001f * static_cast<float>(x);
            scene.push_back(extension ? 0.8f : depth);
            const std::uint8_t occlusion = x >= 4 && x <= 6 && y <= 2 ? 200 : x >= 1 && x <= 5 && y >= 8 ? 100 : 0;
            for (std::uint8_t v : Rgba(0, 0, 0, occlusion)) cover.push_back(v);
            std::uint32_t depthBits = 0;
            std::memcpy(&depthBits, &depth, sizeof(depthBits));
            const bool bare = background || noNormal || (x == 7 && y >= 3 && y <= 5);
            const std::uint32_t code = bare     ? 0u
                                       : curved ? ((30000u + y * 900u) << 16) | (33000u + (x - kNoNormalEnd + 9) * 700u)
                                                : 0x80008000u;
            geometry.insert(geometry.end(), {code, 0u, 0u, depthBits});
        }
    }
    std::vector<std::uint8_t> sceneBytes(scene.size() * sizeof(float));
    std::memcpy(sceneBytes.data(), scene.data(), sceneBytes.size());
    images[0] = {VK_FORMAT_R8G8B8A8_UNORM, kGuideW, kGuideH, surface};
    images[2] = {VK_FORMAT_R32_SFLOAT, kGuideW, kGuideH, sceneBytes};
    images[3] = {VK_FORMAT_R8G8B8A8_UNORM, kGuideW, kGuideH, normals};
    images[8] = {VK_FORMAT_R8G8B8A8_UNORM, kGuideW, kGuideH, cover};
    images[9].texels = Rgba(30, 90, 150, 100);
    images[10] = {VK_FORMAT_R32G32B32A32_UINT, kGuideW, kGuideH, Words(geometry)};
    return images;
}

struct MaskCase {
    const char* name;
    float width;  // at a 1080-line output
    float softness;
    float depth_sensitivity;
    float normal_sensitivity;
};

// The scanout drawn in two parts, as the pass draws a masked outline: outside the mask the plain picture
// with the rest discarded, inside it (here: everywhere) the whole program. Every pixel the first part
// draws is the whole program's, byte for byte: the mask is conservative, over guides with and without
// normals, extension geometry, transparent cover, the extent's borders, several outline widths (both
// mask radii) and softnesses, at the guides' extent and at another extent in the display's orientation.
TEST_F(PicaScanoutGpu, OutsideTheEdgeMaskTheOutlineDrawsThePlainPicture) {
    std::vector<tavro_test::OffscreenDrawImage> images = SceneGuides();
    vertex_ = BuildPicaScanoutVertexShader();
    const auto guidePass = [&](const std::string& text, std::vector<tavro_test::OffscreenDrawImage> inputs) {
        tavro_test::OffscreenDrawDesc desc;
        desc.vertex_glsl = vertex_;
        desc.fragment_glsl = text;
        desc.images = std::move(inputs);
        desc.separate_samplers = true;
        desc.push_constant_bytes = sizeof(ScanoutState);
        desc.target_format = VK_FORMAT_R32G32B32A32_UINT;
        desc.width = kGuideW;
        desc.height = kGuideH;
        return std::make_unique<tavro_test::OffscreenDrawPipeline>(context_, desc);
    };
    const std::string packText = BuildPicaOutlineSurfacePackShader();
    const auto packer = guidePass(packText, images);
    {
        const ScanoutState any = BuildPicaScanoutPushConstants({});
        packer->Draw(&any);
    }
    images.push_back({VK_FORMAT_R32G32B32A32_UINT, kGuideW, kGuideH, packer->ReadTarget(16)});
    std::array<std::vector<std::uint8_t>, kPicaOutlineMaskMaxRadius> windows;
    for (int radius = 1; radius <= kPicaOutlineMaskMaxRadius; ++radius) {
        const std::string text = WithTestBindings(BuildPicaOutlineWindowShader(radius), 12, {{12, 11}});
        const auto window = guidePass(text, images);
        const ScanoutState any = BuildPicaScanoutPushConstants({});
        window->Draw(&any);
        windows[radius - 1] = window->ReadTarget(16);
    }

    const MaskCase cases[] = {
        {"default look", 1.25f * 108.0f * 0.7f, 1.0f, 1.0f, 1.0f},
        {"wide outline", 1.6f * 108.0f, 1.0f, 1.0f, 1.0f},
        {"sharp and sensitive", 0.9f * 108.0f, 0.2f, 8.0f, 8.0f},
        {"depth only", 0.5f * 108.0f, 0.6f, 4.0f, 0.0f},
        {"normals only", 1.9f * 108.0f, 0.0f, 0.0f, 6.0f},
        {"no sensitivity", 1.0f * 108.0f, 1.0f, 0.0f, 0.0f},
    };
    struct Orientation {
        PicaScanoutOrientation orientation;
        std::uint32_t width, height;
    };
    for (const Orientation& o : {Orientation{PicaScanoutOrientation::GuestSurface, kGuideW, kGuideH},
                                 Orientation{PicaScanoutOrientation::Display, 23, 31}}) {
        const auto target = [&](std::string text, std::vector<tavro_test::OffscreenDrawImage> inputs) {
            tavro_test::OffscreenDrawDesc desc;
            fragment_ = std::move(text);
            desc.vertex_glsl = vertex_;
            desc.fragment_glsl = fragment_;
            desc.images = std::move(inputs);
            desc.separate_samplers = true;
            desc.push_constant_bytes = sizeof(ScanoutState);
            desc.width = o.width;
            desc.height = o.height;
            return std::make_unique<tavro_test::OffscreenDrawPipeline>(context_, desc);
        };
        PicaScanoutProgramSwitches switches;
        switches.outline = true;
        PicaScanoutProgramSwitches plainSwitches;
        std::vector<tavro_test::OffscreenDrawImage> withWindow = images;
        withWindow.push_back({});
        const auto whole = target(
            WithTestBindings(SpecializePicaScanoutFragmentShader(
                                 BuildPicaScanoutFragmentShader(true, 0, o.orientation, PicaOutlineSurfaceSource::PackedGuide),
                                 switches),
                             13, {{12, 11}}),
            withWindow);
        for (int radius = 1; radius <= kPicaOutlineMaskMaxRadius; ++radius) {
            withWindow.back() = {VK_FORMAT_R32G32B32A32_UINT, kGuideW, kGuideH, windows[radius - 1]};
            const auto outside = target(
                WithTestBindings(
                    SpecializePicaScanoutFragmentShader(BuildPicaScanoutOutsideOutlineShader(0, o.orientation, radius),
                                                        plainSwitches),
                    13, {{12, 11}, {13, 12}}),
                withWindow);
            for (const MaskCase& c : cases) {
                PicaScanoutPolicyInput input;
                input.transfer_flags = 0x01;
                input.width = kGuideW;
                input.height = kGuideH;
                input.color_encoding = 2;
                input.outline = true;
                input.toon.OutlineWidth = c.width;
                input.toon.OutlineSoftness = c.softness;
                input.toon.OutlineDepthSensitivity = c.depth_sensitivity;
                input.toon.OutlineNormalSensitivity = c.normal_sensitivity;
                input.toon.OutlineOpacity = 1.0f;
                const ScanoutState state = BuildPicaScanoutPushConstants(input);
                if (PicaOutlineMaskRadius(state.outline_width) != radius) continue;
                SCOPED_TRACE(::testing::Message() << c.name << ", radius " << radius << ", target " << o.width << "x"
                                                  << o.height);
                whole->Draw(&state);
                const std::vector<std::uint8_t> expected = whole->ReadTarget();
                outside->Draw(&state);
                const std::vector<std::uint8_t> got = outside->ReadTarget();
                ASSERT_EQ(got.size(), expected.size());
                std::size_t drawn = 0;
                for (std::size_t pixel = 0; pixel < got.size() / 4; ++pixel) {
                    if (got[4 * pixel + 3] == 0) continue;  // discarded: left to the whole program
                    ++drawn;
                    for (std::size_t channel = 0; channel < 4; ++channel) {
                        EXPECT_EQ(got[4 * pixel + channel], expected[4 * pixel + channel]) << "pixel " << pixel;
                    }
                }
                const std::size_t pixels = got.size() / 4;
                if (c.depth_sensitivity > 0.0f || c.normal_sensitivity > 0.0f) {
                    EXPECT_GT(drawn, pixels / 5) << "the mask left out too little";
                    EXPECT_LT(drawn, pixels) << "the mask kept no pixel";
                    // "No normal" bends nowhere: away from depth steps the face without a normal, and
                    // the flat face beside it at the same depth, are outside the mask at either radius.
                    if (o.orientation == PicaScanoutOrientation::GuestSurface) {
                        for (std::uint32_t y : {0u, 1u, 2u, kGuideH - 3, kGuideH - 2, kGuideH - 1}) {
                            for (std::uint32_t x = kNoNormalFirst - 2; x + 2 < kNoNormalEnd; ++x) {
                                EXPECT_NE(got[4 * (y * kGuideW + x) + 3], 0)
                                    << "the mask keeps texel " << x << "," << y << " (columns from " << kNoNormalFirst
                                    << " hold no normal)";
                            }
                        }
                    }
                } else {
                    EXPECT_EQ(drawn, pixels);
                }
            }
        }
    }
}

}  // namespace
}  // namespace Fast::Tavro
