/*
 * Exercises the resource manager's cache through its public calls: identity, prefix stripping,
 * alternate assets, owners, dirtying, batches, unloading, writing and version checks. Apart from
 * the two plain tests at the top, the cases share a fixture whose Mount must succeed before
 * Manager() is asked for anything. Loads go from a path, identifier or CRC to one cached object,
 * so most checks compare pointers to tell a cache hit from a second read. Some cases write into
 * the folder behind Res() or change the manager's settings, so the order of steps within a test
 * matters.
 */
#include "vorn/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include "resource_test_support.h"
#include "tavro_test/machine_wait.h"
#include "vorn/Context.h"
#include "vorn/resource/File.h"
#include "vorn/resource/Resource.h"
#include "vorn/resource/archive/Archive.h"
#include "vorn/resource/archive/ArchiveManager.h"
#include "vorn/resource/type/Json.h"
#include "vorn/utils/crc64.h"

namespace {

using vorn_resource_test::IsLoadFailed;
using vorn_resource_test::JsonText;
using vorn_resource_test::ResourceTest;
using Vorn::ResourceIdentifier;

// Path and owner each take part in equality: changing either one alone makes the identifiers
// differ. The string and literal forms of the same path must agree in equality, since both reach
// the same cache entry.
TEST(ResourceIdentifierTest, EqualityAndHashCoverPathOwnerAndParent) {
    const ResourceIdentifier a("x.json", 0, nullptr);
    EXPECT_EQ(a, ResourceIdentifier(std::string("x.json"), 0, nullptr));
    EXPECT_EQ(a.GetHash(), ResourceIdentifier("x.json", 0, nullptr).GetHash());
    EXPECT_FALSE(a == ResourceIdentifier("x.json", 5, nullptr));
    EXPECT_FALSE(a == ResourceIdentifier("y.json", 0, nullptr));
    EXPECT_TRUE(Vorn::ResourceManager::VkaSignatureCheck("__VKA__x"));
    // Six characters, one short of the seven-character prefix, so a near miss is not taken for a
    // prefix.
    EXPECT_FALSE(Vorn::ResourceManager::VkaSignatureCheck("__VKA_"));
}

// The expected value is the thread count less the reserved count less one more, never below one: 8
// - 1 - 1 = 6 and 4 - 1 - 1 = 2. An input of 0 would go negative in unsigned arithmetic without
// the floor, and must give 1.
TEST(ResourceManagerTest, WorkerCountLeavesTheReservedThreads) {
    EXPECT_EQ(Vorn::ResourceManager::WorkerCount(8, 1), 6u);
    EXPECT_EQ(Vorn::ResourceManager::WorkerCount(3, 1), 1u);
    EXPECT_EQ(Vorn::ResourceManager::WorkerCount(4, 1), 2u);
    EXPECT_EQ(Vorn::ResourceManager::WorkerCount(0, 1), 1u);
}

TEST_F(ResourceTest, VkaPrefixIsStrippedOncePerStep) {
    ASSERT_TRUE(Mount({Res().string()}));
    const auto plain = Manager()->LoadResource(std::string("plain.json"));
    ASSERT_NE(plain, nullptr);
    // Pointer equality shows that the prefixed name reaches the existing cache entry instead of
    // creating its own.
    EXPECT_EQ(Manager()->LoadResource(std::string("__VKA__plain.json")), plain);
    // A doubled prefix also ends at plain.json, both through LoadResource and through a direct
    // LoadResourceProcess call.
    EXPECT_EQ(Manager()->LoadResource(std::string("__VKA____VKA__plain.json")), plain);
    EXPECT_EQ(Manager()->LoadResourceProcess(std::string("__VKA____VKA__plain.json")), plain);

    // A bare prefix strips to the empty path. It loads as null, and the cache then reports the
    // empty path as a failed load.
    EXPECT_EQ(Manager()->LoadResource(std::string("__VKA__")), nullptr);
    EXPECT_TRUE(IsLoadFailed(Manager()->CheckCache(std::string(""))));
}

TEST_F(ResourceTest, AlternateAssetsAreProbedFirst) {
    ASSERT_TRUE(Mount({Res().string()}));
    Manager()->SetAltAssetsEnabled(true);
    // Capture starts before the first load so that the single read of the missing alternate is
    // counted below.
    vorn_test::LogCapture log;

    EXPECT_EQ(JsonText(Manager()->LoadResource(std::string("swap.json"))), R"({"which":"alt"})");
    // Passing true asks for the exact path and skips the alternate, even though alternates are
    // enabled and swap.json has one.
    EXPECT_EQ(JsonText(Manager()->LoadResource(std::string("swap.json"), true)), R"({"which":"plain"})");
    // The alternate is cached under its own alt/ path, so both names yield one object.
    EXPECT_EQ(Manager()->LoadResource(std::string("swap.json")), Manager()->LoadResource(std::string("alt/swap.json")));

    // plain.json has no alternate: the probe of alt/plain.json fails, is remembered as failed, and
    // the load falls back to the plain file.
    const auto plain = Manager()->LoadResource(std::string("plain.json"));
    EXPECT_EQ(JsonText(plain), R"({"which":"plain"})");
    EXPECT_TRUE(IsLoadFailed(Manager()->CheckCache(std::string("alt/plain.json"), true)));
    // The known-missing alternate costs a lookup, not another read.
    EXPECT_EQ(Manager()->LoadResourceProcess(std::string("plain.json")), plain);
    // Unloading drops the plain entry but not the failed alt/ entry. The next load therefore reads
    // plain.json again without probing the alternate on disk, and the message count stays at 1.
    Manager()->UnloadResource(std::string("plain.json"));
    EXPECT_NE(Manager()->LoadResourceProcess(std::string("plain.json")), nullptr);
    EXPECT_EQ(log.Count("Could not load File alt/plain.json in ResourceManager"), 1u);
}

// The owner is part of the cache key, so one file loaded for owners 0 and 5 gives two objects. A
// load by bare path uses owner 0.
TEST_F(ResourceTest, OwnersKeepSeparateEntries) {
    ASSERT_TRUE(Mount({Res().string()}));
    const auto zero = Manager()->LoadResource(ResourceIdentifier("plain.json", 0, nullptr));
    const auto five = Manager()->LoadResource(ResourceIdentifier("plain.json", 5, nullptr));
    ASSERT_NE(zero, nullptr);
    ASSERT_NE(five, nullptr);
    EXPECT_NE(zero, five);
    EXPECT_EQ(Manager()->LoadResource(std::string("plain.json")), zero);
    EXPECT_EQ(Manager()->LoadResource(ResourceIdentifier("plain.json", 5, nullptr)), five);
}

TEST_F(ResourceTest, DirtyResourceIsReplacedWhileOldHoldersKeepIt) {
    ASSERT_TRUE(Mount({Res().string()}));
    const auto old = Manager()->LoadResource(std::string("plain.json"));
    ASSERT_NE(old, nullptr);
    Manager()->DirtyResources("plain.json");
    // Dirtying completes asynchronously, so the test has to wait for the flag; checking the cache
    // straight after the call could still find the old object.
    ASSERT_TRUE(tavro_test::WaitUntil([&] { return old->IsDirty(); }));
    // A dirty entry counts as absent for cache reads, which makes the next load build a
    // replacement.
    EXPECT_EQ(Manager()->GetCachedResource(std::string("plain.json")), nullptr);

    const auto fresh = Manager()->LoadResource(std::string("plain.json"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old);
    EXPECT_FALSE(fresh->IsDirty());
    EXPECT_TRUE(old->IsDirty());
    // The shared pointer held here keeps the replaced object and its parsed data alive;
    // replacement does not touch it.
    EXPECT_EQ(JsonText(old), R"({"which":"plain"})");
    EXPECT_EQ(Manager()->LoadResource(std::string("plain.json")), fresh);
}

TEST_F(ResourceTest, CrcLookups) {
    ASSERT_TRUE(Mount({Res().string()}));
    vorn_test::LogCapture log;
    EXPECT_EQ(Manager()->LoadResource(uint64_t{12345}), nullptr);
    EXPECT_EQ(log.Count("ResourceLoad: Unknown crc 12345"), 1u);
    // A hash can be loaded only when a mounted archive lists a path with that CRC; the result is
    // the same cached object as a load by path.
    const auto byCrc = Manager()->LoadResource(CRC64("plain.json"));
    ASSERT_NE(byCrc, nullptr);
    EXPECT_EQ(byCrc, Manager()->LoadResource(std::string("plain.json")));
    EXPECT_EQ(Manager()->GetResourceSize(CRC64("plain.json")), byCrc->GetPointerSize());
    EXPECT_EQ(Manager()->GetResourceRawPointer("plain.json"), byCrc->GetRawPointer());
    EXPECT_FALSE(Manager()->GetResourceIsCustom(CRC64("plain.json")));
    EXPECT_TRUE(Manager()->GetResourceIsCustom("le.json"));
    // A path that does not load has size 0, so callers cannot tell it from an empty resource by
    // size alone.
    EXPECT_EQ(Manager()->GetResourceSize("missing.json"), 0u);
}

TEST_F(ResourceTest, BatchesByFilter) {
    ASSERT_TRUE(Mount({Res().string()}));
    mGate->Open();  // the listing holds the waiting fixtures too
    const auto all = Manager()->LoadResources(Vorn::ResourceFilter({}, {}, 0, nullptr));
    const auto listed = Manager()->GetArchiveManager()->ListFiles(std::vector<std::string>{}, std::vector<std::string>{});
    // The batch keeps one slot per listed path, in listing order, with null where a load failed.
    // The loop below relies on that to pair index i of both vectors.
    ASSERT_EQ(all->size(), listed->size());
    ASSERT_GT(all->size(), 10u);
    std::size_t loaded = 0;
    for (std::size_t i = 0; i < all->size(); ++i) {
        if ((*all)[i]) {
            ++loaded;
            EXPECT_EQ((*all)[i], Manager()->GetCachedResource((*listed)[i]));
        }
    }
    EXPECT_GT(loaded, 0u);
    // Some fixtures are malformed on purpose, so a batch without any null slot would mean that
    // failures were dropped or hidden.
    EXPECT_LT(loaded, all->size());

    // An empty mask selects nothing, unlike the filter with empty include and exclude lists above,
    // which selects everything.
    EXPECT_TRUE(Manager()->LoadResources(std::string())->empty());

    // Excludes are applied after includes: three names are included, be.json is taken out, and two
    // remain.
    const auto some =
        Manager()->LoadResources(Vorn::ResourceFilter({"le.json", "be.json", "plain.json"}, {"be.json"}, 0, nullptr));
    ASSERT_EQ(some->size(), 2u);
}

TEST_F(ResourceTest, UnloadAndExternalResources) {
    ASSERT_TRUE(Mount({Res().string()}));
    const auto plain = Manager()->LoadResource(std::string("plain.json"));
    // Files the same object under a second name without any file behind it.
    Manager()->CacheExternalResource("made/here", plain);
    EXPECT_EQ(Manager()->LoadResource(std::string("made/here")), plain);
    // The mask is matched against cache paths, not against objects: the entry plain.json goes
    // while made/here, holding the very same object, stays.
    Manager()->UnloadResources("plain*");
    EXPECT_EQ(Manager()->GetCachedResource(std::string("plain.json")), nullptr);
    EXPECT_EQ(Manager()->GetCachedResource(std::string("made/here")), plain);
    Manager()->UnloadResource(std::string("made/here"));
    // With no file and no entry left, the result variant holds the error alternative instead of a
    // resource.
    EXPECT_TRUE(std::holds_alternative<Vorn::ResourceManager::ResourceLoadError>(
        Manager()->CheckCache(std::string("made/here"))));
}

TEST_F(ResourceTest, WriteResourceReplacesTheFile) {
    ASSERT_TRUE(Mount({Res().string()}));
    // No archive serves this path, so there is nothing to replace: the write is refused and must
    // not create a file.
    EXPECT_FALSE(Manager()->WriteResource(ResourceIdentifier("nowhere.json", 0, nullptr), {1, 2}, true));
    EXPECT_FALSE(std::filesystem::exists(Res() / "nowhere.json"));

    const auto before = Manager()->LoadResource(std::string("plain.json"));
    // Puts 64 zero bytes, the room of a resource header, in front of the JSON text.
    const std::string text = std::string(64, '\0') + R"({"which": "written"})";
    ASSERT_TRUE(Manager()->WriteResource(ResourceIdentifier("plain.json", 0, nullptr),
                                         std::vector<uint8_t>(text.begin(), text.end()), true));
    // The header of the written file is all zero: type 0 has no factory.
    EXPECT_EQ(Manager()->LoadResource(std::string("plain.json")), nullptr);
    EXPECT_EQ(JsonText(before), R"({"which":"plain"})");
}

TEST_F(ResourceTest, GameVersionsRefuseArchivesAndHashesReachFiles) {
    // The explicit length 5 keeps the zero bytes; without it the string would end at the first one
    // and be empty. Byte order 0 means little-endian, so 09 00 00 00 reads as version 9.
    vorn_test::WriteFile(Res() / "version", std::string("\x00\x09\x00\x00\x00", 5));
    EXPECT_FALSE(Mount({Res().string()}, 2, {7}));
    EXPECT_FALSE(Manager()->IsLoaded());
    // The refused mount leaves a context behind; it is destroyed and created again so that the
    // second mount starts from a fresh one.
    Vorn::Context::DestroyInstance();

    Vorn::Context::CreateUninitializedInstance("Resource Test", "resource_test", "config.json");
    ASSERT_TRUE(Mount({Res().string()}, 2, {9}));
    const auto archives = Manager()->GetArchiveManager()->GetArchives();
    ASSERT_EQ(archives->size(), 1u);
    EXPECT_EQ((*archives)[0]->GetGameVersion(), 9u);
    // Loading by hash needs the context's archive manager to turn the CRC back into a path, which
    // is why this check runs on a mounted archive.
    const auto file = (*archives)[0]->LoadFile(CRC64("plain.json"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Buffer->size(), std::filesystem::file_size(Res() / "plain.json"));
}

}  // namespace
