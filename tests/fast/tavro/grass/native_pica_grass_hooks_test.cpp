// Grass recognition of PICA draws: eligibility, rejections and their memo flag,
// transforms, mesh keys, overlays and the memo path of publishing.

#include "fast/tavro/grass/native_pica_grass_hooks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "fast/records/pica_draw_view.h"
#include "fast/tavro/grass/grass_draw_memo.h"
#include "fast/tavro/grass/grass_geometry_registry.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/grass_scene_mesh.h"
#include "fast/tavro/grass/grass_stage_profile.h"
#include "fast/tavro/settings/interactive_grass_settings.h"
#include "tavro_test/grass_ground_draw.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer3ds::PicaDrawView;

// The fixture's texture carries this hash and the rule from Configured() names it, so a plain
// GroundDraw is a grass source until Unconfigure gives it another hash.
constexpr std::uint64_t kTextureHash = grass_test::kGroundTextureHash;

// The shared 4 x 4 ground quad, and another picture for it that no rule names.
struct GroundDraw : grass_test::GroundDraw {
    // Another picture under another hash: no rule names it, directly or as a
    // twin.
    void Unconfigure(std::uint64_t hash = 0x77) {
        textures[0].content_hash = hash;
        // The hash shifts the byte pattern, so pictures under different hashes differ in content
        // too. With 0x77 (119) byte 0 is 119 and byte 1 is 132, while byte 11 reaches 262 and the
        // cast wraps it to 6.
        for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint8_t>(i * 13 + hash);
    }
};

// One source rule is enough to make the ground quad eligible: its hash and its 32 x 32 size agree
// with the fixture's texture. No mask rule is added, so overlay tests that need one append it to
// the returned copy.
InteractiveGrassSettings Configured() {
    InteractiveGrassSettings settings;
    GrassPlacementRule rule;
    rule.RuleId = 7;
    rule.Target.Rgba8Hash = kTextureHash;
    rule.Target.Width = rule.Target.Height = 32;
    settings.Sources.push_back(rule);
    return settings;
}

struct Recognition {
    bool found = false;
    // Starts false, so a true seen by a test was written by the resolver. On a rejection it tells
    // whether the publishing path may remember the answer for the same draw.
    bool memoizable = false;
    GrassSceneMesh mesh;
};

// The registry and the occurrence counters live as long as this object, so a second Run of the
// same draw counts as a repeat. Tests that want independent cases build a new Recogniser for each
// one.
struct Recogniser {
    GrassGeometryRegistry registry{64};
    std::unordered_map<std::uint64_t, std::uint32_t> occurrences;
    Recognition Run(const PicaDrawView& view, const InteractiveGrassSettings& settings, bool overlay = false,
                    bool sample0 = true, bool perspective = true) {
        Recognition r;
        // The fixed arguments come back in the mesh: 5 as the frame index, 11 as the sequence id
        // and 2 as the draw order. Changing one here breaks the expectations of the first test,
        // and the order also appears in the overlay diagnostic lines.
        r.found = Fast::ResolveNativePicaGrassSurface(view, 5, occurrences, settings, true, sample0, perspective,
                                                      registry, 11, 2, overlay, r.mesh, r.memoizable);
        return r;
    }
};

TEST(NativePicaGrassRecognition, AConfiguredGroundQuadBecomesOneSourceMesh) {
    GroundDraw draw;
    Recogniser recogniser;
    const Recognition r = recogniser.Run(draw.view, Configured());
    ASSERT_TRUE(r.found);
    EXPECT_TRUE(r.memoizable);
    const GrassSceneMesh& mesh = r.mesh;
    EXPECT_EQ(mesh.submission, 41u);
    EXPECT_EQ(mesh.targetKey, 3u);
    EXPECT_EQ(mesh.targetSubKey, 0x18000000u);
    EXPECT_EQ(mesh.frameIndex, 5u);
    EXPECT_EQ(mesh.textureContentHash, kTextureHash);
    EXPECT_EQ(mesh.rgba8Hash, kTextureHash);
    EXPECT_EQ(mesh.textureWidth, 32);
    EXPECT_EQ(mesh.wrapU, GrassTextureWrap::Repeat);
    EXPECT_TRUE(mesh.positionToClipValid);
    EXPECT_FALSE(mesh.worldSpaceVertices);
    EXPECT_TRUE(mesh.rgba8HashResolved);
    EXPECT_EQ(mesh.configuredRuleId, 7u);
    EXPECT_EQ(mesh.configuredRuleHash, kTextureHash);
    EXPECT_EQ(mesh.drawOrder, 2u);
    EXPECT_EQ(mesh.sequenceId, 11u);
    EXPECT_EQ(mesh.nativeTextureId, 0x99u);
    EXPECT_FALSE(mesh.overlayAlpha);
    // Both buffers are held through pointers that can be null, so this has to stop the test before
    // the sizes are read. The quad's four corners and two triangles give 4 vertices and 6 indices.
    ASSERT_TRUE(mesh.vertices && mesh.indices);
    EXPECT_EQ(mesh.vertices->size(), 4u);
    EXPECT_EQ(mesh.indices->size(), 6u);
    // The camera equals V, so the world transform is M (translation (3, 0, 1)).
    const std::array<float, 16> world{1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1};
    EXPECT_EQ(mesh.worldFromLocal, world);
    // Clip = P V M, column by column: rows (1 0 0 3) (0 1 0 -2) (0 0 -1 8) (0 0
    // -1 9).
    const std::array<float, 16> clip{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 3, -2, 8, 9};
    EXPECT_EQ(mesh.positionToClip, clip);

    // A flipped target negates the Y row of the clip matrix and leaves the world matrix alone. In
    // column order that row is index 1 of each group of four, so clip[5] goes from 1 to -1 and
    // clip[13] from -2 to 2. Negated zeros still compare equal.
    GroundDraw flipped;
    flipped.view.flipped = true;
    // A new Recogniser keeps the flipped draw from counting as a repeat of the first one.
    Recogniser again;
    const Recognition f = again.Run(flipped.view, Configured());
    ASSERT_TRUE(f.found);
    EXPECT_EQ(f.mesh.worldFromLocal, world);
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            const float sign = row == 1 ? -1.0f : 1.0f;
            EXPECT_EQ(f.mesh.positionToClip[column * 4 + row], sign * clip[column * 4 + row]);
        }
    }
}

TEST(NativePicaGrassRecognition, RepeatsOfOneSurfaceGetTheirOwnOccurrence) {
    GroundDraw draw;
    Recogniser recogniser;
    std::vector<std::uint64_t> keys;
    // The same view is resolved three times with shared counters. The occurrence number has to
    // enter the instance key, or the three meshes would be indistinguishable to whatever stores
    // them by key.
    for (int i = 0; i < 3; ++i) {
        const Recognition r = recogniser.Run(draw.view, Configured());
        ASSERT_TRUE(r.found);
        keys.push_back(r.mesh.instanceKey);
    }
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_NE(keys[1], keys[2]);
    EXPECT_NE(keys[0], keys[2]);
    // The repeats share one counter entry, which has advanced to 3. The entry's key therefore
    // describes the surface, while the instance key describes one occurrence of it.
    ASSERT_EQ(recogniser.occurrences.size(), 1u);
    EXPECT_EQ(recogniser.occurrences.begin()->second, 3u);
    // Another colour target counts apart.
    draw.view.color_physical_address = 0x18100000;
    const Recognition other = recogniser.Run(draw.view, Configured());
    ASSERT_TRUE(other.found);
    EXPECT_EQ(recogniser.occurrences.size(), 2u);
}

// These causes lie in the draw's state, in the caller's two flags or in the rules, and they leave
// the memo flag true, so the same draw can be turned down later without being resolved again.
TEST(NativePicaGrassRecognition, EachEligibilityFlagRejectsSilently) {
    struct Case {
        const char* name;
        void (*change)(GroundDraw&);
        // These two are arguments of the resolver and not part of the view, so a case sets them
        // here while its change function does nothing.
        bool sample0 = true;
        bool perspective = true;
    };
    const Case cases[] = {
        {"no tex0", [](GroundDraw& d) { d.textures[0].slot = 1; }},
        {"op", [](GroundDraw& d) { d.view.fragment_operation_mode = 1; }},
        {"sample0", [](GroundDraw&) {}, false},
        {"perspective", [](GroundDraw&) {}, true, false},
        {"pos", [](GroundDraw& d) { d.view.cmb_vertex_semantic_locations = 0x02FF; }},
        {"uv", [](GroundDraw& d) { d.view.cmb_vertex_semantic_locations = 0xFF00; }},
        {"depth test", [](GroundDraw& d) { d.view.depth_test_enabled = false; }},
        {"depth write", [](GroundDraw& d) { d.view.depth_write_enabled = false; }},
        {"compare always", [](GroundDraw& d) { d.view.depth_compare = 1; }},
        {"rgb", [](GroundDraw& d) { d.view.color_write_mask = 8; }},
        {"translucent",
         [](GroundDraw& d) {
             // Blend factors 6 and 7 disqualify a source, but the overlay test uses the same pair
             // for a draw that is accepted. Translucency decides the role of a draw and does not
             // exclude it from grass handling altogether.
             d.view.blend_enabled = true;
             d.view.blend_source_color = 6;
             d.view.blend_destination_color = 7;
         }},
        {"topology", [](GroundDraw& d) { d.view.topology = 4; }},
        {"not configured", [](GroundDraw& d) { d.Unconfigure(); }},
    };
    for (const Case& c : cases) {
        GroundDraw draw;
        c.change(draw);
        // Bind runs after the change because a case may alter the fixture's containers, and the
        // view must describe their final state when Run reads it.
        draw.Bind();
        Recogniser recogniser;
        const Recognition r = recogniser.Run(draw.view, Configured(), false, c.sample0, c.perspective);
        EXPECT_FALSE(r.found) << c.name;
        EXPECT_TRUE(r.memoizable) << c.name;
    }
    GroundDraw draw;
    Recogniser recogniser;
    // The draw is the unmodified quad that the first test accepts, so the empty rule set is the
    // one thing that can reject it.
    EXPECT_FALSE(recogniser.Run(draw.view, InteractiveGrassSettings{}).found) << "no rules";
}

TEST(NativePicaGrassRecognition, RejectionsWithAReasonTellWhetherToRemember) {
    struct Case {
        const char* name;
        void (*change)(GroundDraw&);
        // True where a repeat of the draw can be refused from memory. The false cases are
        // skinning, a non-finite matrix, a missing camera and a collapsed matrix: a later frame
        // may bring other values for the same geometry, so they have to be judged again.
        bool memoizable;
    };
    const Case cases[] = {
        {"wrap 1", [](GroundDraw& d) { d.textures[0].wrap_s = 1; }, true},
        {"wrap 4", [](GroundDraw& d) { d.textures[0].wrap_t = 4; }, true},
        {"texture type", [](GroundDraw& d) { d.textures[0].type = 1; }, true},
        {"no attributes", [](GroundDraw& d) { d.attributes.clear(); }, true},
        {"two position components", [](GroundDraw& d) { d.attributes[0].component_count = 2; }, true},
        {"missing binding", [](GroundDraw& d) { d.attributes[1].binding = 5; }, true},
        {"per instance", [](GroundDraw& d) { d.bindings[0].per_instance = true; }, true},
        {"texture coordinates disabled", [](GroundDraw& d) { d.uniforms[0] &= ~(1u << 1); }, true},
        // The texture-coordinate transform reads the whole snapshot, so it is the
        // test that refuses.
        {"short uniforms", [](GroundDraw& d) { d.uniforms.resize(447); }, true},
        {"skinned", [](GroundDraw& d) { d.uniforms[0] |= 1u << 2; }, false},
        {"non-finite", [](GroundDraw& d) { d.Component(21, 0, std::numeric_limits<float>::infinity()); }, false},
        {"no camera", [](GroundDraw& d) { d.view.light_binding.worldToView.reset(); }, false},
        {"degenerate",
         [](GroundDraw& d) {
             // Keeps the translation (3, 0, 1) but zeroes the 3 x 3 part, so the whole quad
             // collapses to one point and the matrix has no inverse.
             d.Rows(20, {0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1});
         },
         false},
        {"no geometry",
         [](GroundDraw& d) {
             // Two indices cannot form a triangle, so the draw passes the state checks and fails
             // only when its geometry is built.
             d.indices = {0, 1};
         },
         true},
    };
    for (const Case& c : cases) {
        GroundDraw draw;
        c.change(draw);
        // Keep the per-instance flag that Bind would overwrite.
        const bool perInstance = draw.bindings[0].per_instance;
        draw.Bind();
        draw.bindings[0].per_instance = perInstance;
        Recogniser recogniser;
        const Recognition r = recogniser.Run(draw.view, Configured());
        EXPECT_FALSE(r.found) << c.name;
        EXPECT_EQ(r.memoizable, c.memoizable) << c.name;
    }
    // Wraps 6 and 7 behave as repeat, 0 as clamp and 3 as mirror.
    GroundDraw wraps;
    // S and T get different modes, so a resolver that swapped the axes would fail here. The fields
    // are edited in place and no container changes size, which is why this draw needs no Bind.
    wraps.textures[0].wrap_s = 6;
    wraps.textures[0].wrap_t = 3;
    Recogniser recogniser;
    const Recognition r = recogniser.Run(wraps.view, Configured());
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.mesh.wrapU, GrassTextureWrap::Repeat);
    EXPECT_EQ(r.mesh.wrapV, GrassTextureWrap::Mirror);
}

TEST(NativePicaGrassRecognition, OverlaysKeepTheirAlphaPipeline) {
    // A configured source is never its own overlay.
    Recogniser recogniser;
    GroundDraw source;
    EXPECT_FALSE(recogniser.Run(source.view, Configured(), true).found);

    // The mask rule names hash 0x77, the default of Unconfigure, so the overlay draws below match
    // it while the source rule still names the ground texture. Its strength of 0.25 differs from
    // the 1 reported when no rule matches, which lets a case tell the two apart.
    InteractiveGrassSettings settings = Configured();
    GrassMaskRule mask;
    mask.Mode = GrassMaskMode::Custom;
    mask.Rule.Target.Rgba8Hash = 0x77;
    mask.Rule.Target.Width = mask.Rule.Target.Height = 32;
    mask.Rule.Target.MapperSlotMask = 1;
    mask.Strength = 0.25f;
    settings.Masks.push_back(mask);

    struct Case {
        const char* name;
        void (*change)(GroundDraw&);
        // An overlay can be found and still be unsupported: the mesh is returned with its alpha
        // record, and this flag says whether its alpha can be reproduced.
        int supported;  // -1: as the combiner says
        bool translucent;
        float customStrength;  // 1 when no configured mask rule was found
    };
    const Case cases[] = {
        {"opaque", [](GroundDraw&) {}, 1, false, 0.25f},
        {"standard translucent",
         [](GroundDraw& d) {
             d.view.blend_enabled = true;
             d.view.blend_source_color = 6;
             d.view.blend_destination_color = 7;
         },
         -1, true, 0.25f},
        {"additive translucent",
         [](GroundDraw& d) {
             // Only the destination factor differs from the standard pair, 1 in place of 7. The
             // draw is still reported as translucent, but its alpha is no longer supported.
             d.view.blend_enabled = true;
             d.view.blend_source_color = 6;
             d.view.blend_destination_color = 1;
         },
         0, true, 0.25f},
        {"short fragment uniforms with alpha test",
         [](GroundDraw& d) {
             // The alpha test makes an otherwise opaque overlay depend on fragment uniforms. With
             // the snapshot cut to 2223 bytes that state cannot be used, so the overlay is found
             // but marked unsupported.
             d.view.alpha_test_enabled = true;
             d.fragmentUniforms.resize(2223);
         },
         0, false, 0.25f},
        {"no mask rule", [](GroundDraw& d) { d.Unconfigure(0x78); }, 1, false, 1.0f},
    };
    for (const Case& c : cases) {
        GroundDraw draw;
        draw.Unconfigure();  // not a grass source
        // Read as a little-endian word these bytes are 0x07654321, the value expected below as the
        // source of stage 0. Its eight hex digits all differ, so a wrong offset or byte order
        // would show.
        std::memcpy(draw.fragmentUniforms.data() + 2112, "\x21\x43\x65\x07", 4);
        // The change comes after Unconfigure so that a case can override the texture. The last
        // case moves the hash to 0x78, which no mask rule names, and so gets the strength 1.
        c.change(draw);
        draw.Bind();
        Recogniser overlays;
        // Sample0 is false here and the overlays are still found, whereas a source with the same
        // flag is rejected.
        const Recognition r = overlays.Run(draw.view, settings, true, false);
        ASSERT_TRUE(r.found) << c.name;
        ASSERT_TRUE(r.mesh.overlayAlpha) << c.name;
        const GrassOverlayAlpha& alpha = *r.mesh.overlayAlpha;
        if (c.supported >= 0) {
            EXPECT_EQ(alpha.supported, c.supported == 1) << c.name;
        }
        if (c.translucent) {
            EXPECT_EQ(alpha.stages[0].source, 0x07654321u) << c.name;
        }
        EXPECT_EQ(alpha.translucent, c.translucent) << c.name;
        EXPECT_EQ(alpha.maskRule.Strength, c.customStrength) << c.name;
        // The reported rule is aimed at the draw's own texture even when no configured rule
        // matched. The slot mask of 7 below also shows that the target is rewritten, since the
        // configured rule had 1.
        EXPECT_EQ(alpha.maskRule.Rule.Target.Rgba8Hash, draw.textures[0].content_hash) << c.name;
        EXPECT_EQ(alpha.maskRule.Rule.Target.MapperSlotMask, 7) << c.name;
        EXPECT_TRUE(alpha.maskRule.Rule.Target.AssetName.empty()) << c.name;
        EXPECT_TRUE(static_cast<bool>(alpha.filler)) << c.name;
        EXPECT_NE(alpha.version, 0u) << c.name;
        // An opaque overlay captures no combiner state.
        if (!c.translucent && !draw.view.alpha_test_enabled) {
            EXPECT_EQ(alpha.combinerControl[0], 0u) << c.name;
            // Its filler makes only the texture's alpha available.
            GrassOverlayAlpha filled = alpha;
            filled.filler(filled);
            EXPECT_FALSE(filled.samplers[0] || filled.samplers[1] || filled.samplers[2]) << c.name;
            EXPECT_TRUE(filled.samplers[3]) << c.name;
            // Strength 0.25 stands for a matched mask rule, so the opaque case gets a mask from
            // the filler and the case without a rule gets none.
            EXPECT_EQ(static_cast<bool>(filled.mask), c.customStrength == 0.25f) << c.name;
        }
    }

    // Without a texture: repeat wraps, no filler, the zero transform, positions
    // as coordinates.
    GroundDraw bare;
    bare.textures.clear();
    // The same location word rejects a source in the eligibility test for lack of texture
    // coordinates. An overlay without a texture has nothing to sample, so it is accepted and its
    // coordinates all become (0, 0).
    bare.view.cmb_vertex_semantic_locations = 0xFF00;
    bare.Bind();
    Recogniser overlays;
    const Recognition r = overlays.Run(bare.view, settings, true, false);
    ASSERT_TRUE(r.found);
    ASSERT_TRUE(r.mesh.overlayAlpha);
    EXPECT_FALSE(static_cast<bool>(r.mesh.overlayAlpha->filler));
    EXPECT_EQ(r.mesh.overlayAlpha->wrapS, GrassTextureWrap::Repeat);
    EXPECT_FALSE(r.mesh.overlayAlpha->linear);
    ASSERT_TRUE(r.mesh.vertices);
    for (const GrassSourceVertex& v : *r.mesh.vertices) EXPECT_EQ(v.uv, (std::array<float, 2>{0, 0}));

    // Overlay early checks.
    for (void (*change)(GroundDraw&) :
         {+[](GroundDraw& d) { d.view.native_actor_geometry = true; },
          +[](GroundDraw& d) { d.view.native_projected_shadow = true; },
          +[](GroundDraw& d) { d.view.stencil_enabled = true; }, +[](GroundDraw& d) { d.view.depth_compare = 0; }}) {
        GroundDraw draw;
        draw.Unconfigure();
        change(draw);
        draw.Bind();
        Recogniser early;
        const Recognition e = early.Run(draw.view, settings, true, false);
        EXPECT_FALSE(e.found);
        EXPECT_TRUE(e.memoizable);
    }
}

TEST(NativePicaGrassRecognition, ATranslucentOverlayReadsItsPrimaryAlphaFromAFourComponentColour) {
    InteractiveGrassSettings settings = Configured();
    struct Case {
        const char* name;
        std::uint8_t components;
        bool supported;
    } const cases[] = {{"four float components", 4, true}, {"three components", 3, false}};
    for (const Case& c : cases) {
        GroundDraw draw;
        draw.Unconfigure();
        draw.view.blend_enabled = true;
        draw.view.blend_source_color = 6;
        draw.view.blend_destination_color = 7;
        // The surface layout names the colour attribute's switch and scale; the colour is at location 4.
        draw.view.temporal_vertex_program.hook_layout.surface.bytes = {0, 2, 60, 61, 3, 4, 62, 1, 63, 2, 70, 72, 74};
        // Turns on the colour switch named by the layout above, bit 3, and sets its scale,
        // component 1 of register 62, to 2.
        draw.uniforms[0] |= 1u << 3;
        draw.Component(62, 1, 2.0f);
        // Only the fourth float of each colour is non-zero, so reading any other component would
        // give 0. Scaled by 2, the values 0.125, 0.25, 0.375 and 0.5 become 0.25, 0.5, 0.75 and 1.
        std::vector<float> colours{0, 0, 0, 0.125f, 0, 0, 0, 0.25f, 0, 0, 0, 0.375f, 0, 0, 0, 0.5f};
        draw.attributes.push_back({4, 2, 3, c.components, 0});
        draw.Bind();
        // The colour binding is added after Bind, which would overwrite it. It points straight
        // into colours, so that vector must stay alive and unchanged until Run returns. The stride
        // is 16 bytes in both cases; only the declared component count changes.
        draw.bindings.push_back(
            {2, 16, false, std::span(reinterpret_cast<const std::uint8_t*>(colours.data()), colours.size() * 4)});
        // The push can move the bindings to new storage, so the view has to be pointed at them
        // again.
        draw.view.vertex_bindings = draw.bindings;
        Recogniser overlays;
        const Recognition r = overlays.Run(draw.view, settings, true, false);
        ASSERT_TRUE(r.found) << c.name;
        ASSERT_TRUE(r.mesh.overlayAlpha) << c.name;
        EXPECT_EQ(r.mesh.overlayAlpha->supported, c.supported) << c.name;
        if (c.supported) {
            ASSERT_TRUE(r.mesh.vertexAlpha) << c.name;
            ASSERT_EQ(r.mesh.vertexAlpha->size(), 4u);
            // The fourth float of each colour, times the scale.
            for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ((*r.mesh.vertexAlpha)[i], 0.25f * float(i + 1)) << i;
        }
    }
}

TEST(NativePicaGrassPublishing, RepeatsAreServedFromTheMemo) {
    // The bridge is one shared instance. It is cleared here and at the end so that sizes counted
    // in this test do not include, or leak into, other tests.
    GrassSceneBridge::Instance().Clear();
    GroundDraw draw;
    GrassGeometryRegistry registry(64);
    GrassDrawMemo memo;
    std::unordered_map<std::uint64_t, std::uint32_t> occurrences;
    const InteractiveGrassSettings settings = Configured();
    // The lambda captures by reference, so the edits made to draw between calls are what the next
    // publish sees. The occurrence counters are deliberately shared by the calls and not reset per
    // frame.
    const auto publish = [&](std::uint64_t frame) {
        return Fast::PublishNativePicaGrassSurface(draw.view, frame, occurrences, settings, true, true, true, registry,
                                                   memo, 11, 2, false);
    };
    // Decoding the texture the first time advances the source generation: keys
    // change once.
    {
        // A separate memo takes the entry made under the old generation and is then dropped. The
        // memo under test starts empty, and the bridge and counters are cleared so that the first
        // real publish is occurrence one.
        GrassDrawMemo warm;
        Fast::PublishNativePicaGrassSurface(draw.view, 1, occurrences, settings, true, true, true, registry, warm, 11,
                                            2, false);
        GrassSceneBridge::Instance().Clear();
        occurrences.clear();
    }
    EXPECT_TRUE(publish(1));
    EXPECT_EQ(memo.entries.size(), 1u);
    EXPECT_EQ(GrassSceneBridge::Instance().Size(), 1u);
    // A camera move is a refresh, not a new resolution: the stored mesh keeps its
    // geometry.
    draw.view.light_binding.worldToView = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, -2, -10, 1};
    draw.Rows(4, {1, 0, 0, 1, 0, 1, 0, -2, 0, 0, 1, -10});
    EXPECT_TRUE(publish(2));
    EXPECT_EQ(memo.entries.size(), 1u);
    EXPECT_EQ(GrassSceneBridge::Instance().Size(), 2u) << "a second occurrence within the counters' frame";
    // A moved object is resolved again and replaces its entry.
    draw.Component(20, 3, 3.5f);
    EXPECT_TRUE(publish(3));
    EXPECT_EQ(memo.entries.size(), 1u);
    EXPECT_EQ(memo.entries.begin()->second.mesh->worldFromLocal[3], 3.5f);
    // A remembered rejection answers without resolving.
    GroundDraw other;
    other.Unconfigure();
    // Its own geometry identity gives this draw its own memo entry, so a remembered rejection
    // raises the count from 1 to 2.
    other.view.geometry_identity = 0x7000;
    other.Bind();
    EXPECT_FALSE(Fast::PublishNativePicaGrassSurface(other.view, 3, occurrences, settings, true, true, true, registry,
                                                     memo, 11, 2, false));
    EXPECT_EQ(memo.entries.size(), 2u);
    // A per-frame rejection is not remembered.
    GroundDraw skinned;
    skinned.uniforms[0] |= 1u << 2;
    // Again a distinct identity: had this rejection been stored, the count would be 3 instead of
    // staying at 2.
    skinned.view.geometry_identity = 0x8000;
    skinned.Bind();
    EXPECT_FALSE(Fast::PublishNativePicaGrassSurface(skinned.view, 3, occurrences, settings, true, true, true, registry,
                                                     memo, 11, 2, false));
    EXPECT_EQ(memo.entries.size(), 2u);
    GrassSceneBridge::Instance().Clear();
}

// Profile counters need the switch on from the start of the process.
int MemoCounterChecks() {
    GroundDraw draw;
    GrassGeometryRegistry registry(64);
    std::unordered_map<std::uint64_t, std::uint32_t> occurrences;
    const InteractiveGrassSettings settings = Configured();
    // The first sight of the texture decodes it and so advances the source
    // generation.
    GrassDrawMemo warm;
    Fast::PublishNativePicaGrassSurface(draw.view, 1, occurrences, settings, true, true, true, registry, warm, 11, 2,
                                        false);
    // The frame is opened after the warming call so that its miss and its stage calls stay out of
    // the counts.
    OpenGrassStageProfileFrame(1);
    GrassDrawMemo memo;
    for (int i = 0; i < 3; ++i) {
        Fast::PublishNativePicaGrassSurface(draw.view, 1, occurrences, settings, true, true, true, registry, memo, 11,
                                            2, false);
    }
    const GrassStageFrame& frame = CurrentGrassStageFrame();
    // Only the presence of the variable is tested here; the second child sets it to 0, which
    // selects the branch without reuse.
    const bool reuse = std::getenv("CORVANE_GRASS_DRAW_MEMO") == nullptr;
    if (reuse) {
        // Three equal draws give one miss and then two hits. With reuse off all three miss, but
        // the signature still repeats twice, since repeats are counted even when they are not
        // served.
        if (frame.memo_miss != 1 || frame.memo_hit != 2 || frame.signature_repeat != 2 || frame.clip_same != 2)
            return 1;
    } else if (frame.memo_miss != 3 || frame.memo_hit != 0 || frame.signature_repeat != 2) {
        return 2;
    }
    // Both stages run once per publish, 3 in total, whether or not the memo supplied the mesh.
    if (frame.calls[static_cast<int>(GrassStage::Source)] != 3 ||
        frame.calls[static_cast<int>(GrassStage::Publish)] != 3) {
        return 3;
    }
    return 0;
}

TEST(NativePicaGrassPublishingProcess, MemoCountersAndTheReuseSwitch) {
    // The threadsafe style starts the test binary afresh for each child, so a switch read once per
    // process is not already fixed by earlier tests. Variables set inside the statement do not
    // reach the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("CORVANE_GRASS_PROFILE", "1", 1);
            unsetenv("CORVANE_GRASS_DRAW_MEMO");
            std::exit(MemoCounterChecks());
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            setenv("CORVANE_GRASS_PROFILE", "1", 1);
            setenv("CORVANE_GRASS_DRAW_MEMO", "0", 1);
            std::exit(MemoCounterChecks());
        },
        ::testing::ExitedWithCode(0), "");
}

// Diagnostic line caps, counted over one process.
int LineCapChecks() {
    GroundDraw draw;
    Recogniser recogniser;
    const InteractiveGrassSettings settings = Configured();
    // 200 draws exceed both caps, 128 for source lines and 48 for UV lines. The 100 rejected draws
    // below likewise exceed their cap of 64.
    for (int i = 0; i < 200; ++i) recogniser.Run(draw.view, settings);  // source and UV lines
    GroundDraw wrapped;
    wrapped.textures[0].wrap_s = 1;
    wrapped.Bind();
    for (int i = 0; i < 100; ++i) recogniser.Run(wrapped.view, settings);  // rejection lines
    return 0;
}

TEST(NativePicaGrassRecognitionProcess, DiagnosticLinesStopAtTheirCaps) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Parent and child both compute this path: the child sends its stderr there, and the parent
    // reads the file once the child has exited. Exit code 9 marks a failed redirection.
    const std::string path = ::testing::TempDir() + "grass_recognition_lines.txt";
    EXPECT_EXIT(
        {
            setenv("TAVRO_GRASS_DIAGNOSTICS", "1", 1);
            if (std::freopen(path.c_str(), "w", stderr) == nullptr) std::exit(9);
            std::exit(LineCapChecks());
        },
        ::testing::ExitedWithCode(0), "");
    std::FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    int source = 0;
    int uv = 0;
    int rejected = 0;
    char line[1024];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        const std::string text(line);
        // A search from position 0 that returns 0 is a prefix test. Were a line longer than the
        // buffer, fgets would split it, and the remainder would normally lack the prefix and not
        // be counted.
        if (text.rfind("TAVRO grass source draw: ", 0) == 0) ++source;
        if (text.rfind("TAVRO grass UV: ", 0) == 0) ++uv;
        if (text.rfind("TAVRO grass configured source rejected: ", 0) == 0) {
            ++rejected;
            // The newline in the pattern requires the reason to be the last field of the line.
            EXPECT_NE(text.find("reason=unsupported texture wrap\n"), std::string::npos) << text;
        }
    }
    std::fclose(file);
    std::remove(path.c_str());
    EXPECT_EQ(source, 128);
    EXPECT_EQ(uv, 48);
    EXPECT_EQ(rejected, 64);
}

// Overlay lines: each exclusion once per geometry and reason, the eight program lines once per
// geometry and overlay version.
int OverlayLineChecks() {
    InteractiveGrassSettings settings = Configured();
    GroundDraw draw;
    draw.Unconfigure();
    Recogniser recogniser;
    // Three equal runs must print the eight program lines once. The three wrapped draws below add
    // a single exclusion line, which makes the nine lines the parent expects.
    for (int i = 0; i < 3; ++i) recogniser.Run(draw.view, settings, true, false);
    GroundDraw wrapped;
    wrapped.Unconfigure();
    wrapped.textures[0].wrap_s = 1;
    wrapped.Bind();
    for (int i = 0; i < 3; ++i) recogniser.Run(wrapped.view, settings, true, false);
    return 0;
}

TEST(NativePicaGrassRecognitionProcess, OverlayLinesArePrintedOncePerKey) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = ::testing::TempDir() + "grass_overlay_lines.txt";
    EXPECT_EXIT(
        {
            setenv("CORVANE_GRASS_MASK_DIAGNOSTICS", "", 1);
            if (std::freopen(path.c_str(), "w", stderr) == nullptr) std::exit(9);
            std::exit(OverlayLineChecks());
        },
        ::testing::ExitedWithCode(0), "");
    std::FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::vector<std::string> lines;
    char line[1024];
    while (std::fgets(line, sizeof line, file) != nullptr) lines.emplace_back(line);
    std::fclose(file);
    std::remove(path.c_str());
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0].rfind("CORVANE_GRASS_MASK program native=0000000000000099 rgba8=0000000000000077 order=2 "
                             "supported=1 translucent=0 alpha_test=0 compare=1 reference=0 primary=[1,1] ",
                             0),
              0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("CORVANE_GRASS_MASK geometry draw_content=000000000000000c ", 0), 0u) << lines[1];
    for (std::size_t stage = 0; stage < 6; ++stage) {
        EXPECT_EQ(lines[2 + stage].rfind("CORVANE_GRASS_MASK tev stage=" + std::to_string(stage) + " words=[", 0), 0u)
            << lines[2 + stage];
    }
    // The whole line is compared, including its newline. The settings hold no mask rule, and the
    // hash printed is the one Unconfigure gave the texture.
    EXPECT_EQ(lines[8],
              "CORVANE_GRASS_MASK excluded=unsupported texture wrap order=2 native=0000000000000099 "
              "rule_hash=0000000000000077\n");
}

}  // namespace
