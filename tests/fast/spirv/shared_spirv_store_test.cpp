/*
 * Checks that test processes with private cache folders can share compiled shaders through one
 * common store. An environment variable names the store, and ShareSpirvStore turns the spirv-v2
 * folder inside a cache folder into a symbolic link to it. SharedSpirvCacheDir supplies a private
 * folder prepared that way, so a compiler configured on it reads and writes the store without
 * knowing. The variable has to be set before either is used.
 */
#include "tavro_test/shared_spirv_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/spirv/shaderc_compiler.h"
#include "tavro_test/child_process.h"
#include "tavro_test/scoped_env.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Renderer;
namespace fs = std::filesystem;

constexpr std::string_view kFill =
    "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(FILL_VALUE); }\n";

// The test run sets the variable for this process too: each test names its own store and puts the
// run's value back.
class StoreVariable : public tavro_test::ScopedEnv {
public:
    // The setting lasts as long as the object, so it needs a named local declared ahead of the
    // calls that should see it.
    explicit StoreVariable(const char* value) : ScopedEnv(tavro_test::kSharedSpirvStoreVariable, value) {}
};

// Creates missing parent folders first, as ofstream won't. The temporary stream closes the file at
// the end of the statement.
void Touch(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A missing file reads as an empty string, so comparing with the expected text also proves that
// the file exists.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SharedSpirvStore, ProcessesWithPrivateCacheFoldersCompileEachTextOnce) {
    tavro_test::TempDir run;
    const fs::path store = run.Path() / "Testing" / "spirv-store";  // made by the first process
    // Set in the parent before the children start, so both inherit it.
    const StoreVariable variable(store.c_str());
    // Each child is a test process of its own: a private renderer cache folder, gone when it ends.
    const auto process = [] {
        return tavro_test::RunInChild([] {
            // Made inside the child, so the two processes have different folders and can only meet
            // in the store.
            const tavro_test::SharedSpirvCacheDir cache;
            CachedPassShaderCompiler compiler;
            compiler.Configure(cache.Path());
            const std::uint64_t before = ShadercCompilationAudit().calls;
            testing::internal::CaptureStderr();
            const auto words = compiler.Resolve(kFill, SpirvStage::Fragment, "fill", {{"FILL_VALUE", "0.75"}});
            testing::internal::GetCapturedStderr();
            // Reports compile count, word count and whether spirv-v2 is a link, for example "1 N
            // linked" from the first child.
            return std::to_string(ShadercCompilationAudit().calls - before) + " " + std::to_string(words.size()) +
                   (fs::is_symlink(cache.Path() / "spirv-v2") ? " linked" : " private");
        });
    };
    const tavro_test::ChildOutcome first = process();
    const tavro_test::ChildOutcome second = process();
    ASSERT_TRUE(first.exited && first.exit_code == 0) << first.output;
    ASSERT_TRUE(second.exited && second.exit_code == 0) << second.output;
    EXPECT_TRUE(first.output.starts_with("1 ")) << first.output;
    EXPECT_TRUE(first.output.ends_with(" linked")) << first.output;
    // Only the leading count may differ: "1 N linked" becomes "0 N linked", so the second process
    // got its module from the store.
    EXPECT_EQ(second.output, "0" + first.output.substr(1));

    // One entry, no temporary left, and the store outlives the private folders.
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(store)) entries.push_back(entry.path());
    // Both children asked for the same text and defines, so a second file would be a duplicate or
    // a leftover.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].extension(), ".spvc");
}

TEST(SharedSpirvStore, WhateverTheFolderHeldOnlyItsSpirvFolderBecomesTheLink) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below can't capture and get their paths as
        // arguments.
        void (*prepare)(const fs::path& cache, const fs::path& store, const fs::path& elsewhere);
    };
    const Case cases[] = {
        {"nothing yet", [](const fs::path&, const fs::path&, const fs::path&) {}},
        {"a missing cache folder",
         [](const fs::path& cache, const fs::path&, const fs::path&) { fs::remove_all(cache); }},
        {"a private store of an earlier run",
         [](const fs::path& cache, const fs::path&, const fs::path&) { Touch(cache / "spirv-v2" / "a.spvc", "old"); }},
        {"a link to another folder",
         [](const fs::path& cache, const fs::path&, const fs::path& elsewhere) {
             // The old link must be replaced and not followed; emptying its target would destroy
             // kept.spvc, which is checked below.
             fs::create_directory_symlink(elsewhere, cache / "spirv-v2");
         }},
        {"the link already",
         [](const fs::path& cache, const fs::path& store, const fs::path&) {
             // The store has to exist here, because the link is meant to be valid before the first
             // call.
             fs::create_directories(store);
             fs::create_directory_symlink(store, cache / "spirv-v2");
         }},
    };
    for (const Case& c : cases) {
        tavro_test::TempDir run;
        const fs::path cache = run.Path() / "cache";
        const fs::path store = run.Path() / "store";
        const fs::path elsewhere = run.Path() / "elsewhere";
        Touch(elsewhere / "kept.spvc", "kept");
        fs::create_directories(cache);
        Touch(cache / "pipeline_cache.bin", "private");
        // Runs after the common layout is in place, since one case deletes the whole cache folder
        // again.
        c.prepare(cache, store, elsewhere);
        const StoreVariable variable(store.c_str());

        EXPECT_TRUE(tavro_test::ShareSpirvStore(cache)) << c.name;
        EXPECT_TRUE(fs::is_symlink(cache / "spirv-v2")) << c.name;
        // read_symlink returns the target as stored in the link, so this checks the exact path and
        // not just that it leads to the same folder.
        EXPECT_EQ(fs::read_symlink(cache / "spirv-v2"), store) << c.name;
        EXPECT_TRUE(fs::is_directory(store)) << c.name;
        // Entries of an earlier private folder are dropped, not moved into the store.
        EXPECT_TRUE(fs::is_empty(store)) << c.name;
        EXPECT_EQ(Read(elsewhere / "kept.spvc"), "kept") << c.name;
        // The case that removes the cache folder takes this file with it; in the others it must be
        // untouched.
        if (fs::exists(cache / "pipeline_cache.bin")) {
            EXPECT_EQ(Read(cache / "pipeline_cache.bin"), "private") << c.name;
        }
        // Again: the link stays as it is.
        EXPECT_TRUE(tavro_test::ShareSpirvStore(cache)) << c.name;
        EXPECT_EQ(fs::read_symlink(cache / "spirv-v2"), store) << c.name;
    }
}

TEST(SharedSpirvStore, WithoutTheVariableTheFolderStaysAsItIsAndARelativeStoreIsRefused) {
    tavro_test::TempDir cache;
    // An unset and an empty variable both mean no store. The cast gives the list one element type,
    // since a bare nullptr has a type of its own.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        const StoreVariable variable(value);
        EXPECT_FALSE(tavro_test::ShareSpirvStore(cache.Path()));
        EXPECT_FALSE(fs::exists(cache.Path() / "spirv-v2"));
        // Without a store this is an ordinary private folder, and spirv-v2 is left for the cache
        // to create.
        const tavro_test::SharedSpirvCacheDir privateCache;
        EXPECT_FALSE(fs::exists(privateCache.Path() / "spirv-v2"));
    }
    // A relative link target is resolved from the folder holding the link, not from the working
    // directory, so such a path would lead somewhere else.
    const StoreVariable variable("relative/store");
    try {
        tavro_test::ShareSpirvStore(cache.Path());
        ADD_FAILURE() << "a relative store was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "TAVRO_TEST_SPIRV_STORE must be absolute: relative/store");
    }
    // The refusal comes before the folder is changed.
    EXPECT_FALSE(fs::exists(cache.Path() / "spirv-v2"));
}

}  // namespace
