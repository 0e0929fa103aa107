/*
 * Sends shader requests through Resolve and works out from counters, returned words and stderr
 * which source answered. A request meets the registered tables first, then the prebuilt provider
 * if it has no defines, then a disk cache kept per define list, and last the shaderc compiler.
 * Configure picks the cache folder and resets the hit counters, while registered tables stay in
 * place. The compile count is shared by the whole process, so tests compare differences, and
 * stderr is captured around requests that may print a miss line.
 */
#include "fast/spirv/cached_pass_shader_compiler.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fast/spirv/pass_shader_artifacts.h"
#include "fast/spirv/shaderc_compiler_contract.h"
#include "fast_test_support.h"
#include "tavro_test/child_process.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Renderer;
namespace fs = std::filesystem;

using Define = std::pair<std::string_view, std::string_view>;

// Compiles only when FILL_VALUE is defined, so a define that gets lost on the way shows up as a
// compile error.
constexpr std::string_view kFill =
    "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(FILL_VALUE); }\n";
constexpr std::string_view kPlain =
    "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(1.0); }\n";
// Seven words make the smallest useful module here: a five-word header with id bound 8, then one
// instruction. Its first word (2 << 16) | 17 means two words long, opcode 17 (OpCapability), and
// the operand 1 is Shader.
constexpr std::uint32_t kCachedWords[] = {0x07230203, 0x00010500, 0, 8, 0, (2u << 16) | 17, 1};
// Differs from kCachedWords only in the id bound, 10 instead of 8, which is enough to tell a
// provider answer from a table answer.
constexpr std::uint32_t kTitleWords[] = {0x07230203, 0x00010500, 0, 10, 0, (2u << 16) | 17, 1};
// The order is part of the key: a request has to list the same pairs in this order to match.
constexpr Define kFillHalfThenOne[] = {{"FILL_VALUE", "0.5"}, {"UNUSED", "1"}};

// Both entries hold the same words, so tests tell them apart by request and counter, not by
// result. The leading 2 is the fragment stage, and {} is an empty define list, which matches only
// a request without defines.
const PassShaderArtifact kRegistered[] = {
    {2, kFill, kFillHalfThenOne, kCachedWords, kRenderPassShaderVariant},
    {2, kPlain, {}, kCachedWords, kRenderPassShaderVariant},
};

std::uint64_t Calls() { return ShadercCompilationAudit().calls; }

// A missing folder gives an empty list, because directory_iterator would throw on it. Tests rely
// on this to show that nothing was written.
std::vector<fs::path> EntryFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    if (!fs::exists(dir / "spirv-v2")) return files;
    for (const auto& entry : fs::directory_iterator(dir / "spirv-v2")) files.push_back(entry.path());
    return files;
}

TEST(CachedPassShaderCompiler, RegisteredTablesAnswerOnlyTheExactDefineList) {
    tavro_test::TempDir dir;
    CachedPassShaderCompiler compiler;
    compiler.Configure(dir.Path());
    compiler.AddArtifacts(kRegistered);
    // Registering the same table again, or an empty one, must do no harm: the single request below
    // still counts as one hit.
    compiler.AddArtifacts(kRegistered);
    compiler.AddArtifacts({});

    const std::uint64_t before = Calls();
    const std::vector<std::uint32_t> hit =
        compiler.Resolve(kFill, SpirvStage::Fragment, "fill", {{"FILL_VALUE", "0.5"}, {"UNUSED", "1"}});
    EXPECT_EQ(hit, std::vector<std::uint32_t>(std::begin(kCachedWords), std::end(kCachedWords)));
    EXPECT_EQ(compiler.BuiltinHits(), 1u);
    EXPECT_EQ(Calls(), before);

    testing::internal::CaptureStderr();
    // The same two defines in the other order miss the table, so the request falls through to the
    // compiler and leaves one miss line on stderr.
    const std::vector<std::uint32_t> compiled =
        compiler.Resolve(kFill, SpirvStage::Fragment, "fill", {{"UNUSED", "1"}, {"FILL_VALUE", "0.5"}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CORVANE_PASS_ARTIFACT_MISS name=fill stage=2 defines=2\n");
    EXPECT_EQ(Calls(), before + 1);
    // Real compiler output can't equal the handmade seven words, so this shows the table was not
    // used.
    EXPECT_NE(compiled, hit);
    EXPECT_EQ(compiler.BuiltinHits(), 1u);
}

TEST(CachedPassShaderCompiler, ThePrebuiltProviderAnswersOnlyRequestsWithoutDefines) {
    tavro_test::TempDir dir;
    CachedPassShaderCompiler compiler;
    compiler.Configure(dir.Path());
    std::vector<std::pair<std::string, SpirvStage>> asked;
    // Notes each question it gets, so the test can see when the provider is consulted and not just
    // what it answers. An empty span means it has nothing for the request.
    compiler.SetPrebuiltProvider([&asked](std::string_view glsl, SpirvStage stage) -> std::span<const std::uint32_t> {
        asked.emplace_back(std::string(glsl), stage);
        if (stage != SpirvStage::Fragment) return {};
        return kTitleWords;
    });
    testing::internal::CaptureStderr();
    // One define is enough to bypass the provider; the request is compiled instead and asked stays
    // empty.
    compiler.Resolve(kFill, SpirvStage::Fragment, "fill", {{"FILL_VALUE", "0.25"}});
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(compiler.TitleHits(), 0u);

    EXPECT_EQ(compiler.Resolve(kPlain, SpirvStage::Fragment, "plain", {}),
              std::vector<std::uint32_t>(std::begin(kTitleWords), std::end(kTitleWords)));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, kPlain);
    EXPECT_EQ(compiler.TitleHits(), 1u);

    // Registered tables come before the provider; Configure starts both counters again.
    compiler.AddArtifacts(kRegistered);
    compiler.Resolve(kPlain, SpirvStage::Fragment, "plain", {});
    EXPECT_EQ(compiler.BuiltinHits(), 1u);
    // Still 1 from the earlier request: the table answered, so the provider was not consulted
    // again.
    EXPECT_EQ(asked.size(), 1u);
    compiler.Configure(dir.Path());
    EXPECT_EQ(compiler.BuiltinHits(), 0u);
    EXPECT_EQ(compiler.TitleHits(), 0u);
    compiler.Resolve(kPlain, SpirvStage::Fragment, "plain", {});
    EXPECT_EQ(compiler.BuiltinHits(), 1u);  // the table survived Configure
}

TEST(CachedPassShaderCompiler, EachDefineListHasItsOwnSaltedCache) {
    tavro_test::TempDir dir;
    CachedPassShaderCompiler compiler;
    compiler.Configure(dir.Path());
    ASSERT_TRUE(compiler.Enabled());
    testing::internal::CaptureStderr();
    const auto half = compiler.Resolve(kFill, SpirvStage::Fragment, "fill", {{"FILL_VALUE", "0.5"}});
    const auto quarter = compiler.Resolve(kFill, SpirvStage::Fragment, "fill", {{"FILL_VALUE", "0.25"}});
    // Taken after both compiles, so the repeated 0.5 request has to leave the count unchanged.
    const std::uint64_t before = Calls();
    EXPECT_EQ(compiler.Resolve(kFill, SpirvStage::Fragment, "fill", {{"FILL_VALUE", "0.5"}}), half);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Calls(), before);
    EXPECT_NE(half, quarter);

    // The totals cover both define lists: 3 requests are 1 hit plus 2 compiles, and both compiles
    // were written.
    const SpirvCacheStats stats = compiler.Stats();
    EXPECT_EQ(stats.requests, 3u);
    EXPECT_EQ(stats.hits, 1u);
    EXPECT_EQ(stats.compiled, 2u);
    EXPECT_EQ(stats.writes, 2u);

    // Each entry carries the contract followed by its pass key as its identity.
    const std::vector<fs::path> files = EntryFiles(dir.Path());
    ASSERT_EQ(files.size(), 2u);
    // A set makes the comparison independent of directory order, which is unspecified.
    std::set<std::string> identities;
    for (const fs::path& file : files) {
        const fast_test::CommandResult read = fast_test::RunReference("spirv/spirv_cache_reader.py", file.string());
        const std::size_t start = read.output.find("identity=");
        ASSERT_NE(start, std::string::npos) << read.output;
        // The 9 skips the length of "identity="; the value runs up to the next newline.
        identities.insert(read.output.substr(start + 9, read.output.find('\n', start) - start - 9));
    }
    const std::string contract = ShadercCompilerContract();
    // Names and values carry their length, as in 10:FILL_VALUE and 3:0.5, so where one part ends
    // never depends on the characters inside it. The two keys differ only in the last part, 3:0.5
    // against 4:0.25.
    EXPECT_EQ(identities,
              (std::set<std::string>{contract + "/pass-vulkan1.2/performance/main/v1/10:FILL_VALUE/3:0.5",
                                     contract + "/pass-vulkan1.2/performance/main/v1/10:FILL_VALUE/4:0.25"}));
}

// The grass pass resolves on a preparation worker while the frame's passes resolve on the drawing
// thread: tables, provider, per-key caches and counters hold up under resolutions from several threads.
TEST(CachedPassShaderCompiler, ResolutionsFromSeveralThreadsCountEveryHitAndCompileEachKeyOnce) {
    tavro_test::TempDir dir;
    CachedPassShaderCompiler compiler;
    compiler.Configure(dir.Path());
    compiler.AddArtifacts(kRegistered);
    // Runs on several threads at once, so it keeps no state. Declining kFill while answering other
    // texts leaves kFill to the compiler.
    compiler.SetPrebuiltProvider([](std::string_view glsl, SpirvStage) -> std::span<const std::uint32_t> {
        if (glsl == kFill) return {};
        return kTitleWords;
    });
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    // Absent from the registered table, so these requests reach the provider, while kPlain stops
    // at the table.
    const std::string titleSource = "#version 450\nvoid main() {}\n";
    testing::internal::CaptureStderr();
    // Sized before the threads start: each thread assigns its own element and the vector never
    // grows under them.
    std::vector<std::vector<std::uint32_t>> compiled(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads are running; the rest
        // is shared by reference and outlives the join.
        threads.emplace_back([&, t] {
            // Gives 2.0, 3.0, 4.0 and 5.0, one define value and so one cache key per thread.
            const std::string value = std::to_string(t + 2) + ".0";
            for (int round = 0; round < kRounds; ++round) {
                compiler.Resolve(kPlain, SpirvStage::Fragment, "plain", {});
                compiler.Resolve(titleSource, SpirvStage::Fragment, "title", {});
            }
            compiled[t] = compiler.Resolve(kFill, SpirvStage::Fragment, "fill", {{"FILL_VALUE", value}});
        });
    }
    // Counters, results and captured stderr are read only after the join, when no thread can still
    // change them.
    for (std::thread& thread : threads) thread.join();
    testing::internal::GetCapturedStderr();
    // 4 threads times 500 rounds is 2000 hits; an increment lost between threads would leave the
    // count lower.
    EXPECT_EQ(compiler.BuiltinHits(), std::uint64_t{kThreads} * kRounds);
    EXPECT_EQ(compiler.TitleHits(), std::uint64_t{kThreads} * kRounds);
    const SpirvCacheStats stats = compiler.Stats();
    // Table and provider hits don't reach the disk caches, so only the 4 define requests count
    // here.
    EXPECT_EQ(stats.requests, std::uint64_t{kThreads});
    EXPECT_EQ(stats.compiled, std::uint64_t{kThreads});
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_FALSE(compiled[t].empty()) << t;
        // Compares each pair once; two equal modules would mean a thread got the result of another
        // key.
        for (int u = 0; u < t; ++u) EXPECT_NE(compiled[t], compiled[u]) << t << " " << u;
    }
}

TEST(CachedPassShaderCompiler, ALaterProcessOnTheSameFolderCompilesNothing) {
    tavro_test::TempDir dir;
    const auto resolveInChild = [&dir] {
        // The folder is what the two children share. Each reports its compile count and word count
        // as text, since its memory is gone when it ends.
        return tavro_test::RunInChild([&dir] {
            CachedPassShaderCompiler compiler;
            compiler.Configure(dir.Path());
            const std::uint64_t before = Calls();
            testing::internal::CaptureStderr();
            const auto words = compiler.Resolve(kFill, SpirvStage::Fragment, "fill", {{"FILL_VALUE", "0.75"}});
            testing::internal::GetCapturedStderr();
            return std::to_string(Calls() - before) + " " + std::to_string(words.size());
        });
    };
    const tavro_test::ChildOutcome first = resolveInChild();
    const tavro_test::ChildOutcome second = resolveInChild();
    ASSERT_TRUE(first.exited && first.exit_code == 0) << first.output;
    ASSERT_TRUE(second.exited && second.exit_code == 0) << second.output;
    EXPECT_TRUE(first.output.starts_with("1 ")) << first.output;
    // Dropping the first character turns "1 N" into " N", so the second child must report "0 N":
    // no compile and the same word count.
    EXPECT_EQ(second.output, "0" + first.output.substr(1));
}

TEST(CachedPassShaderCompiler, WithoutAFolderEveryResolveCompilesAndNothingIsWritten) {
    tavro_test::TempDir dir;
    CachedPassShaderCompiler compiler;
    // An empty path turns the disk cache off, but Resolve still works.
    compiler.Configure({});
    EXPECT_FALSE(compiler.Enabled());
    const std::uint64_t before = Calls();
    testing::internal::CaptureStderr();
    const auto first = compiler.Resolve(kPlain, SpirvStage::Fragment, "plain", {});
    const auto second = compiler.Resolve(kPlain, SpirvStage::Fragment, "plain", {});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, second);
    // More than the five header words, so the module has instructions.
    EXPECT_GT(first.size(), 5u);
    EXPECT_EQ(Calls(), before + 2);
    EXPECT_EQ(compiler.Stats().compiled, 2u);
}

TEST(CachedPassShaderCompiler, CompilationErrorsReachTheCaller) {
    tavro_test::TempDir dir;
    CachedPassShaderCompiler compiler;
    compiler.Configure(dir.Path());
    testing::internal::CaptureStderr();
    try {
        compiler.Resolve(kFill, SpirvStage::Fragment, "fill", {});  // FILL_VALUE is undefined
        // Records the failure without leaving the test, so the stage check below still runs.
        ADD_FAILURE() << "compiled without its define";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("fill: ")) << error.what();
    }
    try {
        // A null name is accepted and printed as empty, which gives "name= " in the miss line
        // checked below.
        compiler.Resolve(kPlain, static_cast<SpirvStage>(0), nullptr, {});
        ADD_FAILURE() << "stage 0 compiled";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "unsupported pass shader stage");
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("CORVANE_PASS_ARTIFACT_MISS name= stage=0 defines=0\n"), std::string::npos) << log;
    // Both the GLSL error and the unsupported stage count as failed compiles, and neither leaves a
    // file.
    EXPECT_EQ(compiler.Stats().compileFailed, 2u);
    EXPECT_TRUE(EntryFiles(dir.Path()).empty());
}

}  // namespace
