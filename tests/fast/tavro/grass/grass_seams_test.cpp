#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/grass/interactive_grass_pass.h"
#include "fast/tavro/grass/pica_grass_texture_coordinates.h"
#include "fast/tavro/grass/visual_clock.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Tavro;

// The pass's folder is handed on but not made while nothing is placed; a signature store whose file does
// not exist yet is not created by loading it, nor by observing textures.
TEST(GrassSeams, PathsAreStoredAndNeverTouched) {
    const tavro_test::TempDir root;
    const std::filesystem::path placements = root.Path() / "grass_placements_v1";
    const std::filesystem::path signatures = root.Path() / "grass_texture_signatures.bin";

    InteractiveGrassPass pass;
    NriInteropContext context;
    EXPECT_FALSE(pass.Initialize(nullptr, nullptr, context.shaderCompiler, nullptr, nullptr, 1, true, 0, nullptr));
    EXPECT_EQ(pass.UnavailableReason(), "interactive grass device is unavailable");
    pass.SetCacheDirectory(placements);
    EXPECT_EQ(pass.CacheDirectory(), placements);
    pass.ResetTemporalState();
    pass.Shutdown();

    GrassTextureSourceCache& cache = GrassTextureSourceCache::Instance();
    EXPECT_EQ(&cache, &GrassTextureSourceCache::Instance());
    cache.SetSignatureStore(signatures);
    EXPECT_EQ(cache.SignatureStore(), signatures);
    const std::vector<std::uint8_t> texels(4 * 4 * 4, 0x7F);
    cache.ObserveDecoded(0x1234, 4, 4, texels);

    EXPECT_FALSE(std::filesystem::exists(placements));
    EXPECT_FALSE(std::filesystem::exists(signatures));
    EXPECT_TRUE(std::filesystem::is_empty(root.Path()));
    cache.SetSignatureStore({});
    cache.Clear();
}

}  // namespace

namespace {

// A text without the affine lines is not eligible and keeps the identity; the names are the owner's.
TEST(GrassTextureCoordinateSeams, DecodeRefusesApplyKeepsTheInputNamesAreTheOwners) {
    const std::vector<std::uint8_t> uniforms(1616);
    const Fast::Tavro::PicaGrassTextureCoordinateTransform transform =
        Fast::Tavro::DecodePicaGrassTextureCoordinateTransform("void main() {}", "void main() {}", uniforms, 2,
                                                               nullptr, nullptr);
    EXPECT_NE(transform.eligibility, 0u);
    EXPECT_STREQ(Fast::Tavro::PicaGrassTextureCoordinateEligibilityName(transform.eligibility),
                 "unsupported vertex program");
    const std::array<float, 2> uv = Fast::Tavro::ApplyPicaGrassTextureCoordinateTransform(transform, {0.25f, -3.0f});
    EXPECT_EQ(uv, (std::array<float, 2>{0.25f, -3.0f}));
    EXPECT_STREQ(Fast::Tavro::PicaGrassTextureCoordinateEligibilityName(0), "applied");
    EXPECT_STREQ(Fast::Tavro::PicaGrassTextureCoordinateEligibilityName(7), "invalid transform");
    EXPECT_STREQ(Fast::Tavro::PicaGrassTextureCoordinateEligibilityName(8), "unknown");
}

// One process-wide clock, which a title reset may reset at any time.
TEST(VisualClock, IsOneInstanceAndResets) {
    VisualClock& clock = VisualClock::Instance();
    EXPECT_EQ(&clock, &VisualClock::Instance());
    clock.Reset();
    clock.Reset();
}

}  // namespace
