/*
 * Compiles GLSL fixtures through two entry points and checks the output with tools that don't
 * share the compiler's code. CompileShadercSpirv targets Vulkan 1.1 and takes no defines, while
 * CompilePassShaderSpirv targets Vulkan 1.2 and turns defines into macros. Their error messages
 * start differently, and the audit counters show which requests reached the compiler. The last
 * test ties the contract string to the compiler's module files.
 */
#include "fast/spirv/shaderc_compiler.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "fast/spirv/shaderc_compiler_contract.h"
#include "fast/spirv/shaderc_module_paths.h"
#include "fast_test_support.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Renderer;
namespace fs = std::filesystem;

// Reads the file whole; one that can't be opened gives an empty string.
std::string Fixture(const std::string& name) {
    std::ifstream stream(fs::path(FAST_TEST_DIR) / "spirv" / "fixtures" / name);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// spirv-val's verdict on the words.
fast_test::CommandResult Validate(const std::vector<std::uint32_t>& words, const char* environment) {
    tavro_test::TempDir dir;
    const fs::path file = dir.Path() / "module.spv";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before spirv-val opens it. Each word is 4 bytes, in the machine's own byte order.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
    return fast_test::RunCommand(std::string(TAVRO_SPIRV_VAL) + " --target-env " + environment + " " + file.string());
}

// Compiles the fixture from its source with glslang, apart from the words under test. The output
// goes to a temporary folder, since only the exit status and messages matter.
fast_test::CommandResult GlslangAccepts(const std::string& fixture, const char* environment) {
    tavro_test::TempDir dir;
    return fast_test::RunCommand(std::string(TAVRO_GLSLANG_VALIDATOR) + " -V --target-env " + environment + " -o " +
                                 (dir.Path() / "out.spv").string() + " " + FAST_TEST_DIR + "/spirv/fixtures/" +
                                 fixture);
}

TEST(CompileShadercSpirv, StagesProduceModulesThatIndependentToolsAccept) {
    const std::vector<std::pair<const char*, SpirvStage>> fixtures{
        {"triangle.vert", SpirvStage::Vertex},
        {"tint.frag", SpirvStage::Fragment},
        {"histogram.comp", SpirvStage::Compute},
    };
    for (const auto& [fixture, stage] : fixtures) {
        // The counters are never reset here, so the test looks at the change across one call.
        const ShadercCompilationCounters before = ShadercCompilationAudit();
        const std::vector<std::uint32_t> words = CompileShadercSpirv(Fixture(fixture), stage, fixture);
        const ShadercCompilationCounters after = ShadercCompilationAudit();
        EXPECT_EQ(after.calls, before.calls + 1) << fixture;
        EXPECT_GT(after.nanoseconds, before.nanoseconds) << fixture;
        // Stops here when there is no more than a header, before words[0] is read.
        ASSERT_GT(words.size(), 5u) << fixture;
        EXPECT_EQ(words[0], 0x07230203u) << fixture;
        const fast_test::CommandResult validated = Validate(words, "vulkan1.1");
        EXPECT_EQ(validated.status, 0) << fixture << ": " << validated.output;
        const fast_test::CommandResult glslang = GlslangAccepts(fixture, "vulkan1.1");
        EXPECT_EQ(glslang.status, 0) << fixture << ": " << glslang.output;
    }
}

TEST(CompileShadercSpirv, SyntaxErrorsThrowWithTheNameAndCountTheCall) {
    const ShadercCompilationCounters before = ShadercCompilationAudit();
    try {
        CompileShadercSpirv(Fixture("broken.frag"), SpirvStage::Fragment, "broken.frag");
        // FAIL returns from the test, so the checks after the try block run only when the
        // exception was thrown.
        FAIL() << "a syntax error compiled";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_TRUE(message.starts_with("shaderc failed for broken.frag: ")) << message;
        // Longer than the prefix alone, so the compiler's own diagnostics follow the name.
        EXPECT_GT(message.size(), std::string("shaderc failed for broken.frag: ").size());
    }
    // A compile that fails still counts as a call, unlike an unsupported stage.
    EXPECT_EQ(ShadercCompilationAudit().calls, before.calls + 1);
    // glslang rejects the fixture too, which shows that the shader itself is broken.
    EXPECT_NE(GlslangAccepts("broken.frag", "vulkan1.1").status, 0);
}

TEST(CompileShadercSpirv, InvalidStagesThrowBeforeCounting) {
    // The values just outside the valid stages 1 to 3.
    for (const std::uint32_t stage : {0u, 4u}) {
        const ShadercCompilationCounters before = ShadercCompilationAudit();
        try {
            CompileShadercSpirv(Fixture("tint.frag"), static_cast<SpirvStage>(stage), "tint.frag");
            FAIL() << "stage " << stage << " compiled";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "unsupported shader stage");
        }
        // The stage is checked before the audit starts, so neither the call count nor the time
        // moves.
        EXPECT_EQ(ShadercCompilationAudit().calls, before.calls) << stage;
        EXPECT_EQ(ShadercCompilationAudit().nanoseconds, before.nanoseconds) << stage;
    }
}

TEST(CompilePassShaderSpirv, DefinesBecomeMacrosForVulkanOneTwo) {
    const std::string source = Fixture("blur_pass.comp");
    const std::vector<std::uint32_t> words =
        CompilePassShaderSpirv(source, SpirvStage::Compute, "blur", {{"BLUR_RADIUS", "2"}, {"BLUR_STEP", "1"}});
    const fast_test::CommandResult validated = Validate(words, "vulkan1.2");
    EXPECT_EQ(validated.status, 0) << validated.output;
    // Only BLUR_RADIUS changes, from 2 to 3; different words prove that the value reaches the
    // shader.
    EXPECT_NE(CompilePassShaderSpirv(source, SpirvStage::Compute, "blur", {{"BLUR_RADIUS", "3"}, {"BLUR_STEP", "1"}}),
              words);
    // Without its defines the shader does not compile; the message starts with the name alone.
    try {
        CompilePassShaderSpirv(source, SpirvStage::Compute, "blur", {});
        FAIL() << "compiled without defines";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("blur: ")) << error.what();
    }
    EXPECT_THROW(CompilePassShaderSpirv(source, static_cast<SpirvStage>(7), "blur", {}), std::invalid_argument);
}

TEST(ShadercCompilerContract, IdentifiesTheCompilerModuleFiles) {
    // No value means the module files could not be determined, and the test can't go on without
    // them.
    const std::optional<std::set<fs::path>> modules = ShadercModulePaths();
    ASSERT_TRUE(modules.has_value());
    bool foundModule = false;
    std::string arguments;
    for (const fs::path& module : *modules) {
        foundModule = foundModule || module.filename() == "libshaderc_corvane.so";
        // Each path gets a leading space, so the finished string can follow the script name as its
        // argument list.
        arguments += " " + module.string();
    }
    EXPECT_TRUE(foundModule) << arguments;

    const std::string& contract = ShadercCompilerContract();
    const fast_test::CommandResult reference =
        fast_test::RunReference("spirv/compiler_contract_reference.py", arguments);
    ASSERT_EQ(reference.status, 0) << reference.output;
    // The script works out the contract from the same files on its own and ends its output with a
    // newline.
    EXPECT_EQ(contract + "\n", reference.output);
    EXPECT_TRUE(contract.starts_with("shaderc/vulkan1.1/performance/main/v1/"));
    // Both calls return the same object, so a reference to the contract stays good across calls.
    EXPECT_EQ(&ShadercCompilerContract(), &contract);
}

}  // namespace
