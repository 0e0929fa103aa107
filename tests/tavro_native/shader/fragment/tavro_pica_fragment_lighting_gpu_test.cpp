// The fragment-lighting text on the GPU: table lookups against the entry format, and a lit two-light
// surface. The test device has no image path in its runner, so the lookup table moves to a storage
// buffer read with the same (entry, table) addressing; the rest of the text runs unchanged.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lighting_source_test_support.h"
#include "tavro_native/pica/shader_state/pica_fragment_lighting_state.h"
#include "tavro_native/pica/shader_state/pica_lighting_program.h"
#include "tavro_native/pica/shader_state/tavro_pica_fragment_lighting_uniforms.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_lighting_source.h"
#include "tavro_test/gpu_shader_runner.h"

namespace {

using namespace TavroNativeGame;
using namespace lighting_source_test;
using tavro_test::GpuBufferBinding;

// Each table has 256 entries, one word per entry, stored table after table.
constexpr std::uint32_t kTables = 24;

// Replaces the first match only. A missing pattern fails the test and names the text that was
// expected, which is easier to trace than the shader error that would follow.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The text of a packet whose lighting uses tables, with its lookup table read from binding 1.
struct LightingSource {
    // Declarations belong at global scope, after the uniform block they read; the body is placed
    // inside main.
    std::string declarations;
    std::string body;
};

LightingSource LightingText(const TavroPicaDrawPacket& packet, bool parametric) {
    LightingSource lighting;
    std::string error;
    EXPECT_TRUE(GenerateTavroPicaFragmentLightingSource(packet, "", "", lighting.declarations, lighting.body, &error,
                                                        TavroPicaShaderBuildPurpose::OfflineRegisterOnly, parametric))
        << error;
    // Both patterns must match the generated text character for character, so a change in the
    // generator's spelling has to be repeated here. Binding 1 is free because the test shaders use
    // 0 for uniforms and 2 for results.
    lighting.declarations =
        Replaced(lighting.declarations, "layout(set=0,binding=13) uniform usampler2D pica_lighting_lut;\n",
                 "layout(std430, set=0, binding=1) readonly buffer PicaLightingLut { uint pica_lut_words[]; };\n");
    // Keeps the addressing of the image, where x is the entry and y the table: entry 128 of table
    // 16 is word 16 * 256 + 128 = 4224.
    lighting.declarations = Replaced(lighting.declarations, "texelFetch(pica_lighting_lut, ivec2(entry, table), 0).r",
                                     "pica_lut_words[table * 256 + entry]");
    return lighting;
}

LightingSource ParametricLighting() {
    // The bits of register 0x1C4 switch tables off, so 0 leaves them on and the text contains the
    // table declaration and fetch that LightingText replaces.
    return LightingText(*LitPacket(0), true);
}

// The size is in bytes, not elements, so callers multiply by 4 for words and floats.
GpuBufferBinding Bytes(const void* data, std::size_t size, GpuBufferBinding::Kind kind) {
    GpuBufferBinding binding{kind, std::vector<std::uint8_t>(size)};
    std::memcpy(binding.bytes.data(), data, size);
    return binding;
}

class FragmentLightingGpuTest : public ::testing::Test {
protected:
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    // The runner is built from the context, so this order of declaration matters.
    tavro_test::VulkanTestContext context_;
    tavro_test::GpuShaderRunner runner_{context_};
};

// Reference values from make_lighting_lut_reference.py.
TEST_F(FragmentLightingGpuTest, LookupsFollowTheEntryFormat) {
    struct Case {
        bool is_signed;
        int table;
        float position;
        double expected;
    };
    // Unsigned lookups scale the position by 256 and clamp the entry to 0 to 255; signed ones
    // scale by 128 and wrap negative entries by 256. At -0.50390625 that is -64.5: floor -65,
    // entry 191, delta 0.5. In table 6 this gives 3062 / 4095 - 0.5 * 1337 / 2047 = 0.42117.
    // Clamping the entry does not clamp the delta: 1.5 gives 384 - 255 = 129, hence the result
    // near -112.
    const Case cases[] = {
        // Position 1.0: entry 255 with delta 1.0.
        {false, 0, 1.0f, 0.12432918002043558},
        {false, 0, 0.0f, 0.0},
        {false, 5, 0.5f, 0.5013431013431013},
        {false, 5, 0.2001953125f, 0.15688800967257246},
        {false, 16, 1.5f, -112.48900830483633},
        {false, 16, -0.25f, 0.003907203907203907},
        // Position -1.0: entry 128 with delta 0.0.
        {true, 1, -1.0f, 0.5003663003663004},
        {true, 1, 0.0f, 0.0002442002442002442},
        {true, 6, -0.50390625f, 0.42116567143435735},
        {true, 6, 0.99609375f, 0.28053305322479727},
        {true, 23, 1.0f, 0.06753741292090093},
        {true, 23, -0.0078125f, 0.0017094017094017094},
    };
    std::vector<std::uint32_t> lut(kTables * 256);
    for (std::uint32_t table = 0; table < kTables; ++table) {
        for (std::uint32_t e = 0; e < 256; ++e) {
            // Bits 0 to 11 hold the value over 4095, bits 12 to 22 the size of the slope over
            // 2047, and bit 23 its sign, so odd entries fall. Entry 255 of table 0 is 4080 with
            // slope -1785: at delta 1 that is 0.99634 - 0.87201 = 0.12433. Adding the table number
            // makes a lookup in the wrong table visible.
            lut[table * 256 + e] = ((e * 16 + table) & 0xFFFu) | ((e * 7) & 0x7FFu) << 12 | (e & 1u) << 23;
        }
    }
    std::vector<float> queries;
    for (const Case& c : cases) {
        // One vec4 for each query: signed flag, table, position, and a w component that the shader
        // overwrites with the result.
        queries.insert(queries.end(), {c.is_signed ? 1.0f : 0.0f, static_cast<float>(c.table), c.position, 0.0f});
    }
    const LightingSource lighting = ParametricLighting();
    const std::string shader = "#version 450\nlayout(local_size_x = 1) in;\n" +
                               UniformBlock(true, "std140, set=0, binding=0") + lighting.declarations + R"(
layout(std430, set=0, binding=2) buffer Queries { vec4 queries[]; };
void main() {
    for (int i = 0; i < queries.length(); ++i) {
        vec4 q = queries[i];
        queries[i].w = q.x != 0.0 ? pica_lighting_lut_signed(int(q.y), q.z) : pica_lighting_lut_unsigned(int(q.y), q.z);
    }
}
)";
    // The block is 256 bytes of program (16 + 8 * 16 + 7 * 16) and 912 bytes of state (7 arrays of
    // 8 vec4 and one more vec4). The lookups read none of it, so zeros will do, but the declared
    // block still needs a buffer.
    std::vector<std::uint8_t> uniforms(256 + 912);
    std::vector<GpuBufferBinding> bindings = {
        {GpuBufferBinding::Kind::Uniform, uniforms},
        Bytes(lut.data(), lut.size() * 4, GpuBufferBinding::Kind::Storage),
        Bytes(queries.data(), queries.size() * 4, GpuBufferBinding::Kind::Storage)};
    runner_.RunCompute(shader, bindings, 1);
    std::memcpy(queries.data(), bindings[2].bytes.data(), queries.size() * 4);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The error bound is absolute up to 1 and relative above it, because the result near -112
        // has a coarser float spacing than those below 1.
        EXPECT_NEAR(queries[4 * i + 3], cases[i].expected, 1e-5 * std::max(1.0, std::abs(cases[i].expected)))
            << (cases[i].is_signed ? "signed" : "unsigned") << " table " << cases[i].table << " at "
            << cases[i].position;
    }
}

// Same order and size as sums[2] in the shader, 32 bytes, so the buffer can be copied over it.
struct LitSums {
    std::array<float, 4> diffuse;
    std::array<float, 4> specular;
};

// Runs a lighting body at the surface normal (0, 0, 1) seen along (0, 0, 1).
LitSums RunLighting(tavro_test::GpuShaderRunner& runner, const LightingSource& lighting, bool parametric,
                    const std::vector<std::uint8_t>& uniforms, const std::vector<std::uint32_t>& lut) {
    // The generated body uses names it does not declare: the normal quaternion, the view vector
    // and the two colours it adds to. They are supplied here. The quaternion (0, 0, 0, 1) is the
    // identity and leaves the normal at (0, 0, 1).
    const std::string shader = "#version 450\nlayout(local_size_x = 1) in;\n" +
                               UniformBlock(parametric, "std140, set=0, binding=0") +
                               "layout(std430, set=0, binding=2) buffer Sums { vec4 sums[2]; };\n"
                               "vec4 pica_normquat = vec4(0.0, 0.0, 0.0, 1.0);\n"
                               "vec3 pica_view = vec3(0.0, 0.0, 1.0);\n" +
                               lighting.declarations +
                               "void main() {\n"
                               "    vec4 primary_fragment_color = vec4(0.0);\n"
                               "    vec4 secondary_fragment_color = vec4(0.0);\n" +
                               lighting.body +
                               "    sums[0] = primary_fragment_color;\n"
                               "    sums[1] = secondary_fragment_color;\n}\n";
    std::vector<GpuBufferBinding> bindings = {{GpuBufferBinding::Kind::Uniform, uniforms},
                                              Bytes(lut.data(), lut.size() * 4, GpuBufferBinding::Kind::Storage),
                                              {GpuBufferBinding::Kind::Storage, std::vector<std::uint8_t>(32)}};
    runner.RunCompute(shader, bindings, 1);
    LitSums sums;
    std::memcpy(&sums, bindings[2].bytes.data(), sizeof(sums));
    return sums;
}

// Two directional lights on the surface normal (0, 0, 1), seen along it: light 0 at a slant with
// distance attenuation, light 1 straight on; Fresnel through L.N sets the diffuse alpha.
LitSums LightTwoSlots(tavro_test::GpuShaderRunner& runner, std::uint32_t light_count) {
    Fast::Renderer3ds::PicaLightingProgram program;
    program.control = {light_count, 0, 1, 0};
    // The first number selects the light whose uniforms the slot reads, the second holds its
    // flags. Only slot 0 asks for distance attenuation, so slot 1 must come out at full strength.
    program.lights[0] = {
        0, Fast::Tavro::kPicaLightingLightDirectional | Fast::Tavro::kPicaLightingLightDistanceAttenuation, 0, 0};
    program.lights[1] = {1, Fast::Tavro::kPicaLightingLightDirectional, 0, 0};
    program.luts[3] = {3.0f, 1.0f, 1.0f, 1.0f};  // L.N, absolute, scale 1, enabled

    TavroPicaFragmentLightingUniformState state;
    // Already of unit length, 0.36 + 0.64 = 1, so the cosine with the normal is its z of 0.8.
    state.position[0] = {0.0f, 0.6f, 0.8f, 0.0f};
    state.diffuse[0] = {0.2f, 0.2f, 0.2f, 0.0f};
    state.ambient[0] = {0.1f, 0.2f, 0.3f, 0.0f};
    state.attenuation[0] = {0.5f, 0.0f, 0.0f, 0.0f};  // looked up at 0.5: entry 128, delta 0
    state.position[1] = {0.0f, 0.0f, 1.0f, 0.0f};
    state.diffuse[1] = {0.3f, 0.0f, 0.0f, 0.0f};
    state.ambient[1] = {0.0f, 0.05f, 0.0f, 0.0f};
    state.specular0[1] = {0.25f, 0.5f, 0.125f, 0.0f};
    state.global_ambient = {0.01f, 0.02f, 0.03f, 0.0f};

    // Entries not set below stay 0, so a lookup in a wrong table or entry would darken the result.
    std::vector<std::uint32_t> lut(kTables * 256);
    lut[16 * 256 + 128] = 2048;  // distance attenuation of light 0: 2048 / 4095
    for (std::uint32_t e = 0; e < 256; ++e) lut[3 * 256 + e] = e * 16;  // Fresnel: entry / 255.9375, no slope

    // Program first, then state, in the order in which UniformBlock declares its members for
    // parametric text.
    std::vector<std::uint8_t> uniforms(sizeof(program) + sizeof(state));
    std::memcpy(uniforms.data(), &program, sizeof(program));
    std::memcpy(uniforms.data() + sizeof(program), &state, sizeof(state));
    return RunLighting(runner, ParametricLighting(), true, uniforms, lut);
}


void ExpectNear(const std::array<float, 4>& actual, const std::array<double, 4>& expected, const char* what) {
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(actual[k], expected[k], 1e-5) << what << " channel " << k;
}

TEST_F(FragmentLightingGpuTest, AmbientIsAttenuatedAndFresnelComesFromTheLastSlot) {
    // Entry 128 of the attenuation table, about 0.50012; the lookup lands exactly on the entry.
    const double attenuation = 2048.0 / 4095.0;
    const double ndotl0 = 0.8;
    // Repeats the formula of table 3: entry 255 gives 4080 / 4095, about 0.9963, and entry 204
    // gives 3264 / 4095, about 0.7971. The gap shows which slot set the alpha.
    auto fresnel = [](double entry) { return entry * 16.0 / 4095.0; };

    // Two slots: Fresnel at L.N = 1 of slot 1, entry 255.
    const LitSums two = LightTwoSlots(runner_, 2);
    // Red in numbers: (0.16 + 0.1) * 0.50012 + 0.3 + 0.01 = 0.44003. If ambient escaped the
    // attenuation it would be 0.49002. Global ambient is added once, outside the attenuation.
    ExpectNear(two.diffuse,
               {(0.2 * ndotl0 + 0.1) * attenuation + 0.3 + 0.01, (0.2 * ndotl0 + 0.2) * attenuation + 0.05 + 0.02,
                (0.2 * ndotl0 + 0.3) * attenuation + 0.03, fresnel(255)},
               "two lights, diffuse");
    // Light 1's view and light vectors coincide with the normal: no D0 table, so the full colour.
    ExpectNear(two.specular, {0.25, 0.5, 0.125, 1.0}, "two lights, specular");

    // One slot: slot 0 is the last, so its L.N of 0.8 (entry 204, delta 0.8) gives the alpha.
    const LitSums one = LightTwoSlots(runner_, 1);
    // Without slot 1 red loses its 0.3 and becomes 0.14003. For the alpha, 0.8 * 256 = 204.8 picks
    // entry 204, and the fraction has no effect because the table has no slope.
    ExpectNear(one.diffuse,
               {(0.2 * ndotl0 + 0.1) * attenuation + 0.01, (0.2 * ndotl0 + 0.2) * attenuation + 0.02,
                (0.2 * ndotl0 + 0.3) * attenuation + 0.03, fresnel(204)},
               "one light, diffuse");
    ExpectNear(one.specular, {0.0, 0.0, 0.0, 1.0}, "one light, specular");
}

// The constant program written into specialised text is the one the parametric text reads.
TEST_F(FragmentLightingGpuTest, SpecializedAndParametricTextsLightAlike) {
    auto packet = LitPacket(0);
    packet->registers[0x1C2] = 2;              // three lights
    packet->registers[0x1C3] = 3u << 2;        // Fresnel into both alphas
    packet->registers[0x1D0] = 0x00020020u;    // samplers 1 and 4 signed
    packet->registers[0x1D1] = 0x01234012u;    // assorted inputs
    packet->registers[0x1D2] = 0x07060100u;    // assorted scales
    // One hex digit for each slot, lowest first. The order is deliberately not 0, 1, 2, so text
    // that used the slot number as the light number would read other uniforms.
    packet->registers[0x1D9] = 0x00000251u;    // slots read lights 1, 5, 2
    // Built from the same registers as both texts. The parametric text reads this program from the
    // uniform block, while the specialised text carries it as constants.
    const Fast::Renderer3ds::PicaLightingProgram program =
        Fast::Tavro::BuildPicaLightingProgram(Fast::Tavro::DecodePicaFragmentLighting(packet->registers));

    TavroPicaFragmentLightingUniformState state;
    // All eight lights differ, so picking a wrong one changes the sums. The z of each position is
    // 1 - f, at least 0.5, which keeps the lights on the side the normal faces.
    for (std::size_t i = 0; i < 8; ++i) {
        const float f = static_cast<float>(i + 1) / 16.0f;
        state.specular0[i] = {f, 0.5f - f / 2, 0.25f, 0.0f};
        state.specular1[i] = {0.25f, f, 0.5f, 0.0f};
        state.diffuse[i] = {0.5f * f, 0.125f, f, 0.0f};
        state.ambient[i] = {0.0625f, f / 4, 0.0f, 0.0f};
        state.position[i] = {f - 0.25f, 0.5f, 1.0f - f, 0.0f};
        state.spot_direction[i] = {0.0f, -f, -1.0f, 0.0f};
        state.attenuation[i] = {0.125f, f, 0.0f, 0.0f};
    }
    state.global_ambient = {0.01f, 0.02f, 0.03f, 0.0f};
    std::vector<std::uint32_t> lut(kTables * 256);
    // Fills the 24 used bits with scattered values. The product wraps modulo 2^32 and its upper 24
    // bits are kept, so neighbouring entries and tables are unrelated and a small difference in
    // addressing shows in the sums.
    for (std::uint32_t i = 0; i < lut.size(); ++i) lut[i] = (i * 2654435761u >> 8) & 0xFFFFFFu;

    std::vector<std::uint8_t> uniforms(sizeof(program) + sizeof(state));
    std::memcpy(uniforms.data(), &program, sizeof(program));
    std::memcpy(uniforms.data() + sizeof(program), &state, sizeof(state));
    const LitSums parametric = RunLighting(runner_, LightingText(*packet, true), true, uniforms, lut);
    // The block of the specialised text has no program member and starts with the state. With the
    // full buffer its colours would be read 256 bytes too early.
    const std::vector<std::uint8_t> state_only(uniforms.begin() + sizeof(program), uniforms.end());
    const LitSums specialized = RunLighting(runner_, LightingText(*packet, false), false, state_only, lut);
    // Compared without tolerance: both texts must do the same arithmetic on the same values,
    // whether these come from constants or from uniforms.
    EXPECT_EQ(specialized.diffuse, parametric.diffuse);
    EXPECT_EQ(specialized.specular, parametric.specular);
    // Not a trivially unlit surface.
    EXPECT_GT(parametric.diffuse[0] + parametric.diffuse[1] + parametric.diffuse[2], 0.1f);
    EXPECT_GT(parametric.specular[0] + parametric.specular[1] + parametric.specular[2], 0.01f);
}

}  // namespace
