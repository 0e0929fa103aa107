/*
 * Runs the texture pack runtime with its background work: files go into a pack, Configure or
 * Reload rebuilds the index, a first resolve queues a material's load and a later one returns it.
 * WaitUntilIdle between such steps makes the outcome certain, while the gate holds or counts work
 * where a test must look in between. A generation ties resolves and reports to one index, so a
 * resolve with an outdated one is answered as Disabled. The material revision is separate and
 * moves when configuration, material sources or preview change.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "tavro_native/texturepack/razizi_texture_identity.h"
#include "tavro_native/texturepack/razizi_texture_pack_impl.h"
#include "tavro_test/temp_dir.h"
#include "texture_pack_test_support.h"

namespace Tavro::Renderer {
namespace {

using namespace TexturePackTest;
using Impl = RaziziTexturePackRuntime::Impl;
using Work = Impl::Work;

// The hash comes from the file name, so the same text serves for several materials. It names no
// map and sets no parameter.
constexpr const char* kMinimalDescriptor = R"({"schema": "corvane.pbr-material", "version": 1})";

// An 8x8 texture whose bytes make its new-flavour hash.
struct MaterialTexture {
    std::vector<std::uint8_t> bytes;
    RaziziTextureRequest Request() const {
        return {.width = 8, .height = 8, .format = 0, .mipLevel = 0, .nativeBytes = bytes, .rgba8Bytes = bytes};
    }
    // The flag has to agree with use_new_hash in the pack.json that SetUp writes. With the other
    // flavour, file names built from this hash would not belong to the texture.
    std::uint64_t Hash() const { return ComputeRaziziTextureHash(Request(), true); }
};

class PbrMaterials : public ::testing::Test {
protected:
    // The images are made beside the pack, not in it, so the index sees just those a test copies.
    void SetUp() override {
        ASSERT_TRUE(MakeImages(dir.Path() / "images"));
        WriteText(Pack() / "pack.json", R"({"options": {"use_new_hash": true}})");
        // 8 x 8 pixels of four bytes make 256, the RGBA8 size of the request.
        texture.bytes.assign(256, 42);
    }
    std::filesystem::path Pack() const { return dir.Path() / "pack"; }
    // Creates missing folders and replaces an existing file. The revision test needs the latter to
    // put another picture under the same name.
    void Copy(const std::string& image, const std::string& name) {
        std::filesystem::create_directories((Pack() / name).parent_path());
        std::filesystem::copy_file(dir.Path() / "images" / image, Pack() / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The name under which the pack supplies a colour replacement for the texture, built from its
    // size and hash.
    std::string Replacement() const { return MakeRaziziTextureFilename(8, 8, texture.Hash(), 0, 0); }
    // The sixteen-digit hash followed by the suffix, as in HASH_n.png. This form is accepted where
    // the tex1 form with the same suffix is refused.
    std::string Sidecar(const char* suffix) const { return Hex16(texture.Hash()) + suffix; }
    // Passing false keeps the same pack and switches loading off, so the two configurations differ
    // in that flag alone.
    RaziziTexturePackConfiguration Loading(bool load = true) const {
        RaziziTexturePackConfiguration configuration;
        configuration.loadCustomTextures = load;
        configuration.userDirectory = dir.Path();
        configuration.loadDirectory = Pack();
        return configuration;
    }
    // Asks with the generation current at the moment of the call. Tests of outdated generations
    // call the runtime directly instead.
    RaziziMaterialResolveResult Resolve(std::uint64_t hash) {
        return runtime.ResolveMaterialOrQueue(hash, runtime.Generation());
    }
    // Resolves, lets the worker load and resolves again.
    RaziziMaterialResolveResult Load(std::uint64_t hash) {
        (void)Resolve(hash);
        // Without this wait the second resolve could still find the load unfinished.
        runtime.WaitUntilIdle();
        return Resolve(hash);
    }

    tavro_test::TempDir dir;
    MaterialTexture texture;
    WorkerGate gate;
    // Declared last and therefore destroyed first: its hook comes from the gate, and its files lie
    // in the temporary folder.
    Impl runtime{gate.Hook(), NoEnvironment()};
};

TEST_F(PbrMaterials, StatesBeforeAndAfterPublishing) {
    Copy("blue_2x2.png", Replacement());
    Copy("yellow_2x2.png", Sidecar("_n.png"));
    const std::uint64_t hash = texture.Hash();
    EXPECT_EQ(Resolve(hash).status, RaziziResolveStatus::Disabled);  // never configured

    // The hold must be in place before Configure, or the rebuild could be over before the test
    // looks.
    gate.Hold(Work::Rebuild);
    runtime.Configure(Loading());
    // Waits until the rebuild has started and is stopped at the gate, so Pending is certain and
    // not a matter of timing.
    gate.WaitStarted(Work::Rebuild, 1);
    EXPECT_EQ(Resolve(hash).status, RaziziResolveStatus::Pending);
    gate.Release(Work::Rebuild);
    runtime.WaitUntilIdle();

    // No file in the pack carries this hash, so the finished index answers Missing rather than
    // Pending.
    EXPECT_EQ(Resolve(0x1234).status, RaziziResolveStatus::Missing);
    const RaziziMaterialResolveResult ready = Load(hash);
    ASSERT_EQ(ready.status, RaziziResolveStatus::Ready);
    EXPECT_FALSE(ready.preview.has_value());
    const std::uint64_t generation = runtime.Generation();
    EXPECT_EQ(ready.material->generation, generation);
    EXPECT_EQ(ready.material->hash, hash);
    EXPECT_TRUE(ready.material->newHash);
    // The material is loaded, yet asking with the previous generation gets Disabled: the
    // generation is checked before the loaded material is offered.
    EXPECT_EQ(runtime.ResolveMaterialOrQueue(hash, generation - 1).status, RaziziResolveStatus::Disabled);

    runtime.Configure(Loading(false));
    runtime.WaitUntilIdle();
    EXPECT_EQ(Resolve(hash).status, RaziziResolveStatus::Disabled);
    // Switching loading off also drops the materials already loaded.
    EXPECT_EQ(runtime.Snapshot().loadedMaterialCount, 0u);
}

// What the editor reads to tell a material no draw shows: a draw's ask counts while loading is on,
// through rebuilds, until the configuration changes.
TEST_F(PbrMaterials, AMaterialIsAskedForUntilTheConfigurationChanges) {
    Copy("yellow_2x2.png", Sidecar("_n.png"));
    const std::uint64_t hash = texture.Hash();
    runtime.Configure(Loading(false));
    runtime.WaitUntilIdle();
    (void)Resolve(hash);
    EXPECT_FALSE(runtime.MaterialAsked(hash));  // no material is looked up without loading

    runtime.Configure(Loading());
    runtime.WaitUntilIdle();
    // The resolve made while loading was off has not been remembered.
    EXPECT_FALSE(runtime.MaterialAsked(hash));
    (void)runtime.ResolveMaterialOrQueue(hash, runtime.Generation() - 1);  // a draw of an older index asks too
    EXPECT_TRUE(runtime.MaterialAsked(hash));
    EXPECT_FALSE(runtime.MaterialAsked(hash + 1));
    runtime.Reload();
    runtime.WaitUntilIdle();
    EXPECT_TRUE(runtime.MaterialAsked(hash));

    RaziziTexturePackConfiguration other = Loading();
    // This folder is never created. What ends the record of the ask is that the configuration
    // differs.
    other.loadDirectory = dir.Path() / "other";
    runtime.Configure(other);
    runtime.WaitUntilIdle();
    EXPECT_FALSE(runtime.MaterialAsked(hash));
}

TEST_F(PbrMaterials, NormalOnlyMaterialSharesTheDecodedReplacement) {
    Copy("blue_2x2.png", Replacement());
    Copy("yellow_2x2.png", Sidecar("_n.png"));
    runtime.Configure(Loading());
    runtime.WaitUntilIdle();
    const RaziziMaterialResolveResult ready = Load(texture.Hash());
    ASSERT_EQ(ready.status, RaziziResolveStatus::Ready);
    const RaziziPbrMaterial& material = *ready.material;
    ASSERT_NE(material.baseColor, nullptr);
    // The replacement found by name keeps the path as listed, unlike a colour named in a
    // descriptor, whose path is canonical.
    EXPECT_EQ(material.baseColor->source, Pack() / Replacement());
    ASSERT_NE(material.maps[0], nullptr);
    // Byte 0 is red, which yellow has and blue lacks; byte 2 is blue, the other way round.
    // Swapping the two pictures would fail both checks.
    EXPECT_EQ((*material.maps[0]->rgba8)[0], 255);  // yellow
    EXPECT_EQ((*material.baseColor->rgba8)[2], 255);  // blue
    for (std::size_t slot = 1; slot < 4; ++slot) EXPECT_EQ(material.maps[slot], nullptr) << slot;

    // The texture path finds the colour already decoded.
    const RaziziTextureResolveResult replacement = runtime.ResolveOrQueue(texture.Request());
    // Waiting before the count below matters: a second load queued by mistake would have started
    // by then and show up in it.
    runtime.WaitUntilIdle();
    EXPECT_EQ(replacement.status, RaziziResolveStatus::Ready);
    // Compares pointers, so the two paths must share one decoded image and not merely hold equal
    // pixels.
    EXPECT_EQ(replacement.replacement, material.baseColor);
    // A single load decoded both the normal map and the colour.
    EXPECT_EQ(gate.Started(Work::Load), 1);
    EXPECT_EQ(runtime.Snapshot().loadedMaterialCount, 1u);
    EXPECT_EQ(runtime.Snapshot().loadedTextureCount, 1u);
}

TEST_F(PbrMaterials, ReusesADecodedReplacementAndDecodesANamedColour) {
    Copy("blue_2x2.png", Replacement());
    Copy("yellow_2x2.png", Sidecar("_n.png"));
    runtime.Configure(Loading());
    runtime.WaitUntilIdle();
    (void)runtime.ResolveOrQueue(texture.Request());
    runtime.WaitUntilIdle();
    // The opposite order to the test above: the texture path decodes the replacement first, and
    // the material must then pick up that same object.
    const auto decoded = runtime.PollQueued(texture.Hash()).replacement;
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(Load(texture.Hash()).material->baseColor, decoded);

    // A colour the descriptor names is decoded from its own file and never becomes the replacement.
    Copy("yellow_2x2.png", "colour.png");
    WriteText(Pack() / (Hex16(texture.Hash()) + ".material.json"),
              R"({"schema": "corvane.pbr-material", "version": 1, "baseColor": {"texture": "colour.png"}})");
    runtime.Reload();
    runtime.WaitUntilIdle();
    const RaziziMaterialResolveResult named = Load(texture.Hash());
    ASSERT_EQ(named.status, RaziziResolveStatus::Ready);
    // The colour named in the JSON wins over the replacement that is still in the pack.
    EXPECT_EQ(named.material->baseColor->source, std::filesystem::canonical(Pack() / "colour.png"));
    // If the two were mixed up, plain texture draws would get the material's own colour. The check
    // passes whether the poll returns the replacement or nothing.
    EXPECT_NE(runtime.PollQueued(texture.Hash()).replacement, named.material->baseColor);
}

TEST_F(PbrMaterials, CorruptMapFails) {
    Copy("blue_2x2.png", Replacement());
    Copy("truncated.png", Sidecar("_n.png"));
    runtime.Configure(Loading());
    runtime.WaitUntilIdle();
    EXPECT_EQ(Load(texture.Hash()).status, RaziziResolveStatus::Failed);
    // Only the start is compared, since the rest depends on the path and the decoder.
    EXPECT_EQ(runtime.Snapshot().lastError.rfind("unable to decode custom texture ", 0), 0u) << runtime.Snapshot().lastError;
    EXPECT_EQ(runtime.Snapshot().failedMaterialCount, 1u);
    // Not retried until a rebuild.
    EXPECT_EQ(Resolve(texture.Hash()).status, RaziziResolveStatus::Failed);
    runtime.WaitUntilIdle();
    // The count stays at the one failed attempt. The wait above gives a wrongly queued retry time
    // to appear.
    EXPECT_EQ(gate.Started(Work::Load), 1);
}

TEST_F(PbrMaterials, ADescriptorChangeReachesTheNextGeneration) {
    Copy("blue_2x2.png", Replacement());
    const auto descriptor = Pack() / (Hex16(texture.Hash()) + ".material.json");
    WriteText(descriptor, R"({"schema": "corvane.pbr-material", "version": 1, "specularLevel": 0.5})");
    runtime.Configure(Loading());
    runtime.WaitUntilIdle();
    const auto first = Load(texture.Hash()).material;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parameters.specularLevel, 0.5f);

    WriteText(descriptor, R"({"schema": "corvane.pbr-material", "version": 1, "specularLevel": 2})");
    // Loads are held before the reload so that the state between the new index and the new
    // material can be observed.
    gate.Hold(Work::Load);
    runtime.Reload();
    // Returns although loads are held, because the rebuild queues none by itself; the resolve
    // below does.
    runtime.WaitUntilIdle();
    // The last loaded version is answered while the new one loads.
    const RaziziMaterialResolveResult reloading = Resolve(texture.Hash());
    EXPECT_EQ(reloading.status, RaziziResolveStatus::Ready);
    // The same object as before, not a reload of it, so a draw keeps its material while the edit
    // is on its way.
    EXPECT_EQ(reloading.material, first);
    gate.Release(Work::Load);
    runtime.WaitUntilIdle();
    EXPECT_EQ(Resolve(texture.Hash()).material->parameters.specularLevel, 2.0f);

    // A broken descriptor keeps the last loaded version; the index error is reported.
    WriteText(descriptor, R"({"schema": "corvane.pbr-material", "version": 2})");
    runtime.Reload();
    runtime.WaitUntilIdle();
    const RaziziMaterialResolveResult broken = Resolve(texture.Hash());
    EXPECT_EQ(broken.status, RaziziResolveStatus::Ready);
    // The 2 is the specular level from the last good descriptor, not the version number of the
    // broken one.
    EXPECT_EQ(broken.material->parameters.specularLevel, 2.0f);
    EXPECT_EQ(runtime.Snapshot().lastError,
              "PBR material " + Hex16(texture.Hash()) + ": unsupported material schema, version or shading model");

    // Once its files are gone the material leaves the caches.
    std::filesystem::remove(descriptor);
    runtime.Reload();
    runtime.WaitUntilIdle();
    // The blue replacement is still in the pack, but a replacement alone makes no material. A
    // broken descriptor keeps the loaded version; a removed one does not.
    EXPECT_EQ(Resolve(texture.Hash()).status, RaziziResolveStatus::Missing);
    EXPECT_EQ(runtime.Snapshot().loadedMaterialCount, 0u);
}

TEST_F(PbrMaterials, BrokenMaterialsReportTheSmallestHash) {
    // Written out of order on purpose. As unsigned numbers 7 is the smallest, whereas a signed
    // comparison would take 8000000000000000 as negative and put it first.
    for (const char* name : {"8000000000000000", "7", "FFFF000000000000"}) {
        WriteText(Pack() / (std::string(name) + ".material.json"), R"({"schema": "x", "version": 1})");
    }
    WriteText(Pack() / "1.material.json", kMinimalDescriptor);
    runtime.Configure(Loading());
    runtime.WaitUntilIdle();
    EXPECT_EQ(runtime.Snapshot().lastError,
              "PBR material 0000000000000007: unsupported material schema, version or shading model");
    // Index errors count as failures before anything is resolved. The valid material 1 is not
    // among the three.
    EXPECT_EQ(runtime.Snapshot().failedMaterialCount, 3u);
    EXPECT_EQ(Resolve(0x7).status, RaziziResolveStatus::Failed);
    EXPECT_EQ(Load(0x1).status, RaziziResolveStatus::Ready);  // no maps, no colour
    EXPECT_EQ(Resolve(0x1).material->baseColor, nullptr);
}

TEST_F(PbrMaterials, CatalogIsInUnsignedOrder) {
    for (const char* name : {"FFFF000000000000", "1", "8000000000000000"}) {
        WriteText(Pack() / (std::string(name) + ".material.json"), kMinimalDescriptor);
    }
    // Asking before the first configuration gives an empty list rather than a failure.
    EXPECT_TRUE(runtime.MaterialCatalog().empty());
    runtime.Configure(Loading());
    runtime.WaitUntilIdle();
    std::vector<std::uint64_t> hashes;
    for (const RaziziMaterialCatalogEntry& entry : runtime.MaterialCatalog()) {
        hashes.push_back(entry.hash);
        EXPECT_EQ(entry.material.error, "");
    }
    // The order is numeric and unsigned. Signed values would come out as 8000000000000000,
    // FFFF000000000000, 1, as the first two have the top bit set.
    EXPECT_EQ(hashes, (std::vector<std::uint64_t>{1, 0x8000000000000000ull, 0xFFFF000000000000ull}));
}

TEST_F(PbrMaterials, PreviewRevisionAndSeams) {
    Copy("blue_2x2.png", Replacement());
    Copy("yellow_2x2.png", Sidecar("_n.png"));
    runtime.Configure(Loading());
    runtime.WaitUntilIdle();
    ASSERT_EQ(Load(texture.Hash()).status, RaziziResolveStatus::Ready);
    const std::uint64_t hash = texture.Hash();
    const std::uint64_t generation = runtime.Generation();
    const std::uint64_t revision = runtime.MaterialRevision();

    RaziziMaterialParameterPreview preview{hash, {}};
    preview.parameters.roughnessFactor = 0.5f;
    // An editor may set the same preview frame after frame. Ten equal calls advance the revision
    // once, so the renderer is not told of a change that did not happen.
    for (int frame = 0; frame < 10; ++frame) runtime.SetMaterialPreview(preview);
    EXPECT_EQ(runtime.MaterialRevision(), revision + 1);
    const RaziziMaterialResolveResult previewed = Resolve(hash);
    // The preview comes beside the material in the result; the loaded parameters are not
    // overwritten.
    ASSERT_TRUE(previewed.preview.has_value());
    EXPECT_EQ(previewed.preview->roughnessFactor, 0.5f);

    const std::string awaiting = "Awaiting a native draw with this material";
    EXPECT_EQ(runtime.MaterialSeamStatus(hash), awaiting);
    // Neither of these two reports sticks: the first is from a past generation, the second is for
    // a hash that has neither a material nor the preview.
    runtime.ReportMaterialSeams(hash, generation - 1, "stale");
    runtime.ReportMaterialSeams(hash + 1, generation, "other");
    EXPECT_EQ(runtime.MaterialSeamStatus(hash), awaiting);
    runtime.ReportMaterialSeams(hash, generation, "3 seams");
    EXPECT_EQ(runtime.MaterialSeamStatus(hash), "3 seams");
    EXPECT_EQ(runtime.MaterialSeamStatus(hash + 1), awaiting);

    // Another value clears the status; so does clearing the preview.
    preview.parameters.materialView = 1;
    runtime.SetMaterialPreview(preview);
    EXPECT_EQ(runtime.MaterialRevision(), revision + 2);
    EXPECT_EQ(runtime.MaterialSeamStatus(hash), awaiting);
    // Puts a status back, so that clearing the preview has something to clear.
    runtime.ReportMaterialSeams(hash, generation, "4 seams");
    runtime.SetMaterialPreview(std::nullopt);
    // Clearing twice counts once: the revision goes from +2 to +3, not to +4.
    runtime.SetMaterialPreview(std::nullopt);
    EXPECT_EQ(runtime.MaterialRevision(), revision + 3);
    EXPECT_EQ(runtime.MaterialSeamStatus(hash), awaiting);
    EXPECT_FALSE(Resolve(hash).preview.has_value());
    // Loading a material does not advance the revision.
    EXPECT_EQ(runtime.MaterialRevision(), revision + 3);
}

// A configuration moves the material revision once; its rebuild, and any later rebuild, moves it again
// only when the materials' sources changed, so the renderer keeps its history over a rescan of the
// same files.
TEST_F(PbrMaterials, ARebuildOfTheSameMaterialsKeepsTheRevision) {
    Copy("blue_2x2.png", Replacement());
    Copy("yellow_2x2.png", Sidecar("_n.png"));
    const std::uint64_t start = runtime.MaterialRevision();
    runtime.Configure(Loading());
    runtime.WaitUntilIdle();
    ASSERT_EQ(Load(texture.Hash()).status, RaziziResolveStatus::Ready);
    const std::uint64_t first = runtime.MaterialRevision();
    // Just the direction is checked here; exact advances are checked step by step below.
    EXPECT_GT(first, start);

    // Differs from the current configuration in dumping alone, so the packs and their materials
    // stay the same.
    RaziziTexturePackConfiguration dumping = Loading();
    dumping.dumpDirectory = dir.Path() / "dump";
    dumping.dumpTextures = true;
    struct Step {
        const char* name;
        std::function<void()> change;
        std::uint64_t advance;  // over the revision before the step
    };
    // The steps build on one another, so their order matters: the material removed is the one
    // added two steps earlier. Switching loading on takes 2, one for the configuration and one
    // because its rebuild finds materials where there were none. Changing only the dump settings
    // takes 1, as that rebuild finds the same sources.
    const std::vector<Step> steps{
        {"a rescan of the same files", [&] { runtime.Reload(); }, 0},
        {"another configuration with the same packs", [&] { runtime.Configure(dumping); }, 1},
        {"a rescan after it", [&] { runtime.Reload(); }, 0},
        {"another normal map under the same name", [&] {
             Copy("blue_2x2.png", Sidecar("_n.png"));
             // Moves the file's time forward, so it differs from its predecessor even if both
             // copies fall into the same tick of the file system's clock.
             std::filesystem::last_write_time(Pack() / Sidecar("_n.png"),
                                              std::filesystem::last_write_time(Pack() / Sidecar("_n.png")) +
                                                  std::chrono::seconds(5));
             runtime.Reload();
         }, 1},
        {"a material added", [&] {
             WriteText(Pack() / "1.material.json", kMinimalDescriptor);
             runtime.Reload();
         }, 1},
        {"the same again", [&] { runtime.Reload(); }, 0},
        {"the material removed", [&] {
             std::filesystem::remove(Pack() / "1.material.json");
             runtime.Reload();
         }, 1},
        {"loading switched off", [&] { runtime.Configure(Loading(false)); }, 1},
        {"a rescan without loading", [&] { runtime.Reload(); }, 0},
        {"loading switched on again", [&] { runtime.Configure(Loading()); }, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Read anew for each step, so an advance is relative and does not depend on the steps
        // before it.
        const std::uint64_t before = runtime.MaterialRevision();
        step.change();
        runtime.WaitUntilIdle();
        EXPECT_EQ(runtime.MaterialRevision(), before + step.advance);
    }
    // After all the switching the material must still load, not merely leave the counter right.
    EXPECT_EQ(Load(texture.Hash()).status, RaziziResolveStatus::Ready);
}

TEST_F(PbrMaterials, UploadFailureIsRecordedForTheCurrentGeneration) {
    Copy("blue_2x2.png", Replacement());
    Copy("yellow_2x2.png", Sidecar("_n.png"));
    runtime.Configure(Loading());
    runtime.WaitUntilIdle();
    ASSERT_EQ(Load(texture.Hash()).status, RaziziResolveStatus::Ready);
    const std::uint64_t generation = runtime.Generation();
    // A report from an earlier generation is about an index that has since been replaced, so it
    // must not count as a failure.
    runtime.ReportMaterialUploadFailure(texture.Hash(), generation - 1, "old");
    EXPECT_EQ(runtime.Snapshot().failedMaterialCount, 0u);
    runtime.ReportMaterialUploadFailure(texture.Hash(), generation, "PBR material X: no memory");
    EXPECT_EQ(runtime.Snapshot().lastError, "PBR material X: no memory");
    EXPECT_EQ(runtime.Snapshot().failedMaterialCount, 1u);
    // The failure is counted and its text kept, but the decoded material is still offered.
    EXPECT_EQ(Resolve(texture.Hash()).status, RaziziResolveStatus::Ready);  // the renderer decides
}

TEST_F(PbrMaterials, EditorImages) {
    // Accepted before the first configuration; a failure reaches only the result.
    const auto missing = Pack() / "missing.png";
    std::future<RaziziImageLoadResult> failed = runtime.LoadEditorImage(missing);
    // The time limit turns a request that is never served into a test failure instead of a hang.
    ASSERT_EQ(failed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const RaziziImageLoadResult failure = failed.get();
    EXPECT_EQ(failure.image, nullptr);
    EXPECT_EQ(failure.error, "unable to open custom texture " + missing.string());
    // An editor's failed image must not appear as an error of the pack.
    EXPECT_EQ(runtime.Snapshot().lastError, "");

    const RaziziImageLoadResult rows = runtime.LoadEditorImage(dir.Path() / "images" / "rows3.png").get();
    ASSERT_NE(rows.image, nullptr);
    EXPECT_EQ(rows.error, "");
    EXPECT_EQ((*rows.image->rgba8)[0], 255);  // the top row is red: file order
    // An editor image belongs to no texture and no index, so both numbers stay 0.
    EXPECT_EQ(rows.image->hash, 0u);
    EXPECT_EQ(rows.image->generation, 0u);
    // The replacement decoder's size bound holds for them too.
    const RaziziImageLoadResult huge = runtime.LoadEditorImage(dir.Path() / "images" / "huge.png").get();
    EXPECT_EQ(huge.image, nullptr);
    EXPECT_NE(huge.error.find("image is too large"), std::string::npos) << huge.error;
    runtime.WaitUntilIdle();
    EXPECT_EQ(runtime.Snapshot().pendingLoads, 0u);
    EXPECT_EQ(runtime.Snapshot().lastError, "");

    // Never dropped as stale, even across a configuration.
    gate.Hold(Work::Load);
    std::future<RaziziImageLoadResult> held = runtime.LoadEditorImage(dir.Path() / "images" / "blue_2x2.png");
    // Three editor loads have started before this one: missing, rows3 and huge. The held one is
    // therefore the fourth start.
    gate.WaitStarted(Work::Load, 4);
    // Requested while the first is held, so the configuration below arrives with one load started
    // and another outstanding.
    std::future<RaziziImageLoadResult> queued = runtime.LoadEditorImage(dir.Path() / "images" / "yellow_2x2.png");
    runtime.Configure(Loading());
    // Must come before the futures are read: the held load cannot finish until then, and get would
    // block for good.
    gate.Release(Work::Load);
    EXPECT_NE(held.get().image, nullptr);
    EXPECT_NE(queued.get().image, nullptr);
}

}  // namespace
}  // namespace Tavro::Renderer
