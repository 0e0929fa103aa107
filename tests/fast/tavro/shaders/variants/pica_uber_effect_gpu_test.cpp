// The uber effect program against the dedicated instrumentation variant on the GPU: for decisions the
// support test accepts, the uber program driven by the packed block writes what the variant writes,
// attachment by attachment. Attachments the variant does not write are undefined in both and skipped.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_variant.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"
#include "fast/tavro/shaders/variants/pica_uber_effect_block.h"
#include "fast/tavro/shaders/variants/pica_uber_effect_program.h"
#include "fragment_shader_fixtures.h"
#include "generated_fragment_support.h"
#include "tavro_test/gpu_shader_runner.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

using Feature = PicaShaderInstrumentationFeature;
using tavro_test::GpuBufferBinding;

// Every input of a generated fragment program, affine over the target so derivatives are constant.
constexpr std::string_view kVertex = R"(#version 450
layout(location=0) out vec4 pica_primary_color;
layout(location=1) out vec2 pica_texcoord0;
layout(location=2) out vec2 pica_texcoord1;
layout(location=3) out vec2 pica_texcoord2;
layout(location=4) out float pica_texcoord0_w;
layout(location=5) out vec4 pica_normquat;
layout(location=6) out vec3 pica_view;
void main() {
    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    pica_primary_color = vec4(corner * 0.4 + 0.1, 0.6, 0.7);
    pica_texcoord0 = corner * 0.5;
    pica_texcoord1 = corner.yx * 0.5;
    pica_texcoord2 = corner * 0.25 + 0.25;
    pica_texcoord0_w = 1.0;
    pica_normquat = vec4(0.1 + corner.x * 0.1, 0.2 - corner.y * 0.05, 0.3, 0.9);
    pica_view = vec3(corner.x - 0.5, 0.25 - corner.y, 2.0 + corner.x * 0.5);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.5, 1.0);
}
)";

// Each attachment has 4 by 4 texels with four channels, so 64 values are compared per location.
constexpr std::uint32_t kSize = 4;
// Locations 0 to 7: the colour output at 0 and the guides at 1 to 7.
constexpr std::uint32_t kTargets = 8;

// Textures 0 to 2 through the combiners, modulated in stages 1 and 2, with fog (the uber program's fog
// guide reads the program's fog factor).
void FoggedThreeTextures(fragment_shader_test::Fixture& f) {
    // The OR sets the fog bits and keeps whatever the fixture already holds in this register.
    f.Reg(0x0E0) |= 5u;
    for (std::size_t unit = 0; unit < 3; ++unit) f.EnableUnit(unit);
    f.PassThrough(3);
    // Multiplying by 0x10001 copies the low 16 bits into the high half, so both halves of the
    // register get the same selection: 0x4F becomes 0x004F004F. The next stage does the same with
    // 0x5F.
    f.Reg(0x0C8) = (15 | 4 << 4) * 0x10001u;
    f.Reg(0x0CA) = 1 | 1 << 16;
    f.Reg(0x0D0) = (15 | 5 << 4) * 0x10001u;
    f.Reg(0x0D2) = 1 | 1 << 16;
}

// Makes a 2 by 2 texture of four bytes per texel. The cast wraps modulo 256, so seed 173 starts
// 173, 210, 247, 28. The step 37 is odd, so the 16 bytes of a texture are all different and a
// wrong texel or channel changes the result.
GpuBufferBinding Texture(std::uint8_t seed) {
    GpuBufferBinding binding;
    binding.kind = GpuBufferBinding::Kind::CombinedImageSampler;
    binding.width = 2;
    binding.height = 2;
    for (std::uint8_t i = 0; i < 16; ++i) binding.bytes.push_back(static_cast<std::uint8_t>(seed + 37 * i));
    return binding;
}

// Set 0 bindings 0 to 15: the textures at 1 to 3, the fragment uniforms at 4, the block at 15, and
// small storage buffers where the programs read nothing.
std::vector<GpuBufferBinding> Bindings(const PicaUberEffectBlock& block) {
    std::vector<GpuBufferBinding> bindings(16);
    // Gives all 16 bindings some zeroed storage first; the ones that the programs read are
    // replaced below.
    for (GpuBufferBinding& binding : bindings) binding.bytes.assign(16, 0);
    bindings[1] = Texture(11);
    bindings[2] = Texture(90);
    bindings[3] = Texture(173);
    bindings[4].kind = GpuBufferBinding::Kind::Uniform;
    bindings[4].bytes.resize(16384);
    // Fills the uniforms with a repeating run of seven nonzero values from 0.125 to 0.5. Seven
    // shares no factor with four, so neighbouring floats and the same channel of neighbouring
    // vec4s differ, and a read from the wrong place is likely to show.
    for (std::size_t at = 0; at < bindings[4].bytes.size(); at += 4) {
        const float value = 0.125f + 0.0625f * static_cast<float>((at / 4) % 7);
        std::memcpy(bindings[4].bytes.data() + at, &value, sizeof value);
    }
    bindings[15].kind = GpuBufferBinding::Kind::Uniform;
    bindings[15].bytes.resize(sizeof block);
    std::memcpy(bindings[15].bytes.data(), &block, sizeof block);
    return bindings;
}

// Attachments at location 0 and the locations in `declared`; the geometry guide is unsigned.
std::vector<tavro_test::GpuColorTarget> Targets(std::uint32_t declared) {
    // The result is indexed by location, so absent locations keep a slot with an undefined format
    // instead of being left out.
    std::vector<tavro_test::GpuColorTarget> targets(kTargets);
    for (std::uint32_t location = 0; location < kTargets; ++location) {
        // Location 0 is attached even when its bit is clear. For 0xFE that makes all eight
        // locations present.
        const bool present = location == 0 || ((declared >> location) & 1u) != 0;
        // The numeric type of an attachment has to match the shader output, so the unsigned output
        // at location 6 needs an integer format.
        targets[location].format = !present        ? VK_FORMAT_UNDEFINED
                                   : location == 6 ? VK_FORMAT_R32G32B32A32_UINT
                                                   : VK_FORMAT_R32G32B32A32_SFLOAT;
    }
    return targets;
}

// Both programs are run with these same 32 bytes, so they cannot be a source of difference.
std::vector<std::uint8_t> PushConstants() {
    const float push[8] = {0.125f, -0.25f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<std::uint8_t> bytes(sizeof push);
    std::memcpy(bytes.data(), push, sizeof push);
    return bytes;
}

// Each attachment's texels as floats, bit for bit.
std::vector<std::vector<float>> Floats(const std::vector<std::vector<std::uint8_t>>& attachments) {
    // Keeps the order, so the outer index is still the location. For location 6 the floats are
    // only a carrier for unsigned bits and have no meaning as numbers.
    std::vector<std::vector<float>> floats;
    for (const auto& bytes : attachments) floats.push_back(tavro_test::TexelFloats(bytes));
    return floats;
}

// adjust edits a request that already holds the common settings, so a row states only its
// differences.
struct GpuCase {
    const char* name;
    std::uint32_t features;
    std::function<void(PicaFragmentInstrumentationRequest&)> adjust;
    std::uint32_t interface_flags;  // what the variant must have applied, so the case compares that branch
};

void Opaque(PicaFragmentInstrumentationRequest&) {}

// Clears the depth_write that the test turns on, so it has to run after the common settings.
void AlphaBlended(PicaFragmentInstrumentationRequest& r) {
    r.blend.enabled = 1;
    r.blend.source_color_factor = 6;
    r.blend.destination_color_factor = 7;
    r.depth_write = 0;
}

// The request stores the address of this object, so it must outlive the build of the variant;
// namespace scope ensures that.
const ReflectionMaterialParameters kExplicitMaterial{0.625f, 0.375f};

// The expected flags are sums of single effects: 0x40008018 is 0x40000000 with 0x8000 for ambient
// and 0x18 for fog. Each row contains 0x40000000, the blended ones too, and the support check
// accepts that bit only for a source with gl_FragDepth. The uber request sets neither surface
// input nor seams, so a new row must not depend on them.
const GpuCase kCases[] = {
    {"normal_guide", ToBits(Feature::NormalGuide), Opaque, 0x40000020},
    {"fog_and_white_ambient", Feature::FogGuide | Feature::AmbientGuide, Opaque, 0x40008018},
    {"outline_geometry_and_face_normal", Feature::GeometryGuide | Feature::FaceNormalGuide | Feature::NormalGuide,
     Opaque, 0xC00000A0},
    {"isolated_albedo_and_ambient", Feature::DiffuseAlbedoGuide | Feature::AmbientGuide,
     [](PicaFragmentInstrumentationRequest& r) { r.isolated = 1; }, 0x40008200},
    // Without fragment lighting the program has no specular to reflect: the baseline material is written.
    {"baseline_material", ToBits(Feature::ReflectionMaterial), Opaque, 0x40000000},
    {"explicit_material", ToBits(Feature::ReflectionMaterial),
     [](PicaFragmentInstrumentationRequest& r) { r.reflection_material = &kExplicitMaterial; }, 0x43000000},
    {"reactive_mask_blended", Feature::ReactiveMask | Feature::NormalGuide, AlphaBlended, 0x48000020},
    {"rigid_motion", Feature::RigidMotionGuide | Feature::NormalGuide, Opaque, 0x50000020},
    {"scene_domain_blended_overlays", Feature::SceneDomainGuides | Feature::NormalGuide | Feature::AmbientGuide,
     [](PicaFragmentInstrumentationRequest& r) {
         AlphaBlended(r);
         r.scene_domain = {1, 1, 1};
     },
     0x40F68020},
    {"transparent_depth_reset", Feature::SceneDomainGuides | Feature::NormalGuide,
     [](PicaFragmentInstrumentationRequest& r) { r.scene_domain = {0, 1, 0}; }, 0x40010020},
    {"texture_relief_unit_1", Feature::NormalGuide | Feature::TextureRelief,
     [](PicaFragmentInstrumentationRequest& r) {
         r.relief_texture = 1;
         r.relief_strength = 1.5f;
     },
     0x40000060},
};

// Distance in units in the last place between two floats of the same sign; large for differing signs.
std::uint32_t Ulps(float a, float b) {
    // Read as integers, neighbouring floats of one sign differ by one: 1.0f is 0x3F800000 and the
    // next float is 0x3F800001. Two NaNs with equal bits get distance 0, although == would call
    // them different.
    const auto ia = std::bit_cast<std::int32_t>(a);
    const auto ib = std::bit_cast<std::int32_t>(b);
    // Only +0.0 and -0.0 are equal across signs and give 0. Other pairs get the largest distance,
    // even tiny values on either side of zero.
    if ((ia < 0) != (ib < 0)) return a == b ? 0u : 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(ia) - ib));
}

class PicaUberEffectGpu : public testing::TestWithParam<GpuCase> {};

// Generates one source, builds both programs from it, draws each with equal inputs and compares
// the attachments. The uber program gets the decisions only through the packed block, so an error
// in packing, support check or program shows up as a differing texel.
TEST_P(PicaUberEffectGpu, WritesWhatTheDedicatedVariantWrites) {
    const GpuCase& c = GetParam();
    Renderer3ds::PicaShaderHookLayout layout;
    const std::string source = fragment_shader_test::GenerateFragment(FoggedThreeTextures, &layout);

    PicaFragmentInstrumentationRequest request;
    request.source = source;
    request.base_key = 7;
    request.features = c.features;
    request.depth_test = 1;
    request.depth_write = 1;
    request.color_write_mask = 7;
    request.color_target = 1;
    // Only the address is stored, so layout has to stay alive and unchanged until the variant is
    // built.
    request.hooks = &layout;
    c.adjust(request);
    const PicaFragmentInstrumentationVariant variant = BuildPicaFragmentInstrumentationVariant(request);
    ASSERT_FALSE(variant.source.empty());
    const PicaEffectDecisions& decisions = variant.decisions;
    // Without this check a variant that writes no guide would pass after comparing location 0
    // alone.
    ASSERT_NE(decisions.written_locations, 0) << "the case writes no guide";
    // Guards against a case that silently ends up in another branch and then compares something
    // other than its name says.
    ASSERT_EQ(decisions.interface_flags, c.interface_flags) << std::hex << decisions.interface_flags;

    PicaUberEffectProgramRequest uber_request;
    uber_request.source = source;
    uber_request.hooks = layout;
    // The comparison has meaning only for decisions that the uber program claims to reproduce.
    ASSERT_TRUE(PicaUberEffectSupports(decisions, uber_request)) << std::hex << decisions.interface_flags;
    const std::string uber = BuildPicaUberEffectProgram(uber_request);
    ASSERT_FALSE(uber.empty());
    std::array<float, 32> toon{};
    const PicaUberEffectBlock block = PackPicaUberEffectBlock(decisions, toon);

    // The context switches on independent blending, which locations left unattached need.
    tavro_test::VulkanTestContext context;
    // Declared after the context it uses, so it is destroyed first.
    tavro_test::GpuShaderRunner runner(context);
    // Each run has its own bindings with equal contents, so nothing done to one set can affect the
    // other run.
    std::vector<GpuBufferBinding> dedicated_bindings = Bindings(block);
    std::vector<GpuBufferBinding> uber_bindings = Bindings(block);
    // Each program gets attachments exactly where it declares outputs.
    const auto dedicated = Floats(runner.RunFragmentTargets(variant.source, dedicated_bindings, kSize, kSize,
                                                            Targets(decisions.written_locations), kVertex,
                                                            PushConstants()));
    // The uber program declares all guides, hence the mask 0xFE for locations 1 to 7, while the
    // variant gets only the locations it writes.
    const auto effects = Floats(
        runner.RunFragmentTargets(uber, uber_bindings, kSize, kSize, Targets(0xFEu), kVertex, PushConstants()));
    ASSERT_EQ(dedicated.size(), kTargets);
    ASSERT_EQ(effects.size(), kTargets);

    int one_ulp = 0;
    for (std::uint32_t location = 0; location < kTargets; ++location) {
        // Skips guides that the variant leaves out. Colour at location 0 is compared in every
        // case.
        if (location != 0 && ((decisions.written_locations >> location) & 1u) == 0) continue;
        // The loop below indexes both vectors with one counter, so unequal sizes have to stop the
        // test here.
        ASSERT_EQ(dedicated[location].size(), effects[location].size());
        for (std::size_t i = 0; i < dedicated[location].size(); ++i) {
            const float a = dedicated[location][i];
            const float b = effects[location][i];
            // These values are unsigned integers, where no rounding is tolerated. Comparing bits
            // also avoids NaN patterns that would never compare equal and zeros of different sign
            // that would.
            if (location == 6) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b))
                    << "geometry guide, texel " << i / 4 << " channel " << i % 4;
                continue;
            }
            const std::uint32_t ulps = Ulps(a, b);
            // A difference of one ulp is reported and counted but passes; two or more fail the
            // check below. In the message, index 37 is texel 9, channel 1.
            if (ulps == 1) {
                ++one_ulp;
                std::printf("%s: location %u texel %zu channel %zu differs by one ulp (%.9g, %.9g)\n", c.name, location,
                            i / 4, i % 4, a, b);
            }
            EXPECT_LE(ulps, 1u) << "location " << location << " texel " << i / 4 << " channel " << i % 4 << ": " << a
                                << " vs " << b;
        }
    }
    // Puts the count into the test report, so rounding differences stay visible in a passing run.
    RecordProperty("one_ulp_differences", one_ulp);
    // Comes last so that it covers the messages of both draws.
    context.ExpectNoValidationMessages();
}

// The case names are used unchanged as test names, so they may hold only letters, digits and
// underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(Decisions, PicaUberEffectGpu, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Fast::Tavro
