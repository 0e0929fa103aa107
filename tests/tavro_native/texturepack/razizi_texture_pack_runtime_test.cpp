/*
 * Drives the texture pack runtime through its background work and checks what callers see in
 * resolve results, polls and status snapshots. Tests put pack files in a temporary folder under
 * names made from the hash of seeded texture bytes, so a lookup hits only if test and runtime
 * agree on the hash flavour. A WorkerGate stops one kind of work at its start, which makes states
 * such as Pending or busy visible without sleeping; WaitUntilIdle then drains the queues before
 * results are compared. A gate is declared ahead of its runtime, because the hook points into the
 * gate and the runtime's destructor can still run work.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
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

// An 8x8 RGBA8 texture whose bytes make its new-flavour hash.
struct PackTexture {
    std::vector<std::uint8_t> native;
    std::vector<std::uint8_t> rgba8;
    RaziziTextureRequest Request() const {
        return {.width = 8, .height = 8, .format = 0, .mipLevel = 0, .nativeBytes = native, .rgba8Bytes = rgba8};
    }
    std::uint64_t Hash() const { return ComputeRaziziTextureHash(Request(), true); }
    // Built from the new hash, so a pack finds a file of this name only if its pack.json turns the
    // new hash on. Dumps are expected under the same name.
    std::string FileName() const { return MakeRaziziTextureFilename(8, 8, Hash(), 0, 0); }
};

// Fills both buffers with one value; 256 bytes are 8 * 8 texels of 4 bytes. Tests that need
// textures with different hashes pass different seeds.
PackTexture MakeTexture(std::uint8_t seed) {
    PackTexture texture;
    texture.native.assign(256, seed);
    texture.rgba8.assign(256, seed);
    return texture;
}

// The pack's parent becomes the user folder, so the default dump folder also lands inside the
// test's temporary directory.
RaziziTexturePackConfiguration LoadingFrom(const std::filesystem::path& pack) {
    RaziziTexturePackConfiguration configuration;
    configuration.loadCustomTextures = true;
    configuration.userDirectory = pack.parent_path();
    configuration.loadDirectory = pack;
    return configuration;
}

// A pack folder that uses the new hash, holding `files` (name -> fixture image).
std::filesystem::path MakePack(const std::filesystem::path& root, const std::filesystem::path& images,
                               const std::map<std::string, std::string>& files) {
    const auto pack = root / "pack";
    // Has to come first: WriteText creates the pack folder, and copy_file does not create missing
    // parents.
    WriteText(pack / "pack.json", R"({"options": {"use_new_hash": true}})");
    for (const auto& [name, image] : files) std::filesystem::copy_file(images / image, pack / name);
    return pack;
}

// A configuration equal to the current one must not start work. The first of the 100 calls queues
// the rebuild, and the other 99 leave the count at 1.
TEST(RaziziTexturePackRuntime, RepeatedConfigureRebuildsOnce) {
    tavro_test::TempDir dir;
    WorkerGate gate;
    Impl runtime(gate.Hook(), NoEnvironment());
    EXPECT_EQ(runtime.ResolveOrQueue(MakeTexture(1).Request()).status, RaziziResolveStatus::Disabled);
    runtime.Reload();  // not configured: nothing
    for (int i = 0; i < 100; ++i) runtime.Configure(LoadingFrom(dir.Path() / "missing"));
    runtime.WaitUntilIdle();
    EXPECT_EQ(gate.Started(Work::Rebuild), 1);
    const RaziziTexturePackStatus status = runtime.Snapshot();
    EXPECT_EQ(status.lastError, "");  // a missing pack folder is not an error
    EXPECT_EQ(status.generation, 3u);  // commit and publish
    EXPECT_EQ(status.indexedTextures, 0u);
    EXPECT_FALSE(status.busy);
    EXPECT_FALSE(status.useNewHash);  // no pack.json: legacy hash
    EXPECT_EQ(status.loadFolder, dir.Path() / "missing");
    // Without an explicit dump folder the path is built from the user folder and the title id as
    // 16 hex digits, here the default id 0.
    EXPECT_EQ(status.dumpFolder, dir.Path() / "dump" / "textures" / "0000000000000000");
}

// Each row gives the variables and the caller's configuration, then the folders and title id
// expected after resolving. The second half checks which path spellings the runtime treats as a
// change.
TEST(RaziziTexturePackRuntime, EnvironmentAndFolderRules) {
    struct Row {
        const char* name;
        std::map<std::string, std::string> environment;
        RaziziTexturePackConfiguration given;
        std::filesystem::path user;
        std::filesystem::path load;
        std::uint64_t titleId;
    };
    // The caller's values are chosen to show up in the result: the "." segment must be normalised
    // away, and title 5 tells an ignored variable from one that was read as 0.
    RaziziTexturePackConfiguration chosen;
    chosen.loadDirectory = "chosen/./pack";
    chosen.titleId = 5;
    const std::vector<Row> rows = {
        {"APPDATA names the user folder", {{"APPDATA", "/data"}}, {}, "/data/Razizi", "", 0},
        {"the user variable wins over APPDATA", {{"APPDATA", "/data"}, {"TAVRO_RAZIZI_USER_DIRECTORY", "/u/../v"}}, {},
         "/v", "", 0},
        {"an empty user variable is ignored", {{"APPDATA", "/data"}, {"TAVRO_RAZIZI_USER_DIRECTORY", ""}}, {},
         "/data/Razizi", "", 0},
        {"the platform folder without APPDATA", {{"XDG_DATA_HOME", "/xdg"}}, {}, "/xdg/Razizi", "", 0},
        {"the load variable wins over the caller", {{"APPDATA", "/d"}, {"TAVRO_RAZIZI_LOAD_DIRECTORY", "/env/pack/"}},
         chosen, "/d/Razizi", "/env/pack/", 5},
        {"an empty load variable is ignored", {{"APPDATA", "/d"}, {"TAVRO_RAZIZI_LOAD_DIRECTORY", ""}}, chosen,
         "/d/Razizi", "chosen/pack", 5},
        {"title 0x1F", {{"APPDATA", "/d"}, {"TAVRO_RAZIZI_TITLE_ID", "0x1F"}}, chosen, "/d/Razizi", "chosen/pack", 0x1F},
        {"title 12G is ignored", {{"APPDATA", "/d"}, {"TAVRO_RAZIZI_TITLE_ID", "12G"}}, chosen, "/d/Razizi",
         "chosen/pack", 5},
        {"title -1 is ignored", {{"APPDATA", "/d"}, {"TAVRO_RAZIZI_TITLE_ID", "-1"}}, chosen, "/d/Razizi", "chosen/pack", 5},
        {"an empty title is ignored", {{"APPDATA", "/d"}, {"TAVRO_RAZIZI_TITLE_ID", ""}}, chosen, "/d/Razizi",
         "chosen/pack", 5},
    };
    for (const Row& row : rows) {
        // Null means the variable is not set, while an empty string means it is set but empty; the
        // rows cover both. The returned pointer refers to text owned by the row, which outlives
        // the call.
        const RaziziEnvironmentReader environment = [&row](const char* name) -> const char* {
            const auto found = row.environment.find(name);
            return found == row.environment.end() ? nullptr : found->second.c_str();
        };
        const RaziziTexturePackConfiguration resolved = ResolveRaziziConfiguration(row.given, environment);
        EXPECT_EQ(resolved.userDirectory, row.user) << row.name;
        // Paths compare element by element, and a trailing separator adds an empty last element.
        // "/env/pack/" therefore matches only if the separator was kept.
        EXPECT_EQ(resolved.loadDirectory, row.load) << row.name;
        EXPECT_EQ(resolved.titleId, row.titleId) << row.name;
    }
    // Without any variable the user folder is below the current folder.
    const RaziziTexturePackConfiguration fallback = ResolveRaziziConfiguration({}, NoEnvironment());
    EXPECT_EQ(fallback.userDirectory, (std::filesystem::current_path() / "Razizi").lexically_normal());

    // Spellings that normalise alike do not rebuild; a trailing separator does.
    WorkerGate gate;
    Impl runtime(gate.Hook(), NoEnvironment());
    RaziziTexturePackConfiguration a;
    a.userDirectory = "/tmp/none";
    // This and the next spelling both normalise to "/tmp/none/pack", so the second Configure sees
    // an equal configuration.
    a.loadDirectory = "/tmp/none/x/../pack";
    runtime.Configure(a);
    a.loadDirectory = "/tmp/none/./pack";
    runtime.Configure(a);
    runtime.WaitUntilIdle();
    EXPECT_EQ(gate.Started(Work::Rebuild), 1);
    // Normalising keeps the trailing separator, so this path differs from "/tmp/none/pack" and
    // counts as a new folder.
    a.loadDirectory = "/tmp/none/pack/";
    runtime.Configure(a);
    runtime.WaitUntilIdle();
    EXPECT_EQ(gate.Started(Work::Rebuild), 2);
}

// Reloads that arrive while a rebuild is running are merged: however many there are, one further
// rebuild covers them.
TEST(RaziziTexturePackRuntime, ReloadsDuringARebuildPublishOnce) {
    tavro_test::TempDir dir;
    WorkerGate gate;
    Impl runtime(gate.Hook(), NoEnvironment());
    runtime.Configure(LoadingFrom(dir.Path() / "pack"));
    runtime.WaitUntilIdle();
    // Taken while idle, so the later difference counts only what the three reloads published.
    const std::uint64_t before = runtime.Generation();

    gate.Hold(Work::Rebuild);
    runtime.Reload();
    // Starts are counted over the gate's whole life. The rebuild from Configure was the first, so
    // 2 means the first reload has reached the gate.
    gate.WaitStarted(Work::Rebuild, 2);
    EXPECT_TRUE(runtime.Snapshot().busy);
    // Both calls come while the second rebuild is held, which makes its result outdated before it
    // can be published.
    runtime.Reload();
    runtime.Reload();
    gate.Release(Work::Rebuild);
    runtime.WaitUntilIdle();
    // The held rebuild was outdated and published nothing; one more ran and published.
    EXPECT_EQ(gate.Started(Work::Rebuild), 3);
    // The generation moves by one publication only; the three Reload calls do not raise it
    // themselves.
    EXPECT_EQ(runtime.Generation(), before + 1);
    EXPECT_FALSE(runtime.Snapshot().busy);
}

// Follows one texture from before the index exists to a decoded replacement, and checks that
// ResolveOrQueue answers at once in each state even though the work behind it is held.
TEST(RaziziTexturePackRuntime, ResolvesWithoutWaitingForTheDecode) {
    tavro_test::TempDir dir;
    ASSERT_TRUE(MakeImages(dir.Path() / "images"));
    const PackTexture texture = MakeTexture(3);
    const auto pack = MakePack(dir.Path(), dir.Path() / "images", {{texture.FileName(), "blue_2x2.png"}});
    WorkerGate gate;
    Impl runtime(gate.Hook(), NoEnvironment());
    // Held before the configuration starts it: a rebuild that began first could publish before the
    // early request.
    gate.Hold(Work::Rebuild);
    runtime.Configure(LoadingFrom(pack));
    // Before the first publication: Pending with no hash.
    gate.WaitStarted(Work::Rebuild, 1);
    const RaziziTextureResolveResult early = runtime.ResolveOrQueue(texture.Request());
    EXPECT_EQ(early.status, RaziziResolveStatus::Pending);
    EXPECT_EQ(early.hash, 0u);
    EXPECT_FALSE(early.hashKnown);
    // Must be set before the first resolve that can find the file. Otherwise the decode could
    // finish during the loop and some frames would see Ready.
    gate.Hold(Work::Load);
    gate.Release(Work::Rebuild);
    // Returns although loads are held, which also shows that the early request left no load
    // queued.
    runtime.WaitUntilIdle();
    EXPECT_EQ(runtime.Snapshot().indexedTextures, 1u);

    for (int frame = 0; frame < 5; ++frame) {
        const RaziziTextureResolveResult pending = runtime.ResolveOrQueue(texture.Request());
        EXPECT_EQ(pending.status, RaziziResolveStatus::Pending);
        EXPECT_EQ(pending.hash, texture.Hash());
        EXPECT_TRUE(pending.hashKnown);
        EXPECT_TRUE(pending.newHash);
        // Polling needs only the hash, so a caller can ask again without passing the texture
        // bytes.
        EXPECT_EQ(runtime.PollQueued(texture.Hash()).status, RaziziResolveStatus::Pending);
    }
    gate.WaitStarted(Work::Load, 1);
    EXPECT_EQ(runtime.Snapshot().pendingLoads, 1u);
    // The index alone answers this: Missing comes back while the worker is still held in the load.
    const RaziziTextureResolveResult missing = runtime.ResolveOrQueue(MakeTexture(4).Request());
    EXPECT_EQ(missing.status, RaziziResolveStatus::Missing);
    gate.Release(Work::Load);
    runtime.WaitUntilIdle();
    EXPECT_EQ(gate.Started(Work::Load), 1);  // one job for five resolves
    const RaziziTextureResolveResult ready = runtime.PollQueued(texture.Hash());
    ASSERT_EQ(ready.status, RaziziResolveStatus::Ready);
    EXPECT_EQ(ready.replacement->width, 2u);
    // Pixels are RGBA, so index 2 is the blue byte of the first texel.
    EXPECT_EQ((*ready.replacement->rgba8)[2], 255);  // blue
}

// One texture has two names here: replacements are looked up by the flavour the pack asks for,
// while dumps are written under the new hash.
TEST(RaziziTexturePackRuntime, DumpAndLookupUseTheirOwnHashFlavours) {
    tavro_test::TempDir dir;
    ASSERT_TRUE(MakeImages(dir.Path() / "images"));
    // Bytes that differ from texel to texel, so the legacy hash (of detiled texels) differs from the new one.
    PackTexture texture = MakeTexture(7);
    // The buffer has 256 bytes, so i runs from 0 to 255 and no value repeats.
    for (std::size_t i = 0; i < texture.native.size(); ++i) texture.native[i] = static_cast<std::uint8_t>(i);
    texture.rgba8 = texture.native;
    const std::uint64_t legacy = ComputeRaziziTextureHash(texture.Request(), false);
    // Stops the test if the two flavours agree, since the checks below could not then tell which
    // one was used.
    ASSERT_NE(legacy, texture.Hash());
    // A pack without pack.json looks textures up by the legacy hash; dumps always carry the new one.
    const auto pack = dir.Path() / "pack";
    // Made by hand rather than with MakePack, which would write a pack.json that turns the new
    // hash on.
    std::filesystem::create_directories(pack);
    std::filesystem::copy_file(dir.Path() / "images" / "blue_2x2.png",
                               pack / MakeRaziziTextureFilename(8, 8, legacy, 0, 0));
    WorkerGate gate;
    Impl runtime(gate.Hook(), NoEnvironment());
    RaziziTexturePackConfiguration configuration = LoadingFrom(pack);
    configuration.dumpTextures = true;
    runtime.Configure(configuration);
    runtime.WaitUntilIdle();
    ASSERT_FALSE(runtime.Snapshot().useNewHash);

    // This single call queues both jobs: the load under the legacy hash and the dump under the new
    // one.
    const RaziziTextureResolveResult first = runtime.ResolveOrQueue(texture.Request());
    EXPECT_EQ(first.status, RaziziResolveStatus::Pending);
    EXPECT_EQ(first.hash, legacy);
    EXPECT_TRUE(first.hashKnown);
    EXPECT_FALSE(first.newHash);
    runtime.WaitUntilIdle();
    const auto dumpFolder = dir.Path() / "dump" / "textures" / "0000000000000000";
    EXPECT_TRUE(std::filesystem::exists(dumpFolder / texture.FileName()));
    EXPECT_FALSE(std::filesystem::exists(dumpFolder / MakeRaziziTextureFilename(8, 8, legacy, 0, 0)));
    const RaziziTextureResolveResult ready = runtime.PollQueued(legacy);
    ASSERT_EQ(ready.status, RaziziResolveStatus::Ready);
    EXPECT_EQ((*ready.replacement->rgba8)[2], 255);  // blue
    EXPECT_EQ(runtime.Snapshot().lastError, "");

    // ETC1 under the legacy flavour needs the decoded pixels; without them nothing is looked up.
    runtime.Configure(LoadingFrom(pack));
    runtime.WaitUntilIdle();
    // ETC1 stores a 4x4 block in 8 bytes, so an 8x8 texture has 4 blocks, or 32 bytes.
    const std::vector<std::uint8_t> etc1(32, 3);
    const RaziziTextureResolveResult failed = runtime.ResolveOrQueue(
        {.width = 8, .height = 8, .format = 12, .mipLevel = 0, .nativeBytes = etc1, .rgba8Bytes = {}});
    EXPECT_EQ(failed.status, RaziziResolveStatus::Failed);
    EXPECT_EQ(failed.hash, 0u);
    // The flag, not the zero in the hash field, tells the caller that no hash could be made.
    EXPECT_FALSE(failed.hashKnown);
    EXPECT_EQ(runtime.Snapshot().lastError, "legacy Razizi hash requires decoded RGBA8 bytes");
    // Still the one load from the first half: a texture without a hash never reaches the load
    // queue.
    EXPECT_EQ(gate.Started(Work::Load), 1);
}

// One runtime goes through several states of the same pack, so each step depends on the files and
// replacements left by the step before.
TEST(RaziziTexturePackRuntime, ReplacementsAcrossReloadFailureAndFolderChange) {
    tavro_test::TempDir dir;
    ASSERT_TRUE(MakeImages(dir.Path() / "images"));
    const PackTexture good = MakeTexture(5);
    const PackTexture corrupt = MakeTexture(6);
    const auto pack = MakePack(dir.Path(), dir.Path() / "images",
                               {{good.FileName(), "blue_2x2.png"}, {corrupt.FileName(), "truncated.png"}});
    WorkerGate gate;
    Impl runtime(gate.Hook(), NoEnvironment());
    runtime.Configure(LoadingFrom(pack));
    runtime.WaitUntilIdle();
    runtime.ResolveOrQueue(good.Request());
    runtime.ResolveOrQueue(corrupt.Request());
    runtime.WaitUntilIdle();
    ASSERT_EQ(runtime.PollQueued(good.Hash()).status, RaziziResolveStatus::Ready);
    // A corrupt file stays Failed, and is not decoded again, until the pack is reloaded.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(runtime.ResolveOrQueue(corrupt.Request()).status, RaziziResolveStatus::Failed);
        // Draining in each frame lets a wrongly queued retry start, so the load count below would
        // show it.
        runtime.WaitUntilIdle();
    }
    // One load for the good file and one for the corrupt file; the three repeated requests added
    // none.
    EXPECT_EQ(gate.Started(Work::Load), 2);
    EXPECT_EQ(runtime.Snapshot().failedTextureCount, 1u);
    EXPECT_NE(runtime.Snapshot().lastError.find("unable to decode custom texture"), std::string::npos);

    // After Reload the old replacement serves until the new decode lands.
    std::filesystem::copy_file(dir.Path() / "images" / "yellow_2x2.png", pack / good.FileName(),
                               std::filesystem::copy_options::overwrite_existing);
    // The file name, and with it the hash, stays the same while the content changes. Only a reload
    // makes the runtime try this texture again.
    std::filesystem::copy_file(dir.Path() / "images" / "blue_2x2.png", pack / corrupt.FileName(),
                               std::filesystem::copy_options::overwrite_existing);
    runtime.Reload();
    runtime.WaitUntilIdle();
    // Set after the reload's rebuild has finished, so only the new decodes are stopped.
    gate.Hold(Work::Load);
    const RaziziTextureResolveResult stale = runtime.ResolveOrQueue(good.Request());
    ASSERT_EQ(stale.status, RaziziResolveStatus::Ready);
    EXPECT_EQ((*stale.replacement->rgba8)[2], 255);  // still blue
    // A failure leaves no old image to serve, so after the reload this texture goes back to
    // Pending, while the good one stays Ready.
    EXPECT_EQ(runtime.ResolveOrQueue(corrupt.Request()).status, RaziziResolveStatus::Pending);
    gate.Release(Work::Load);
    runtime.WaitUntilIdle();
    const RaziziTextureResolveResult fresh = runtime.PollQueued(good.Hash());
    ASSERT_EQ(fresh.status, RaziziResolveStatus::Ready);
    // Yellow is 255, 255, 0. Red at 255 and blue at 0 together rule out the old blue image.
    EXPECT_EQ((*fresh.replacement->rgba8)[0], 255);  // yellow
    EXPECT_EQ((*fresh.replacement->rgba8)[2], 0);
    EXPECT_EQ(runtime.PollQueued(corrupt.Hash()).status, RaziziResolveStatus::Ready);

    // A corrupt file over a decoded replacement removes it: Failed, not the old image.
    std::filesystem::copy_file(dir.Path() / "images" / "empty.png", pack / good.FileName(),
                               std::filesystem::copy_options::overwrite_existing);
    runtime.Reload();
    runtime.WaitUntilIdle();
    // The reload decodes nothing by itself; this request queues the decode whose failure replaces
    // the old image.
    runtime.ResolveOrQueue(good.Request());
    runtime.WaitUntilIdle();
    EXPECT_EQ(runtime.PollQueued(good.Hash()).status, RaziziResolveStatus::Failed);
    EXPECT_EQ(runtime.Snapshot().lastError, "custom texture has an invalid file size");

    // A folder change drops every replacement at once.
    auto elsewhere = LoadingFrom(dir.Path() / "other");
    // Held before Configure so that the answers between the folder change and the new index can be
    // seen.
    gate.Hold(Work::Rebuild);
    runtime.Configure(elsewhere);
    // This texture was Ready with a blue image, despite its name. Pending shows that the
    // replacement went away in Configure itself, not when the new index is published.
    EXPECT_EQ(runtime.PollQueued(corrupt.Hash()).status, RaziziResolveStatus::Pending);
    EXPECT_EQ(runtime.ResolveOrQueue(corrupt.Request()).status, RaziziResolveStatus::Pending);
    gate.Release(Work::Rebuild);
    runtime.WaitUntilIdle();
    // The new folder does not exist, so its index is empty and the state settles at Missing.
    EXPECT_EQ(runtime.PollQueued(corrupt.Hash()).status, RaziziResolveStatus::Missing);
    // Loading switched off answers Disabled with the hash known.
    elsewhere.loadCustomTextures = false;
    runtime.Configure(elsewhere);
    runtime.WaitUntilIdle();
    const RaziziTextureResolveResult off = runtime.ResolveOrQueue(good.Request());
    EXPECT_EQ(off.status, RaziziResolveStatus::Disabled);
    EXPECT_TRUE(off.hashKnown);
    // The current folder has no pack.json, so the hash reported here is of the legacy flavour.
    EXPECT_FALSE(off.newHash);
}

// A top-down bitmap whose height is beyond the limit fails its own texture, with the file and the
// reason, while the pack and its other replacements stay loaded.
TEST(RaziziTexturePackRuntime, RefusedImageFailsOnlyItsTexture) {
    tavro_test::TempDir dir;
    ASSERT_TRUE(MakeImages(dir.Path() / "images"));
    const PackTexture good = MakeTexture(7);
    const PackTexture tall = MakeTexture(8);
    const auto pack = MakePack(dir.Path(), dir.Path() / "images", {{good.FileName(), "blue_2x2.png"}});
    // A BMP file header of 14 bytes and an info header of 40 bytes, with no pixel data after them;
    // the image has to be refused from its header.
    std::string bitmap(54, '\0');
    // Writes 32 bits in little-endian order, as BMP requires: 40 becomes the bytes 40, 0, 0, 0.
    const auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bitmap[at + i] = static_cast<char>(value >> (8 * i));
    };
    bitmap[0] = 'B';
    bitmap[1] = 'M';
    put(10, 54);
    put(14, 40);
    put(18, 1);
    // A negative BMP height means rows run from top to bottom. The size limit has to apply to the
    // magnitude, 16385, because the signed value is below any upper limit.
    put(22, static_cast<std::uint32_t>(-16385));
    // Two 16-bit fields in one write: 1 plane in the low half and 24 bits per pixel in the high
    // half.
    put(26, 1 | (24u << 16));
    WriteText(pack / tall.FileName(), bitmap);
    Impl runtime({}, NoEnvironment());
    runtime.Configure(LoadingFrom(pack));
    runtime.WaitUntilIdle();
    runtime.ResolveOrQueue(tall.Request());
    runtime.ResolveOrQueue(good.Request());
    runtime.WaitUntilIdle();
    EXPECT_EQ(runtime.PollQueued(tall.Hash()).status, RaziziResolveStatus::Failed);
    EXPECT_EQ(runtime.PollQueued(good.Hash()).status, RaziziResolveStatus::Ready);
    const RaziziTexturePackStatus status = runtime.Snapshot();
    // The refused file still counts as indexed; its failure is counted separately.
    EXPECT_EQ(status.indexedTextures, 2u);
    EXPECT_EQ(status.failedTextureCount, 1u);
    EXPECT_EQ(status.lastError,
              "unable to decode custom texture " + (pack / tall.FileName()).string() + ": image is too large");
}

// Destroying the runtime must finish queued work, not discard it. The block ends without
// WaitUntilIdle, so the counts after it depend on the destructor.
TEST(RaziziTexturePackRuntime, DestructorDrainsEveryQueue) {
    tavro_test::TempDir dir;
    ASSERT_TRUE(MakeImages(dir.Path() / "images"));
    const PackTexture texture = MakeTexture(7);
    const auto pack = MakePack(dir.Path(), dir.Path() / "images", {{texture.FileName(), "blue_2x2.png"}});
    // Lives outside the block because its counts are read after the runtime is gone.
    WorkerGate gate;
    {
        Impl runtime(gate.Hook(), NoEnvironment());
        auto configuration = LoadingFrom(pack);
        configuration.dumpTextures = true;
        // An explicit dump folder is used as it stands, without the "textures" and title id levels
        // of the default path.
        configuration.dumpDirectory = dir.Path() / "dump";
        runtime.Configure(configuration);
        runtime.WaitUntilIdle();
        gate.Hold(Work::Load);
        runtime.ResolveOrQueue(texture.Request());
        gate.WaitStarted(Work::Load, 1);
        runtime.Reload();
        // Needed before the block ends, since a load that stays held would keep the destructor
        // waiting.
        gate.Release(Work::Load);
    }
    EXPECT_EQ(gate.Started(Work::Rebuild), 2);
    EXPECT_EQ(gate.Started(Work::Load), 1);
    EXPECT_EQ(gate.Started(Work::Dump), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "dump" / texture.FileName()));
}

TEST(RaziziTexturePackRuntime, DumpsEachTextureOnce) {
    tavro_test::TempDir dir;
    WorkerGate gate;
    Impl runtime(gate.Hook(), NoEnvironment());
    RaziziTexturePackConfiguration configuration;
    configuration.dumpTextures = true;
    configuration.userDirectory = dir.Path();
    // Appears in the folder name padded to 16 hex digits, leading zeros included.
    configuration.titleId = 0x0004000000055D00ull;
    // A folder where older versions put the temporary "pack.json" is passed over and kept.
    const auto folder = dir.Path() / "dump" / "textures" / "0004000000055D00";
    std::filesystem::create_directories(folder / "pack.json.tmp");
    runtime.Configure(configuration);
    runtime.WaitUntilIdle();
    // The file is there before any texture is requested. It turns the new hash on because dumped
    // names carry that hash, so the folder can serve as a pack.
    EXPECT_EQ(ReadText(folder / "pack.json"),
              "{\n    \"author\": \"razizi\",\n    \"version\": \"1.0.0\",\n    \"description\": \"A graphics pack\",\n"
              "    \"options\": {\n        \"skip_mipmap\": false,\n        \"flip_png_files\": true,\n"
              "        \"use_new_hash\": true\n    }\n}");
    // Only the folder made above may remain, so the runtime must have removed or renamed any
    // temporary file of its own.
    EXPECT_EQ(tavro_test::TemporariesBeside(folder / "pack.json"),
              std::vector<std::filesystem::path>{folder / "pack.json.tmp"});

    std::vector<std::uint8_t> native(64 * 32 * 4, 9), rgba(64 * 32 * 4, 9);
    const RaziziTextureRequest wide{.width = 64, .height = 32, .format = 0, .mipLevel = 0, .nativeBytes = native,
                                    .rgba8Bytes = rgba};
    for (int frame = 0; frame < 5; ++frame) {
        // Loading is off, so the answer is Disabled, yet the same call still queues the dump.
        EXPECT_EQ(runtime.ResolveOrQueue(wide).status, RaziziResolveStatus::Disabled);
    }
    // A width of 48 is not a power of two. This texture is passed over without an error, so the
    // dump count below stays at 1.
    std::vector<std::uint8_t> odd(48 * 32 * 4, 1);
    runtime.ResolveOrQueue({.width = 48, .height = 32, .format = 0, .mipLevel = 0, .nativeBytes = odd, .rgba8Bytes = odd});
    runtime.WaitUntilIdle();
    EXPECT_EQ(gate.Started(Work::Dump), 1);
    const auto dumped = folder / MakeRaziziTextureFilename(64, 32, ComputeRaziziTextureHash(wide, true), 0, 0);
    EXPECT_TRUE(std::filesystem::exists(dumped));
    EXPECT_EQ(runtime.Snapshot().dumpedCount, 1u);
    EXPECT_EQ(runtime.Snapshot().lastError, "");

    // Missing decoded bytes are reported; an existing file is left alone, an empty one rewritten.
    runtime.ResolveOrQueue({.width = 8, .height = 8, .format = 0, .mipLevel = 0, .nativeBytes = native, .rgba8Bytes = {}});
    // Read without waiting for the worker, so the error has to be set by the call itself.
    EXPECT_EQ(runtime.Snapshot().lastError, "Razizi texture dump requires decoded RGBA8 bytes");
    const PackTexture kept = MakeTexture(11);
    const PackTexture empty = MakeTexture(12);
    WriteText(folder / kept.FileName(), "keep me");
    WriteText(folder / empty.FileName(), "");
    runtime.ResolveOrQueue(kept.Request());
    runtime.ResolveOrQueue(empty.Request());
    runtime.WaitUntilIdle();
    EXPECT_EQ(ReadText(folder / kept.FileName()), "keep me");
    EXPECT_GT(std::filesystem::file_size(folder / empty.FileName()), 0u);
    // The 64x32 texture and the rewritten empty file make 2; the file left alone is not counted.
    EXPECT_EQ(runtime.Snapshot().dumpedCount, 2u);
}

// A texture counts as dumped only once its file is written, so a failed write must leave it open
// for another try.
TEST(RaziziTexturePackRuntime, FailedDumpIsQueuedAgain) {
    tavro_test::TempDir dir;
    WorkerGate gate;
    Impl runtime(gate.Hook(), NoEnvironment());
    RaziziTexturePackConfiguration configuration;
    configuration.dumpTextures = true;
    configuration.userDirectory = dir.Path();
    configuration.dumpDirectory = dir.Path() / "dump";
    runtime.Configure(configuration);
    // Configuring prepares the dump folder in the background. Without this wait the worker could
    // create it again while the test swaps it for a file.
    runtime.WaitUntilIdle();
    const PackTexture texture = MakeTexture(13);
    // A file where the dump folder should be makes the write fail.
    std::filesystem::remove_all(dir.Path() / "dump");
    WriteText(dir.Path() / "dump", "not a folder");
    runtime.ResolveOrQueue(texture.Request());
    runtime.WaitUntilIdle();
    // Searching backwards from position 0 can match only at the start, so this is a prefix check;
    // the rest of the message is left open.
    EXPECT_EQ(runtime.Snapshot().lastError.rfind("unable to create texture dump directory: ", 0), 0u)
        << runtime.Snapshot().lastError;
    EXPECT_EQ(runtime.Snapshot().dumpedCount, 0u);
    std::filesystem::remove(dir.Path() / "dump");
    // The same texture again, now that the path is free: a second dump starts and this one is
    // counted.
    runtime.ResolveOrQueue(texture.Request());
    runtime.WaitUntilIdle();
    EXPECT_EQ(gate.Started(Work::Dump), 2);
    EXPECT_EQ(runtime.Snapshot().dumpedCount, 1u);
}

// The other tests here build their own Impl, so they leave the shared instance unconfigured and it
// answers Disabled.
TEST(RaziziTexturePackRuntime, ProcessWideInstance) {
    EXPECT_EQ(&RaziziTexturePackRuntime::Instance(), &RaziziTexturePackRuntime::Instance());
    EXPECT_EQ(RaziziTexturePackRuntime::Instance().ResolveMaterialOrQueue(1, 1).status, RaziziResolveStatus::Disabled);
}

// Equality decides whether Configure starts a rebuild. Folders compare by path elements, so a
// doubled separator makes no difference, while another title id does.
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
