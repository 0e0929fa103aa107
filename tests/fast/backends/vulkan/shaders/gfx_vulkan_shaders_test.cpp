/*
 * Follows a shader request through the renderer's stores: the built-in fragment table, the
 * ahead-of-time pack, the SPIR-V disk cache and finally a shaderc compile. The fixture starts each
 * test with an empty table, no pack of its own and a private cache folder; tests then fill the
 * stores with AddBuiltin and LoadPack and send GLSL text through the renderer. Which store
 * answered is read from hit and miss counters, the log and captured standard error, so tests
 * depend on those starting clean. Words that had to be compiled are also run through spirv-val in
 * several tests.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/spirv/shaderc_compiler.h"
#include "fast/spirv/shaderc_compiler_contract.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_pack_writer.h"
#include "gfx_vulkan_resource_test_access.h"
#include "gfx_vulkan_test_access.h"

namespace vulkan_backend_test {
namespace {

using VulkanResourceAccess = Fast::GfxRenderingAPIVulkanResourceTestAccess;
using Fast::Tavro::PicaAotShaderStage;
namespace fs = std::filesystem;

// The red value is all that differs between two sources, so it alone gives each program its own
// identity. std::to_string prints six decimals, so values that agree to the sixth decimal would
// give the same program.
std::string FragmentSource(float red) {
    return "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(" + std::to_string(red) +
           ", 0.5, 0.25, 1.0); }\n";
}

const std::string kVertexSource = "#version 450\nvoid main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";

// The one built-in fragment program of these tests: this build's embedded tables are empty.
struct BuiltinTable {
    // Room for one program only: another AddBuiltin would overwrite these words while the earlier
    // artifact entry stayed in the list.
    std::vector<std::uint32_t> words;
    std::vector<Fast::Renderer3ds::PicaFragmentArtifact> artifacts;
    // Counts calls whether or not they find something, so 0 proves that the table was not even
    // asked.
    int lookups = 0;
};
// Global because the lookup installed in the renderer is a plain function without a context
// argument. It outlives a test, so SetUp has to reset it.
BuiltinTable gBuiltin;

// Presents the artifacts as a list of one table and leaves the matching to the real search
// function, so the tests supply only the contents.
std::span<const std::uint32_t> FindInTestTable(const Fast::Renderer3ds::PicaShaderSourceIdentity& identity,
                                               bool renderInterfaceForm) {
    ++gBuiltin.lookups;
    const Fast::Tavro::PicaFragmentArtifactTable table = gBuiltin.artifacts;
    return Fast::Tavro::FindPicaFragmentSpirv({&table, 1}, identity, renderInterfaceForm);
}

// Rewrites module.spv in the given folder on each call. A spirv-val that cannot be started gives a
// non-zero status as well, and so reads as a failed validation.
bool PassesSpirvVal(const std::vector<std::uint32_t>& words, const fs::path& folder) {
    const fs::path file = folder / "module.spv";
    {
        // The inner scope closes the stream, which flushes the file before the validator opens it.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
    }
    const std::string command = "spirv-val --target-env vulkan1.1 " + file.string();
    return std::system(command.c_str()) == 0;
}

class VulkanShaderResolutionTest : public BackendRendererTest {
protected:
    void SetUp() override {
        // The base class goes first because the lines below already use renderer_.
        BackendRendererTest::SetUp();
        // Process id and test name keep test processes that run side by side out of each other's
        // folders.
        folder_ = fs::temp_directory_path() /
                  ("vkres_shaders_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A crashed run with the same process id may have left files here, and an old cache entry
        // would turn an expected miss into a hit.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        VulkanResourceAccess::SpirvCache(*renderer_).Configure(folder_ / "cache", Fast::Renderer::ShadercCompilerContract());
        gBuiltin = {};
        VulkanResourceAccess::BuiltinFragmentLookup(*renderer_) = FindInTestTable;
        // The result is dropped on purpose, so that messages from start-up are not counted by a
        // test.
        TakeLog();
    }
    void TearDown() override {
        // The folder holds the cache and the pack given to the renderer, so it is removed only
        // after the base class has torn down.
        BackendRendererTest::TearDown();
        fs::remove_all(folder_);
    }

    void AddBuiltin(const std::string& source, bool renderInterfaceForm) {
        gBuiltin.words = Fast::Renderer::CompileShadercSpirv(source, Fast::Renderer::SpirvStage::Fragment, "builtin");
        const auto identity = Fast::Tavro::IdentifyPicaAotShaderSource(source);
        gBuiltin.artifacts.push_back(
            {identity.hash_a, identity.hash_b, identity.source_length, renderInterfaceForm, gBuiltin.words});
    }

    // Goes through a real file, written by the pack writer and loaded by the renderer's own pack.
    // A failed ASSERT here leaves only this function; the calling test carries on.
    void LoadPack(const std::vector<std::pair<PicaAotShaderStage, std::string>>& programs) {
        std::vector<Fast::Tavro::PicaAotShaderBinary> binaries;
        for (const auto& [stage, source] : programs) {
            Fast::Tavro::PicaAotShaderBinary binary;
            binary.stage = stage;
            binary.identity = Fast::Tavro::IdentifyPicaAotShaderSource(source);
            // Every stage other than Vertex is compiled as a fragment shader, the NriFragment
            // entries included.
            binary.spirv = Fast::Renderer::CompileShadercSpirv(
                source,
                stage == PicaAotShaderStage::Vertex ? Fast::Renderer::SpirvStage::Vertex
                                                    : Fast::Renderer::SpirvStage::Fragment,
                "pack");
            binaries.push_back(std::move(binary));
        }
        std::string error;
        ASSERT_TRUE(Fast::Tavro::WritePicaAotShaderPack(folder_ / "aot.pack", 1, binaries, &error)) << error;
        ASSERT_TRUE(VulkanResourceAccess::AotPack(*renderer_).Load(folder_ / "aot.pack", &error)) << error;
    }

    // The result with what went to standard error meanwhile.
    template <typename Call>
    auto WithStderr(Call call, std::string& text) {
        ::testing::internal::CaptureStderr();
        // Both ways out have to end the capture, since gtest allows only one capture of standard
        // error at a time. On a throw the text is filled in before the exception goes on, so the
        // caller can check both.
        try {
            auto result = call();
            std::fflush(stderr);
            text = ::testing::internal::GetCapturedStderr();
            return result;
        } catch (...) {
            std::fflush(stderr);
            text = ::testing::internal::GetCapturedStderr();
            throw;
        }
    }

    // The search resumes one character after each match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    static std::size_t Count(const std::string& text, const std::string& part) {
        std::size_t count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }

    fs::path folder_;
};

TEST_F(VulkanShaderResolutionTest, EachStoreAnswersInOrderAndIsCounted) {
    const std::string builtin = FragmentSource(0.1f);
    const std::string packed = FragmentSource(0.2f);
    const std::string compiled = FragmentSource(0.3f);
    AddBuiltin(builtin, false);
    // The second entry repeats the built-in program, so the first request could be answered by
    // either store and the hit counters show which one did.
    LoadPack({{PicaAotShaderStage::Fragment, packed}, {PicaAotShaderStage::Fragment, builtin}});
    Fast::GfxRenderingAPIVulkan& r = *renderer_;
    std::string err;

    // The built-in table wins over the pack, which holds the same program.
    const auto fromBuiltin = WithStderr(
        [&] { return r.ResolveNativePicaShaderSpirv(builtin, PicaAotShaderStage::Fragment, false, "b"); }, err);
    EXPECT_EQ(fromBuiltin, gBuiltin.words);
    EXPECT_EQ(err, "");
    EXPECT_EQ(VulkanResourceAccess::BuiltinFragmentHits(r), 1u);
    EXPECT_EQ(VulkanResourceAccess::AotHits(r), 0u);

    // The render-interface form of the same text is another program.
    const auto nriMiss = WithStderr(
        [&] { return r.ResolveNativePicaShaderSpirv(builtin, PicaAotShaderStage::NriFragment, false, "n"); }, err);
    // The table entry was added with the flag false and the pack lists the text under Fragment, so
    // neither matches NriFragment and the request ends in a compile.
    EXPECT_EQ(Count(err, "CORVANE_FRAGMENT_ARTIFACT_MISS stage=nri_fragment source="), 1u) << err;
    EXPECT_EQ(VulkanResourceAccess::BuiltinFragmentHits(r), 1u);

    const auto fromPack = WithStderr(
        [&] { return r.ResolveNativePicaShaderSpirv(packed, PicaAotShaderStage::Fragment, false, "p"); }, err);
    const auto packedIdentity = Fast::Tavro::IdentifyPicaAotShaderSource(packed);
    // The line is printed although the pack goes on to answer: it reports the miss in the built-in
    // table, not a failure of the whole request.
    EXPECT_EQ(err, "CORVANE_FRAGMENT_ARTIFACT_MISS stage=fragment source=" + std::to_string(packedIdentity.hash_a) +
                       " bytes=" + std::to_string(packed.size()) + "\n");
    // The pack entry was compiled under the name "pack" and this one under "p"; equal words show
    // that the name does not reach the module.
    EXPECT_EQ(fromPack, Fast::Renderer::CompileShadercSpirv(packed, Fast::Renderer::SpirvStage::Fragment, "p"));
    EXPECT_EQ(VulkanResourceAccess::AotHits(r), 1u);
    EXPECT_EQ(VulkanResourceAccess::AotHitKeys(r).count({PicaAotShaderStage::Fragment, packedIdentity.hash_a}), 1u);

    // Missing from every store: compiled once, then read from the disk cache.
    const auto shadercBefore = Fast::Renderer::ShadercCompilationAudit().calls;
    const auto first = r.ResolveNativePicaShaderSpirv(compiled, PicaAotShaderStage::Fragment, false, "c");
    const auto second = r.ResolveNativePicaShaderSpirv(compiled, PicaAotShaderStage::Fragment, false, "c");
    EXPECT_EQ(first, second);
    EXPECT_EQ(Fast::Renderer::ShadercCompilationAudit().calls - shadercBefore, 1u);
    const Fast::Renderer::SpirvCacheStats cache = VulkanResourceAccess::SpirvCache(r).Stats();
    EXPECT_EQ(cache.writes, 2u);  // the render-interface miss above, and this one
    EXPECT_EQ(cache.hits, 1u);
    EXPECT_EQ(VulkanResourceAccess::AotMisses(r), 3u);  // the render-interface form and both calls here
    EXPECT_TRUE(PassesSpirvVal(first, folder_));
    EXPECT_TRUE(PassesSpirvVal(nriMiss, folder_));
    EXPECT_TRUE(PassesSpirvVal(fromPack, folder_));

    // One warning per missing key, each miss counted.
    const std::string log = TakeLog();
    EXPECT_EQ(Count(log, "Native PICA AOT shader miss: stage=fragment, source=" +
                             Fast::Tavro::FormatPicaAotShaderId(Fast::Tavro::IdentifyPicaAotShaderSource(compiled).hash_a) +
                             ", name=c"),
              1u)
        << log;
    EXPECT_EQ(Count(log, "Native PICA AOT shader miss: stage=nri_fragment"), 1u) << log;
    // Three misses but two keys: the second request for the compiled program repeats the stage and
    // hash of the first.
    EXPECT_EQ(VulkanResourceAccess::AotMissKeys(r).size(), 2u);
}

TEST_F(VulkanShaderResolutionTest, RenderPassesFindOnlyRenderInterfaceFragmentsInThePack) {
    Fast::GfxRenderingAPIVulkan& r = *renderer_;
    Fast::Renderer::CachedPassShaderCompiler& passes = Fast::GfxRenderingAPIVulkanTestAccess::Interop(r).shaderCompiler;
    const std::string nri = FragmentSource(0.6f);
    const std::string plain = FragmentSource(0.7f);
    const std::string vertexOnly = kVertexSource;

    // Without a pack every pass request compiles.
    const std::uint64_t titleHitsBefore = passes.TitleHits();
    EXPECT_FALSE(passes.Resolve(nri, Fast::Renderer::SpirvStage::Fragment, "nopack", {}).empty());
    EXPECT_EQ(passes.TitleHits(), titleHitsBefore);
    EXPECT_EQ(VulkanResourceAccess::AotHits(r), 0u);

    LoadPack({{PicaAotShaderStage::NriFragment, nri},
              {PicaAotShaderStage::Fragment, plain},
              {PicaAotShaderStage::Vertex, vertexOnly}});
    const std::span<const std::uint32_t> packed =
        VulkanResourceAccess::AotPack(r).Find(PicaAotShaderStage::NriFragment, std::string_view(nri));
    ASSERT_FALSE(packed.empty());
    const std::span<const std::uint32_t> served = r.ServeAotPassShader(nri, Fast::Renderer::SpirvStage::Fragment);
    EXPECT_EQ(served.data(), packed.data());  // a view into the pack, not a copy
    EXPECT_EQ(served.size(), packed.size());
    EXPECT_EQ(VulkanResourceAccess::AotHits(r), 1u);
    EXPECT_EQ(VulkanResourceAccess::AotHitKeys(r).count({PicaAotShaderStage::NriFragment,
                                           Fast::Tavro::IdentifyPicaAotShaderSource(nri).hash_a}),
              1u);

    // Only stage fragment asks, and only render-interface entries answer; misses are not counted.
    EXPECT_TRUE(r.ServeAotPassShader(plain, Fast::Renderer::SpirvStage::Fragment).empty());
    EXPECT_TRUE(r.ServeAotPassShader(nri, Fast::Renderer::SpirvStage::Vertex).empty());
    EXPECT_TRUE(r.ServeAotPassShader(vertexOnly, Fast::Renderer::SpirvStage::Vertex).empty());
    EXPECT_TRUE(r.ServeAotPassShader(nri, Fast::Renderer::SpirvStage::Compute).empty());
    EXPECT_EQ(VulkanResourceAccess::AotHits(r), 1u);
    EXPECT_EQ(VulkanResourceAccess::AotMisses(r), 0u);

    // Init installed the provider in the render-pass compiler.
    const std::vector<std::uint32_t> fromPasses = passes.Resolve(nri, Fast::Renderer::SpirvStage::Fragment, "pass", {});
    EXPECT_EQ(fromPasses, std::vector<std::uint32_t>(packed.begin(), packed.end()));
    // One more than the baseline: the direct ServeAotPassShader calls above did not move this
    // counter, only the request through the compiler did. AotHits counts both routes and so
    // reaches 2.
    EXPECT_EQ(passes.TitleHits(), titleHitsBefore + 1);
    EXPECT_EQ(VulkanResourceAccess::AotHits(r), 2u);
}

TEST_F(VulkanShaderResolutionTest, EmptyFragmentSourceIsNeverBuiltInAndReportsItsMiss) {
    // Gives the table an entry, so that the miss below cannot be put down to an empty table.
    AddBuiltin(FragmentSource(0.4f), false);
    std::string err;
    EXPECT_THROW(WithStderr(
                     [&] {
                         return renderer_->ResolveNativePicaShaderSpirv("", PicaAotShaderStage::Fragment, false, "e");
                     },
                     err),
                 std::runtime_error);
    // The source field is hash_a of the text, here of no bytes at all, and the bytes field is its
    // length.
    EXPECT_EQ(Count(err, "CORVANE_FRAGMENT_ARTIFACT_MISS stage=fragment source=1469598103934665603 bytes=0\n"), 1u)
        << err;
    EXPECT_EQ(VulkanResourceAccess::BuiltinFragmentHits(*renderer_), 0u);
}

TEST_F(VulkanShaderResolutionTest, VertexRequestsSkipTheFragmentTablesAndCompileAsVertexShaders) {
    AddBuiltin(FragmentSource(0.5f), false);
    LoadPack({{PicaAotShaderStage::Fragment, FragmentSource(0.5f)}});
    struct Case {
        PicaAotShaderStage stage;
        bool vertex;
    };
    // The second case asks for stage Fragment with the vertex flag set: the flag alone has to be
    // enough to skip the table and to compile as a vertex shader.
    for (const Case c : {Case{PicaAotShaderStage::Vertex, true}, Case{PicaAotShaderStage::Fragment, true}}) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        std::string err;
        // gl_Position does not compile as a fragment shader, so success proves the vertex stage.
        const auto words = WithStderr(
            [&] { return renderer_->ResolveNativePicaShaderSpirv(kVertexSource, c.stage, c.vertex, "v"); }, err);
        EXPECT_EQ(err, "");
        EXPECT_EQ(gBuiltin.lookups, 0);
        EXPECT_TRUE(PassesSpirvVal(words, folder_));
    }
    // Skipping the fragment table does not skip the pack: both requests are counted as misses
    // there.
    EXPECT_EQ(VulkanResourceAccess::AotMisses(*renderer_), 2u);
}

TEST_F(VulkanShaderResolutionTest, StrictModeThrowsOnEveryMissAndWarnsOnce) {
    LoadPack({{PicaAotShaderStage::Fragment, FragmentSource(0.6f)}});
    VulkanResourceAccess::Strict(*renderer_) = true;
    const std::string missing = FragmentSource(0.7f);
    const std::string expected = "native PICA AOT shader pack has no fragment module for " +
                                 Fast::Tavro::FormatPicaAotShaderId(Fast::Tavro::IdentifyPicaAotShaderSource(missing).hash_a);
    // The second attempt has to throw with the same text as the first; only the log warning is
    // held back for a key already reported.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            std::string err;
            WithStderr([&] { return renderer_->ResolveNativePicaShaderSpirv(missing, PicaAotShaderStage::Fragment,
                                                                            false, "s"); },
                       err);
            // Reached only if the call returned; the failure is recorded without ending the test,
            // so the other attempt still runs.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), expected);
        }
    }
    EXPECT_EQ(VulkanResourceAccess::AotMisses(*renderer_), 2u);
    EXPECT_EQ(Count(TakeLog(), "Native PICA AOT shader miss"), 1u);
    // The pack's own program is still served.
    EXPECT_NO_THROW(
        renderer_->ResolveNativePicaShaderSpirv(FragmentSource(0.6f), PicaAotShaderStage::Fragment, false, "s"));
}

TEST_F(VulkanShaderResolutionTest, AnUnwritableCacheWarnsOnceAndRenderingContinues) {
    // A plain file stands where a parent folder is needed. Unlike a folder without write
    // permission, this stops a process running as root too.
    const fs::path blocker = folder_ / "not_a_folder";
    std::ofstream(blocker) << "x";
    VulkanResourceAccess::SpirvCache(*renderer_).Configure(blocker / "cache", Fast::Renderer::ShadercCompilerContract());
    std::string said;
    // Two different programs, so two separate writes fail. One warning across both then shows that
    // it is given once for the renderer, not once for each entry.
    for (const float red : {0.8f, 0.9f}) {
        std::string err;
        const auto words =
            WithStderr([&] { return renderer_->CompileShaderSpirv(FragmentSource(red), false, "u"); }, err);
        // Collected over both requests, because the single warning is to be found in the sum.
        said += err;
        EXPECT_TRUE(PassesSpirvVal(words, folder_));
    }
    EXPECT_EQ(VulkanResourceAccess::SpirvCache(*renderer_).Stats().writeFailed, 2u);
    const std::string log = TakeLog();
    // The line names the folder that could not be made and the entry's file under it.
    const std::string folder = (blocker / "cache" / "spirv-v2").string();
    // Stops at the slash: the entry's file name comes next, and only its .spvc ending and the
    // system's reason are checked further down.
    const std::string line = "Shader cache persistence unavailable; rendering continues: could not make the folder " +
                             folder + " for cache file " + folder + "/";
    EXPECT_EQ(Count(log, line), 1u) << log;
    EXPECT_EQ(Count(said, line), 1u) << said;
    EXPECT_NE(said.find(".spvc: Not a directory\n"), std::string::npos) << said;
}

TEST_F(VulkanShaderResolutionTest, ModulesNeedSpirvWords) {
    Fast::GfxRenderingAPIVulkan& r = *renderer_;
    const std::vector<std::uint32_t> empty;
    // The SPIR-V magic number with its bytes in reverse order, followed by the remaining four
    // words of a module header, so the vector has a header's length and fails on its first word.
    const std::vector<std::uint32_t> wrongMagic{0x03022307, 0x00010000, 0, 1, 0};
    for (const auto* words : {&empty, &wrongMagic}) {
        try {
            r.CreateShaderModuleFromSpirv(*words);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "native PICA SPIR-V module is invalid");
        }
    }

    const std::string source = FragmentSource(0.15f);
    std::vector<std::uint32_t> words{1, 2, 3};  // old contents are dropped
    const VkShaderModule withWords = r.CompileShaderModule(source, false, "m", &words);
    // The words handed out through the pointer are those CompileShaderSpirv returns for the same
    // source; a caller that does not want them passes null, as below.
    EXPECT_EQ(words, r.CompileShaderSpirv(source, false, "m"));
    const VkShaderModule withoutWords = r.CompileShaderModule(source, false, "m", nullptr);
    EXPECT_NE(withWords, VK_NULL_HANDLE);
    EXPECT_NE(withoutWords, VK_NULL_HANDLE);
    // The modules belong to the caller, so they are destroyed here while the device still exists.
    vkDestroyShaderModule(VulkanResourceAccess::Device(r), withWords, nullptr);
    vkDestroyShaderModule(VulkanResourceAccess::Device(r), withoutWords, nullptr);

    EXPECT_NE(VulkanResourceAccess::CompatSetLayout(r), VK_NULL_HANDLE);
    EXPECT_NE(VulkanResourceAccess::CompatPipelineLayout(r), VK_NULL_HANDLE);
}

TEST_F(VulkanShaderResolutionTest, CompilationFailuresPassThroughAndCacheNothing) {
    const std::string broken = "#version 450\nvoid main() { undefined_name = 1; }\n";
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            renderer_->CompileShaderSpirv(broken, false, "broken.frag");
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            // rfind with position 0 tests for a prefix only; what follows is shaderc's own message
            // and is left open.
            EXPECT_EQ(std::string(error.what()).rfind("shaderc failed for broken.frag: ", 0), 0u) << error.what();
        }
    }
    // Two attempts, two failed compiles: the failure is not remembered, so the same source is
    // compiled again when asked for again.
    EXPECT_EQ(VulkanResourceAccess::SpirvCache(*renderer_).Stats().compileFailed, 2u);
}

}  // namespace
}  // namespace vulkan_backend_test
