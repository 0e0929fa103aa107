/*
 * Pins the exact feature masks that effect settings and draw requests resolve to, for a single
 * draw and for a whole profile. Table rows start from default settings, apply a setup lambda and
 * compare the complete mask, so a surplus bit fails just like a lacking one. The last test covers
 * an environment switch whose value is kept for the life of the process, which is why it works
 * through child processes and exit codes.
 */
#include "fast/backends/vulkan_pica/pica_instrumentation_features.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fast/tavro/shaders/pipeline/pica_face_normal_guide_diagnostic.h"
#include "pica_shader_pipeline_test_support.h"

namespace {

using namespace Fast::Tavro;
using pipeline_cache_test::SceneRequest;

// One row of the draw table. `setup` receives default settings and a fresh scene request and
// changes just what the row is about; `expected` is the whole mask, not a subset to look for.
struct FeatureCase {
    const char* name;
    std::function<void(EffectsSettings&, PicaShaderPipelineRequest&)> setup;
    std::uint32_t expected;
};

TEST(PicaDrawInstrumentationFeatures, SettingsTable) {
    // Masks combine by OR, so rows can be read as differences from simpler ones. Per-pixel
    // lighting gives 0x800, and PBR adds 0x1000 to make 0x1800.
    const std::vector<FeatureCase> cases = {
        {"everything off", [](EffectsSettings&, PicaShaderPipelineRequest&) {}, 0},
        {"per-pixel", [](EffectsSettings& e, PicaShaderPipelineRequest&) { e.SurfaceLighting = SurfaceLightingMode::PerPixel; },
         0x800},
        {"per-pixel PBR with slot 0",
         [](EffectsSettings& e, PicaShaderPipelineRequest& r) {
             // Slots 0, 1 and 2 all reach the PBR mask in this table, while slot 3 does not. Slot
             // 0 is therefore a real material and must not be treated as "none".
             e.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
             r.material_word[0] = 0;
         },
         0x1800},
        {"per-pixel PBR with slot 3 lights without PBR",
         [](EffectsSettings& e, PicaShaderPipelineRequest& r) {
             // Per-pixel PBR falls back to plain lighting when the slot has no PBR: 0x800 stays
             // and 0x1000 is dropped. Native PBR has no such fallback, as the row without a
             // material resolves to 0.
             e.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
             r.material_word[0] = 3;
         },
         0x800},
        {"native PBR without a material lights nothing",
         [](EffectsSettings& e, PicaShaderPipelineRequest&) { e.SurfaceLighting = SurfaceLightingMode::NativePBR; }, 0},
        {"native PBR with slot 2",
         [](EffectsSettings& e, PicaShaderPipelineRequest& r) {
             e.SurfaceLighting = SurfaceLightingMode::NativePBR;
             r.material_word[0] = 2;
         },
         0x1800},
        {"per-pixel without uniforms",
         [](EffectsSettings& e, PicaShaderPipelineRequest& r) {
             e.SurfaceLighting = SurfaceLightingMode::PerPixel;
             r.surface_lighting_built = 0;
         },
         0},
        {"per-pixel without the fragment lighting hooks",
         [](EffectsSettings& e, PicaShaderPipelineRequest& r) {
             e.SurfaceLighting = SurfaceLightingMode::PerPixel;
             // This replaces the whole flag word, so 0x100 alone is shown to be too little for
             // lighting.
             r.fragment_hooks.flags = 0x100;
         },
         0},
        {"per-pixel on the atmosphere layer",
         [](EffectsSettings& e, PicaShaderPipelineRequest& r) {
             e.SurfaceLighting = SurfaceLightingMode::PerPixel;
             r.composition_layer = 3;
         },
         0},
        {"directional and point shadow receiver",
         [](EffectsSettings& e, PicaShaderPipelineRequest& r) {
             // The mask splits into 0x800 for lighting, 0x4 and 0x10000. The profile table gets
             // 0x804 for a receiver without point shadows, so 0x10000 is the part that the point
             // shadow setup brings in.
             e.SurfaceLighting = SurfaceLightingMode::PerPixel;
             e.PointShadows.Mode = PointShadowMode::CubeMaps;
             r.directional_shadow_receiver = 1;
             r.point_shadow_receiver = 1;
         },
         0x10804},
        {"toon", [](EffectsSettings& e, PicaShaderPipelineRequest&) { e.Toon.Mode = ToonMode::PicaMaterial; }, 0x1},
        {"toon is not spliced over PBR",
         [](EffectsSettings& e, PicaShaderPipelineRequest& r) {
             // PBR wins over toon: the result is 0x1800 with the toon bit 0x1 left out, although
             // both modes are switched on.
             e.Toon.Mode = ToonMode::PicaMaterial;
             e.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
             r.material_word[0] = 1;
         },
         0x1800},
        {"toon outline guides",
         [](EffectsSettings& e, PicaShaderPipelineRequest&) {
             e.Toon.Mode = ToonMode::PicaMaterial;
             e.Toon.OutlineEnabled = true;
         },
         0x711},
        {"toon outline without depth write",
         [](EffectsSettings& e, PicaShaderPipelineRequest& r) {
             // Compared with the 0x711 of the previous row, turning depth writes off removes 0x600
             // and leaves 0x111. The toon bit itself does not depend on depth writes.
             e.Toon.Mode = ToonMode::PicaMaterial;
             e.Toon.OutlineEnabled = true;
             r.depth_write = 0;
         },
         0x111},
        {"temporal without the typed contract",
         [](EffectsSettings&, PicaShaderPipelineRequest& r) { r.temporal_effects = 1; }, 0xC0},
        {"GTAO on an opaque draw", [](EffectsSettings& e, PicaShaderPipelineRequest&) { e.AO.Mode = AmbientOcclusionMode::GTAO; },
         0x118},
        {"GTAO on a colourless draw",
         [](EffectsSettings& e, PicaShaderPipelineRequest& r) {
             // A draw that writes no colour loses 0x8 from the usual 0x118 and keeps 0x110.
             e.AO.Mode = AmbientOcclusionMode::GTAO;
             r.color_write_mask = 0x8;
         },
         0x110},
        {"GTAO with texture relief",
         [](EffectsSettings& e, PicaShaderPipelineRequest& r) {
             // Relief adds 0x8000 to the 0x118 of plain GTAO. This row sets both the relief
             // setting and a relief unit on the request.
             e.AO.Mode = AmbientOcclusionMode::GTAO;
             e.AO.TextureRelief = AmbientOcclusionRelief::Medium;
             r.relief_unit = 1;
         },
         0x8118},
        {"MXAO on geometry normals",
         [](EffectsSettings& e, PicaShaderPipelineRequest&) {
             // Geometry normals add 0x20000 to the AO mask; the depth normal row below stays at
             // 0x118.
             e.AO.Mode = AmbientOcclusionMode::MXAO;
             e.AO.Mxao.Normals = MxaoNormalSource::Geometry;
         },
         0x20118},
        {"MXAO on depth normals",
         [](EffectsSettings& e, PicaShaderPipelineRequest&) {
             e.AO.Mode = AmbientOcclusionMode::MXAO;
             e.AO.Mxao.Normals = MxaoNormalSource::Depth;
         },
         0x118},
        {"reflections", [](EffectsSettings& e, PicaShaderPipelineRequest&) { e.Reflections.Mode = ReflectionMode::HiZ; },
         0x120},
        {"reflections with GI",
         [](EffectsSettings& e, PicaShaderPipelineRequest&) {
             // The two effects overlap in 0x100, so the masks must be ORed and not added: 0x120 |
             // 0x2110 = 0x2130.
             e.Reflections.Mode = ReflectionMode::HiZ;
             e.GlobalIllumination.Mode = GlobalIlluminationMode::BrixelizerGI;
         },
         0x2130},
        {"Brixelizer GI with specular",
         [](EffectsSettings& e, PicaShaderPipelineRequest&) {
             // Specular GI adds 0x20 to the 0x2110 of plain GI. That gives the same mask as GI
             // combined with reflections.
             e.GlobalIllumination.Mode = GlobalIlluminationMode::BrixelizerGI;
             e.GlobalIllumination.Specular = true;
         },
         0x2130},
        {"Brixelizer GI without specular",
         [](EffectsSettings& e, PicaShaderPipelineRequest&) {
             e.GlobalIllumination.Mode = GlobalIlluminationMode::BrixelizerGI;
         },
         0x2110},
        {"screen-space GI adds the geometry guide",
         [](EffectsSettings& e, PicaShaderPipelineRequest&) {
             e.GlobalIllumination.Mode = GlobalIlluminationMode::ScreenSpaceGI;
         },
         0x22110},
    };
    for (const FeatureCase& c : cases) {
        EffectsSettings effects;
        // Settings and request are rebuilt for each row, so a setup cannot leak into the next one.
        PicaShaderPipelineRequest request = SceneRequest();
        c.setup(effects, request);
        EXPECT_EQ(ResolvePicaDrawInstrumentationFeatures(request, effects), c.expected) << c.name;
    }
}

TEST(PicaDrawInstrumentationFeatures, OutsideTheSceneDomainAlwaysCanonical) {
    // Many effects are switched on at once, so a zero result shows that the domain overrules them
    // all and not that nothing was asked for.
    EffectsSettings effects;
    effects.SurfaceLighting = SurfaceLightingMode::PerPixel;
    effects.Toon.Mode = ToonMode::PicaMaterial;
    effects.Toon.OutlineEnabled = true;
    effects.AO.Mode = AmbientOcclusionMode::MXAO;
    effects.GlobalIllumination.Mode = GlobalIlluminationMode::ScreenSpaceGI;
    effects.Reflections.Mode = ReflectionMode::HiZ;
    for (const std::uint8_t domain : {0, 2, 3}) {
        PicaShaderPipelineRequest request = SceneRequest();
        // The domain is overwritten after SceneRequest has filled the request, which leaves the
        // domain as the reason for the empty mask.
        request.composition_domain = domain;
        request.temporal_effects = 1;
        EXPECT_EQ(ResolvePicaDrawInstrumentationFeatures(request, effects), 0u) << int(domain);
    }
}

TEST(PicaShaderProfileFeatures, UnionOfAProfile) {
    // A profile has no draw to inspect, so temporal use and shadow receiving are passed as flags.
    // The result covers what its draws may need: temporal gives 0xC2 here, against 0xC0 for the
    // single draw without the typed contract.
    struct Case {
        const char* name;
        std::function<void(EffectsSettings&)> setup;
        bool temporal;
        bool receiver;
        std::uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"off", [](EffectsSettings&) {}, false, false, 0},
        {"per-pixel receiver", [](EffectsSettings& e) { e.SurfaceLighting = SurfaceLightingMode::PerPixel; }, false, true,
         0x804},
        {"native PBR receiver", [](EffectsSettings& e) { e.SurfaceLighting = SurfaceLightingMode::NativePBR; }, false,
         true, 0x1800},
        {"temporal", [](EffectsSettings&) {}, true, false, 0xC2},
        {"AO with relief",
         [](EffectsSettings& e) {
             e.AO.Mode = AmbientOcclusionMode::GTAO;
             e.AO.TextureRelief = AmbientOcclusionRelief::Subtle;
         },
         false, false, 0x8118},
        {"toon outline",
         [](EffectsSettings& e) {
             e.Toon.Mode = ToonMode::PicaMaterial;
             e.Toon.OutlineEnabled = true;
         },
         false, false, 0x711},
        {"reflections only", [](EffectsSettings& e) { e.Reflections.Mode = ReflectionMode::FidelityFXSSSR; }, false,
         false, 0x120},
        {"screen-space GI",
         [](EffectsSettings& e) { e.GlobalIllumination.Mode = GlobalIlluminationMode::ScreenSpaceGI; }, false, false,
         0x22110},
    };
    for (const Case& c : cases) {
        EffectsSettings effects;
        c.setup(effects);
        EXPECT_EQ(ResolvePicaShaderProfileFeatures(effects, c.temporal, c.receiver), c.expected) << c.name;
    }
}

// The switch is read once per process, so each setting runs in a fresh child.
TEST(PicaFaceNormalGuideDiagnostic, ReadFromTheEnvironmentOnce) {
    // The threadsafe style runs the test binary again for each death test instead of continuing
    // from a plain fork, so a value cached earlier in the parent cannot reach the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs inside the child, so its environment changes never touch the parent. The exit code
    // carries the answer: 1 for on, 2 for off, 3 when the second read disagrees with the first.
    const auto probe = [](const char* value) {
        if (value != nullptr) setenv("TAVRO_GRAPHICS_FACE_NORMAL_GUIDE", value, 1);
        else unsetenv("TAVRO_GRAPHICS_FACE_NORMAL_GUIDE");
        const bool first = PicaFaceNormalGuideDiagnosticRequested();
        // The variable is flipped to the opposite setting before the second call. A function that
        // read it again would now change its answer and end in exit code 3.
        setenv("TAVRO_GRAPHICS_FACE_NORMAL_GUIDE", first ? "0" : "1", 1);
        std::exit(first == PicaFaceNormalGuideDiagnosticRequested() ? (first ? 1 : 2) : 3);
    };
    EXPECT_EXIT(probe("1"), testing::ExitedWithCode(1), "");
    // "10" counts as on, so the switch is not an exact comparison with "1".
    EXPECT_EXIT(probe("10"), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(probe("0"), testing::ExitedWithCode(2), "");
    EXPECT_EXIT(probe(""), testing::ExitedWithCode(2), "");
    EXPECT_EXIT(probe(nullptr), testing::ExitedWithCode(2), "");
}

}  // namespace
