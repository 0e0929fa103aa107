/*
 * Checks which settings the pass accepts and how they are reduced to the transport key.
 * ValidatePassSettings runs the nested validators first, then its own rules in a fixed order, and
 * returns the first message or an empty string. The tests start from DefaultPassSettings, change a
 * field or two and look at the message, the derived switches or the key. The key is a 64-bit
 * FNV-1a hash that must react to light transport settings and ignore the rest, and it is also
 * recomputed here without the hash class.
 */
#include "fast/tavro/gi/diffuse_gi_pass_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "fast/tavro/gi/diffuse_gi_fnv1a.h"
#include "gi_test_numbers.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

using gi_test::kInf;
using gi_test::kNaN;

TEST(DiffuseGiPassSettings, ValueInitialisedIsTheReferenceAndRefusedDefaultsAccepted) {
    // Value-initialised settings are not a usable starting point for the pass: they ask for SH
    // sums, which it does not build. Callers need DefaultPassSettings, where the SH order is 0.
    EXPECT_STREQ(ValidatePassSettings(PassSettings{}), "the runtime pass builds no SH sums (SH order must be 0)");
    const PassSettings d = DefaultPassSettings();
    EXPECT_STREQ(ValidatePassSettings(d), "");
    EXPECT_EQ(d.gather.sections, 1u);
    EXPECT_EQ(d.gather.radialSchedule, 2);
    EXPECT_EQ(d.gather.rotationSequence.mode, 1);
    EXPECT_EQ(d.gather.cache, 1);
    EXPECT_EQ(d.hierarchy.shOrder, 0u);
    EXPECT_TRUE(PassUsesHierarchy(d));
    EXPECT_FALSE(PassUsesShadingNormals(d));
}

TEST(DiffuseGiPassSettings, ChecksInOrder) {
    struct Case {
        const char* what;
        std::function<void(PassSettings&)> change;
        std::string message;
    };
    // Each row starts from valid defaults, so the message comes from its own change. NaN rows
    // matter because every ordered comparison with NaN is false: a test such as x < 0 || x > 1
    // would let it through. The limit of 1e6 passes because only finite and positive is asked for
    // here; the frame plan cuts it to the half-float range later.
    const Case cases[] = {
        {"64 sections", [](PassSettings& s) { s.gather.sections = 64; }, ""},
        {"65 sections", [](PassSettings& s) { s.gather.sections = 65; }, "more than 64 sections per pixel and frame"},
        {"continuous", [](PassSettings& s) { s.gather.maskMode = MaskMode::Continuous; },
         "the pass runs the centre rule (continuous intervals are the reference)"},
        {"continuous before sections",
         [](PassSettings& s) {
             // Both settings break a rule, so the message shows which check runs first.
             s.gather.maskMode = MaskMode::Continuous;
             s.gather.sections = 65;
         },
         "the pass runs the centre rule (continuous intervals are the reference)"},
        {"guiding", [](PassSettings& s) { s.gather.guiding = 1; },
         "guiding is not part of the runtime pass (M4: off, open point 20)"},
        {"SH backend", [](PassSettings& s) { s.gather.cache = 2; },
         "the SH backend is not part of the runtime pass (M4: off, open point 20)"},
        {"blue noise", [](PassSettings& s) { s.gather.rotationSequence.mode = 2; },
         "blue-noise rotations are not part of the runtime pass (M4: off, open point 20)"},
        {"footprint at top level", [](PassSettings& s) { s.gather.footprintLevel = 4; }, ""},
        {"footprint beyond levels", [](PassSettings& s) { s.hierarchy.levels = 4; },
         "footprint level beyond the hierarchy levels"},
        {"footprint ignored without hierarchy",
         [](PassSettings& s) {
             // Four levels end at index 3, which the default footprint level exceeds. The rule
             // applies only while the hierarchy is in use, and since the footprint and the cache
             // can each require it, both have to be switched off.
             s.hierarchy.levels = 4;
             s.gather.hierarchyFootprint = 0;
             s.gather.cache = 0;
         },
         ""},
        {"tiles differ", [](PassSettings& s) { s.temporal.tileLog2 = 1; },
         "the reconstruction tile must equal the rotation tile"},
        {"tiles may differ with fixed rotation",
         [](PassSettings& s) {
             // The tiles have to agree only when rotations vary across the tile; in mode 0 they do
             // not, so a different size is accepted.
             s.temporal.tileLog2 = 1;
             s.gather.rotationSequence.mode = 0;
         },
         ""},
        {"negative plane sine", [](PassSettings& s) { s.upsamplePlaneSine = -0.1; },
         "upsample surface tolerances out of range"},
        {"infinite plane depth", [](PassSettings& s) { s.upsamplePlaneDepth = kInf; },
         "upsample surface tolerances out of range"},
        {"NaN normal cosine", [](PassSettings& s) { s.upsampleNormalCosine = kNaN; },
         "upsample surface tolerances out of range"},
        {"normal cosine above 1", [](PassSettings& s) { s.upsampleNormalCosine = 1.01; },
         "upsample surface tolerances out of range"},
        {"hard-edge ratio above 1", [](PassSettings& s) { s.upsampleHardEdgeRatio = 1.5; },
         "upsample hard-edge ratio outside [0, 1]"},
        {"hard-edge ratio NaN", [](PassSettings& s) { s.upsampleHardEdgeRatio = kNaN; },
         "upsample hard-edge ratio outside [0, 1]"},
        {"zero output limit", [](PassSettings& s) { s.outputLimit = 0.0; }, "output limit must be finite and positive"},
        {"infinite output limit", [](PassSettings& s) { s.outputLimit = kInf; },
         "output limit must be finite and positive"},
        {"NaN output limit", [](PassSettings& s) { s.outputLimit = kNaN; }, "output limit must be finite and positive"},
        {"large output limit", [](PassSettings& s) { s.outputLimit = 1e6; }, ""},
    };
    for (const Case& c : cases) {
        PassSettings s = DefaultPassSettings();
        c.change(s);
        // The conversion to std::string makes this a comparison of text; two char pointers would
        // be compared by address.
        EXPECT_EQ(std::string(ValidatePassSettings(s)), c.message) << c.what;
    }
}

TEST(DiffuseGiPassSettings, NestedValidatorsComeFirstAndPassThrough) {
    PassSettings s = DefaultPassSettings();
    // Zero sectors break a rule of the nested gather validator and 65 sections one of the pass
    // itself. The nested text is not fixed here, only that it is neither empty nor the pass's own
    // message, so its wording may change freely.
    s.gather.sectors = 0;
    s.gather.sections = 65;
    EXPECT_STRNE(ValidatePassSettings(s), "");
    EXPECT_STRNE(ValidatePassSettings(s), "more than 64 sections per pixel and frame");
}

TEST(DiffuseGiPassSettings, HierarchyUseAndShadingNormalSwitch) {
    PassSettings s = DefaultPassSettings();
    // Schedule 0 switches the hierarchy off even though the cache is still on. With another
    // schedule, either the footprint or the cache is enough to need it.
    s.gather.radialSchedule = 0;
    EXPECT_FALSE(PassUsesHierarchy(s));
    s.gather.radialSchedule = 1;
    s.gather.hierarchyFootprint = 0;
    EXPECT_TRUE(PassUsesHierarchy(s));  // the cache alone needs the hierarchy
    s.gather.cache = 0;
    EXPECT_FALSE(PassUsesHierarchy(s));

    PassSettings n = DefaultPassSettings();
    // One call has to set four separate flags, because gather, temporal, filter and upsampling
    // each keep their own copy.
    SetPassShadingNormals(n, true);
    EXPECT_EQ(n.gather.shadingNormals, 1);
    EXPECT_EQ(n.temporal.shadingNormals, 1);
    EXPECT_EQ(n.filter.shadingNormals, 1);
    EXPECT_TRUE(n.upsampleShadingNormals);
    SetPassShadingNormals(n, false);
    EXPECT_FALSE(PassUsesShadingNormals(n));
    // A single stage is enough: the query is true as soon as the filter alone uses shading
    // normals.
    n.filter.shadingNormals = 1;
    EXPECT_TRUE(PassUsesShadingNormals(n));
}

TEST(DiffuseGiPassSettings, FnvStepMatchesThePublishedVector) {
    Fnv1a64 empty;
    // With no bytes added, the value is the FNV-1a offset basis, so hashing nothing does not give
    // 0.
    EXPECT_EQ(empty.Value(), 0xcbf29ce484222325ull);
    Fnv1a64 a;
    // The byte is xored in before the multiplication. The other order is plain FNV-1, which gives
    // a different value for the same byte.
    a.AddByte('a');
    EXPECT_EQ(a.Value(), 0xaf63dc4c8601ec8cull);
}

TEST(DiffuseGiPassSettings, TransportKeyFollowsOnlyLightTransport) {
    const PassSettings base = DefaultPassSettings();
    const auto source = GeometricNormalSource::ReconstructFromDepth;
    const std::uint64_t key = PassTransportKey(base, source);
    struct Case {
        const char* what;
        std::function<void(PassSettings&)> change;
        bool changes;
    };
    // The last column tells whether the key must change. The cycle length counts but the frame
    // index does not, otherwise the key would differ on every frame. Shading normals count only in
    // the gather; the temporal and filter flags do not touch the key.
    const Case cases[] = {
        {"frame", [](PassSettings& s) { s.gather.rotationSequence.frameIndex = 5; }, false},
        {"threads", [](PassSettings& s) { s.gather.threads = 8; }, false},
        {"temporal", [](PassSettings& s) { s.temporal.alphaMin = 0.5; s.temporal.shadingNormals = 1; }, false},
        {"filter", [](PassSettings& s) { s.filter.levels = 2; s.filter.shadingNormals = 1; }, false},
        {"upsample", [](PassSettings& s) { s.upsamplePlaneSine = 0.2; s.upsampleShadingNormals = true; }, false},
        {"output limit", [](PassSettings& s) { s.outputLimit = 10.0; }, false},
        {"own-surface cosine without shading normals", [](PassSettings& s) { s.gather.ownSurfaceCosine = 0.5; },
         false},
        {"gather shading normals", [](PassSettings& s) { s.gather.shadingNormals = 1; }, true},
        {"radius", [](PassSettings& s) { s.gather.radius = 2.0; }, true},
        {"cycle", [](PassSettings& s) { s.gather.rotationSequence.cycle = 3; }, true},
        {"hierarchy levels", [](PassSettings& s) { s.hierarchy.levels = 6; }, true},
        {"guided accessibility", [](PassSettings& s) { s.gather.guideAccessibility = 1; }, true},
    };
    for (const Case& c : cases) {
        // Each row works on its own copy, so changes do not add up from one row to the next.
        PassSettings s = base;
        c.change(s);
        EXPECT_EQ(PassTransportKey(s, source) != key, c.changes) << c.what;
    }
    // The normal source is not part of the settings but is still hashed, as the same settings give
    // different lighting with other normals.
    EXPECT_NE(PassTransportKey(base, GeometricNormalSource::FaceNormals), key);

    // With shading normals on, their tolerances join the key.
    PassSettings shaded = base;
    shaded.gather.shadingNormals = 1;
    PassSettings shaded2 = shaded;
    // The same change left the key alone in the table above, where gather shading normals were
    // off. A tolerance that is not in use must not alter the key.
    shaded2.gather.ownSurfaceCosine = 0.5;
    EXPECT_NE(PassTransportKey(shaded, source), PassTransportKey(shaded2, source));
}

TEST(DiffuseGiPassSettings, TransportKeyMatchesAnIndependentHash) {
    // The key of the defaults recomputed word by word from the member list.
    const PassSettings s = DefaultPassSettings();
    // Doubles enter the hash by bit pattern, not by value, so 0.0 and -0.0 would give different
    // keys.
    const auto bits = [](double v) {
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        return u;
    };
    // The order is part of the key. A member added to the hash needs its word at the same place
    // here, and a changed default needs its number changed. Integers and flags take a full 64-bit
    // word too, whatever their type in the settings.
    const std::uint64_t words[] = {bits(1.0), bits(0.5), 1,  64, bits(0.5), 2,          16,    bits(2.0),
                                   bits(0.5), 0,          1,  bits(0.002), bits(0.00001), 1, bits(0.001), 1,
                                   2,         7,          1,  1,  1,          4,     bits(1.0), 0,
                                   0,         5,          bits(0.001), bits(0.9995), 0, 0};
    // The offset basis and the prime below are written out again instead of using Fnv1a64, so an
    // error in that class cannot cancel itself out.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint64_t w : words)
        for (int i = 0; i < 8; ++i) {
            // Bytes go in lowest first, taken by shifts, so the result does not depend on the
            // machine's byte order. The word 64 gives 0x40 and then seven zero bytes; these leave
            // the xor unchanged but still multiply, so the word width affects the key. The product
            // wraps modulo 2^64, as FNV requires.
            h ^= (w >> (8 * i)) & 0xff;
            h *= 0x100000001b3ull;
        }
    EXPECT_EQ(PassTransportKey(s, GeometricNormalSource::ReconstructFromDepth), h);
}

}  // namespace
