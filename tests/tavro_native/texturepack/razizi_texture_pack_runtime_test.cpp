#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"

namespace Tavro::Renderer {
namespace {

// Without texture-pack support the runtime must never claim a replacement, a material or a pack
// hash, however it was configured.
TEST(RaziziTexturePackRuntime, NeverLoadsAPack) {
    RaziziTexturePackRuntime& runtime = RaziziTexturePackRuntime::Instance();
    EXPECT_EQ(&runtime, &RaziziTexturePackRuntime::Instance());

    RaziziTexturePackConfiguration configuration;
    configuration.dumpTextures = true;
    configuration.loadCustomTextures = true;
    configuration.loadDirectory = "packs";
    runtime.Configure(configuration);
    runtime.SetHashAliases({{.native = 1, .original = 2, .modern = true}});
    runtime.Reload();
    runtime.ReportMaterialUploadFailure(7, 1, "upload failed");
    runtime.ReportMaterialSeams(7, 1, "seams");

    const std::array<std::uint8_t, 64> bytes{};
    RaziziTextureRequest request;
    request.width = 8;
    request.height = 8;
    request.nativeBytes = bytes;
    const RaziziTextureResolveResult resolved = runtime.ResolveOrQueue(request);
    for (const RaziziTextureResolveResult& result : {resolved, runtime.PollQueued(7)}) {
        EXPECT_EQ(result.status, RaziziResolveStatus::Disabled);
        EXPECT_EQ(result.hash, 0u);
        EXPECT_FALSE(result.hashKnown);
        EXPECT_EQ(result.replacement, nullptr);
    }
    const RaziziMaterialResolveResult material = runtime.ResolveMaterialOrQueue(7, 0);
    EXPECT_EQ(material.status, RaziziResolveStatus::Disabled);
    EXPECT_EQ(material.material, nullptr);
    EXPECT_FALSE(material.preview.has_value());
    EXPECT_EQ(runtime.Generation(), 0u);
    EXPECT_EQ(runtime.MaterialRevision(), 0u);

    const RaziziTexturePackStatus status = runtime.Snapshot();
    EXPECT_FALSE(status.loadCustomTextures);
    EXPECT_FALSE(status.dumpTextures);
    EXPECT_FALSE(status.busy);
    EXPECT_EQ(status.indexedTextures, 0u);
    EXPECT_TRUE(status.loadFolder.empty());
    EXPECT_EQ(status.lastError, "texture packs are not available in this build");
}

TEST(RaziziTexturePackConfiguration, FoldersCompareAsPaths) {
    RaziziTexturePackConfiguration a;
    a.loadDirectory = "packs//title";
    RaziziTexturePackConfiguration b;
    b.loadDirectory = "packs/title";
    EXPECT_EQ(a, b);
    b.titleId = 1;
    EXPECT_FALSE(a == b);
}

}  // namespace
}  // namespace Tavro::Renderer
