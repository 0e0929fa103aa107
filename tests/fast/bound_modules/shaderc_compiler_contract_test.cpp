/*
 * Checks the string that identifies the shader compiler by hashing its module files, and the disk
 * cache that depends on it. ContractIn sets the global module list in a child process and returns
 * the string made there, so one case's list never reaches the next. The tests compare that string
 * with a Python reference, feed it modules it must refuse, and follow an empty contract into the
 * cached compiler, which then works without its disk.
 */
#include "fast/spirv/shaderc_compiler_contract.h"

#include <gtest/gtest.h>

#include "bound_module_seams.h"
#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast_test_support.h"
#include "tavro_test/child_process.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Renderer;
namespace fs = std::filesystem;

std::string ContractIn(const std::optional<std::set<fs::path>>& modules) {
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&modules] {
        bound_modules::gCompilerModules = modules;
        return ShadercCompilerContract();
    });
    // The exit check tells an empty contract from a child that died before writing one.
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.output;
    return outcome.output;
}

TEST(ShadercCompilerContract, HashesEveryModuleFileOnceInOrder) {
    tavro_test::TempDir dir;
    fast_test::WriteBytes(dir.Path() / "libshaderc.so", {'a', 'b', 'c'});
    fast_test::WriteBytes(dir.Path() / "same-bytes.so", {'a', 'b', 'c'});
    // Over one 64 KiB read, so the hashes run across chunks.
    std::vector<std::uint8_t> large(200'000);
    // i * 7 alone repeats every 256 bytes, which would make all full 64 KiB blocks alike. i / 251
    // shifts the pattern: byte 0 is 0, but byte 256 is 1793 mod 256 = 1, so a repeated or swapped
    // block changes the hash.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    fast_test::WriteBytes(dir.Path() / "libSPIRV-Tools.so", large);
    const std::set<fs::path> modules{dir.Path() / "libshaderc.so", dir.Path() / "same-bytes.so",
                                     dir.Path() / "libSPIRV-Tools.so"};
    std::string arguments;
    // The set iterates in path order, capital S before small s, so the reference gets
    // libSPIRV-Tools.so first although it was written last.
    for (const fs::path& module : modules) arguments += " " + module.string();
    const fast_test::CommandResult reference =
        fast_test::RunReference("spirv/compiler_contract_reference.py", arguments);
    ASSERT_EQ(reference.status, 0) << reference.output;
    EXPECT_EQ(ContractIn(modules) + "\n", reference.output);
    // Known values for "abc": FNV-1a 64 and the size; identical files collapse into one identity.
    EXPECT_NE(reference.output.find("/e71fa2190541574b:"), std::string::npos) << reference.output;
    EXPECT_EQ(std::count(reference.output.begin(), reference.output.end(), '/'), 4 + 2)
        << reference.output;  // the base's four, then two identities
}

TEST(ShadercCompilerContract, IsEmptyWhenTheCompilerCannotBeIdentified) {
    tavro_test::TempDir dir;
    fast_test::WriteBytes(dir.Path() / "libshaderc.so", {'a'});
    fast_test::WriteBytes(dir.Path() / "libglslang.so", {});
    // A folder under a module's name exists but yields no bytes, even to root, whom permission
    // bits would not stop.
    fs::create_directory(dir.Path() / "libspirv.so");
    // After the first case, a readable libshaderc.so stands beside the bad file: one bad module
    // empties the whole contract instead of being left out.
    const std::vector<std::pair<const char*, std::optional<std::set<fs::path>>>> cases{
        {"no compiler module", std::nullopt},
        {"an empty module file", std::set<fs::path>{dir.Path() / "libshaderc.so", dir.Path() / "libglslang.so"}},
        {"an unreadable module file", std::set<fs::path>{dir.Path() / "libshaderc.so", dir.Path() / "libspirv.so"}},
        {"a missing module file", std::set<fs::path>{dir.Path() / "libshaderc.so", dir.Path() / "gone.so"}},
    };
    for (const auto& [what, modules] : cases) EXPECT_EQ(ContractIn(modules), "") << what;
}

TEST(ShadercCompilerContract, AnEmptyContractDisablesTheDiskWhileResolveStillCompiles) {
    tavro_test::TempDir modules;
    fast_test::WriteBytes(modules.Path() / "libshaderc.so", {});
    tavro_test::TempDir cache;
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
        bound_modules::gCompilerModules = std::set<fs::path>{modules.Path() / "libshaderc.so"};
        CachedPassShaderCompiler compiler;
        compiler.Configure(cache.Path());
        const std::uint64_t before = ShadercCompilationAudit().calls;
        testing::internal::CaptureStderr();
        const std::string shader = "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n";
        // The same request twice: calls=2 below means that the second was compiled again, not
        // served from memory.
        const auto first = compiler.Resolve(shader, SpirvStage::Fragment, "plain", {});
        const auto second = compiler.Resolve(shader, SpirvStage::Fragment, "plain", {});
        testing::internal::GetCapturedStderr();
        // A SPIR-V header alone is five words, so the size test keeps two equal but empty results
        // from counting as same.
        return std::string(compiler.Enabled() ? "enabled" : "disabled") +
               " calls=" + std::to_string(ShadercCompilationAudit().calls - before) +
               " same=" + std::to_string(first == second && first.size() > 5);
    });
    EXPECT_EQ(outcome.output, "disabled calls=2 same=1");
    EXPECT_FALSE(fs::exists(cache.Path() / "spirv-v2"));
}

}  // namespace
