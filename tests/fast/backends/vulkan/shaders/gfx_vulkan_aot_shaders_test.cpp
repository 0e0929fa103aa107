// The shader stores as the environment configures them before the device exists, and the reports of a
// run at shutdown. A renderer without Init is enough: neither step needs Vulkan.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_tables.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_preparation_state.h"
#include "fast/records/pica_draw_view.h"
#include "fast/spirv/shaderc_compiler.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_result.h"
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest_writer.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_pack_writer.h"
#include "gfx_vulkan_resource_test_access.h"
#include "scoped_env.h"
#include "tavro_test/temp_dir.h"
#include "vorn_test_support.h"

namespace vulkan_backend_test {
namespace {

using VulkanResourceAccess = Fast::GfxRenderingAPIVulkanResourceTestAccess;
using Fast::GfxRenderingAPIVulkan;
using Fast::Tavro::PicaAotShaderStage;
namespace fs = std::filesystem;

// The pack, the manifest and the observed entries share this number. The expected log lines spell
// it out as "schema 3", so a change here needs a change there.
constexpr std::uint32_t kSchema = 3;
// The three messages are compared whole, so a reworded exception in the renderer fails these
// tests.
constexpr const char* kStrictMessage = "TAVRO_PICA_AOT_SHADER_STRICT requires TAVRO_PICA_AOT_SHADER_PACK";
constexpr const char* kPrewarmMessage =
    "TAVRO_PICA_PIPELINE_PREWARM requires both a pipeline manifest and an AOT shader pack";
constexpr const char* kSchemaMessage =
    "native PICA pipeline manifest and AOT shader pack use different descriptor schemas";

// SetUp clears these for each test. The number of names also matters: the reconfiguration test
// pops env_ down to one more than this array's size, so a name added here is counted there by
// itself.
const char* const kVariables[] = {"TAVRO_PICA_AOT_SHADER_STRICT",          "TAVRO_PICA_PIPELINE_PREWARM",
                                  "TAVRO_PICA_AOT_SHADER_PACK",            "TAVRO_PICA_EFFECTIVE_SHADER_INVENTORY",
                                  "TAVRO_PICA_VARIANT_REQUESTS",           "TAVRO_PICA_PIPELINE_INVENTORY",
                                  "TAVRO_PICA_PIPELINE_MANIFEST"};

// A pack entry is found by the identity of its source text. The same string therefore has to build
// the pack and ask for the shader; a change of one character in only one of the two would turn the
// hit into a miss. It is also compiled for real, so it must stay a valid fragment shader.
const std::string kPassSource =
    "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(0.25, 0.5, 0.75, 1.0); }\n";

// One complete pipeline description, used both as the only entry of a written manifest and as the
// pipeline observed for the inventory.
Fast::Tavro::PicaGraphicsPipelineManifestEntry PipelineEntry() {
    Fast::Tavro::PicaGraphicsPipelineManifestEntry entry;
    entry.descriptor_schema_version = kSchema;
    entry.vertex_shader_key = 0x1111;
    entry.fragment_shader_key = 0x2222;
    entry.vertex_source = {0xA1, 0xA2, 300};
    entry.fragment_source = {0xB1, 0xB2, 400};
    entry.vertex_bindings = {{0, 16, false}};
    entry.vertex_attributes = {{0, 0, 3, 4, 0}};
    return entry;
}

// Configuration takes its input from the environment, so a test sets variables, configures a
// renderer and then looks at the message, the log or the state. Each test gets its own fixture
// object, and with it a new folder and an empty words_.
class AotShaderConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This is the first element of env_ and stays there for the whole test. It keeps the
        // renderer's cache inside the test's own folder, so no result depends on what an earlier
        // run left in a shared cache.
        env_.push_back(std::make_unique<ScopedEnv>("CORVANE_RENDERER_CACHE_DIR", (dir_.Path() / "cache").c_str()));
        // Null rather than an empty string: the tests set empty values themselves as a case of
        // their own. Without this step a value in the developer's shell could decide a result.
        for (const char* name : kVariables) env_.push_back(std::make_unique<ScopedEnv>(name, nullptr));
    }
    // Latest first: a variable set twice goes back to what the first setting found, not to the first
    // value (whose folder is gone after the test).
    void TearDown() override {
        while (!env_.empty()) env_.pop_back();
    }

    // Adds a setting on top of the earlier ones and does not replace them. It lasts until
    // TearDown, or until the test pops env_ back to a size it noted before.
    void Set(const char* name, const std::string& value) {
        env_.push_back(std::make_unique<ScopedEnv>(name, value.c_str()));
    }

    // The message configuration throws, empty when it succeeds.
    static std::string Failure(GfxRenderingAPIVulkan& renderer) {
        // Only std::runtime_error becomes text. An exception of another type leaves the helper and
        // fails the test, so the type is checked along with the message.
        try {
            renderer.ConfigureNativePicaAotShaders();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return {};
    }
    // For tests that need only the message: the renderer is gone on return. To look at the state
    // after configuration, pass a renderer of your own to the other overload.
    std::string Failure() {
        GfxRenderingAPIVulkan renderer(nullptr);
        return Failure(renderer);
    }

    // A pack with the pass source's SPIR-V under `stage`.
    fs::path Pack(std::uint32_t schema, PicaAotShaderStage stage = PicaAotShaderStage::NriFragment,
                  const std::string& name = "pack.tvps") {
        // Compiled at the first call and kept, since one test may write several packs. The words
        // also serve as the expected result when a pass is resolved from the pack.
        if (words_.empty()) {
            words_ = Fast::Renderer::CompileShadercSpirv(kPassSource, Fast::Renderer::SpirvStage::Fragment, "pass");
        }
        // A second call with the same name writes to the same path. A test that needs two
        // different packs side by side has to pass another name.
        const fs::path path = dir_.Path() / name;
        const Fast::Tavro::PicaAotShaderBinary binary{stage, Fast::Tavro::IdentifyPicaAotShaderSource(kPassSource),
                                                      words_};
        std::string error;
        // EXPECT and not ASSERT, because the fatal macros can only be used in functions that
        // return void. After a failed write the test goes on with the path but is already marked
        // as failed.
        EXPECT_TRUE(Fast::Tavro::WritePicaAotShaderPack(path, schema, {&binary, 1}, &error)) << error;
        return path;
    }

    fs::path Manifest(std::uint32_t schema) {
        // The schema is part of the name, so manifests of schema 3 and schema 4 can exist side by
        // side in one test.
        const fs::path path = dir_.Path() / ("manifest_" + std::to_string(schema) + ".json");
        Fast::Tavro::PicaGraphicsPipelineManifestEntry entry = PipelineEntry();
        // The entry carries its own schema next to the one of the file; both are set to the same
        // value, so that a mismatch can only arise between manifest and pack.
        entry.descriptor_schema_version = schema;
        std::string error;
        EXPECT_TRUE(Fast::Tavro::WritePicaGraphicsPipelineManifest(path, schema, {&entry, 1}, &error)) << error;
        return path;
    }

    // The file exists and has content, so loading it fails because of what is in it. That keeps
    // this case apart from the one with a missing file.
    fs::path Garbage(const std::string& name) {
        const fs::path path = dir_.Path() / name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned.
        std::ofstream(path) << "not a store";
        return path;
    }

    // Returns just what the finishing step writes to stderr. GoogleTest allows one stderr capture
    // at a time, so this must not be called while another is open.
    static std::string Finish(GfxRenderingAPIVulkan& renderer) {
        ::testing::internal::CaptureStderr();
        renderer.FinishNativePicaAotShaders();
        return ::testing::internal::GetCapturedStderr();
    }

    static std::size_t Count(const std::string& text, const std::string& part) {
        std::size_t count = 0;
        // The search moves on by one character, so overlapping matches count too: "aa" is found
        // twice in "aaa".
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }

    // Declared before env_, so it is destroyed after it: the folder outlives the settings that
    // point into it.
    tavro_test::TempDir dir_;
    // The order is the order of setting, and entries must be removed from the back. After SetUp it
    // holds eight: the cache folder and the seven cleared variables.
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    std::vector<std::uint32_t> words_;
};

TEST_F(AotShaderConfigurationTest, SwitchesAreOnOnlyForTheSingleCharacterOne) {
    // "01" and "1 " would pass if the value were parsed as a number, and "1 " also if only its
    // first character were compared. Both must leave the switch off.
    const std::pair<const char*, bool> kValues[] = {{"1", true}, {"true", false}, {"01", false}, {"1 ", false},
                                                    {"", false}, {"0", false}};
    for (const auto& [value, on] : kValues) {
        SCOPED_TRACE(std::string("value '") + value + "'");
        {
            // Each switch is tried alone in its own block, so the strict setting is undone before
            // prewarm is tried. For "1" the missing stores are an error; for "true" the switch is
            // off and nothing is required.
            ScopedEnv strict("TAVRO_PICA_AOT_SHADER_STRICT", value);
            EXPECT_EQ(Failure(), on ? kStrictMessage : "");
        }
        {
            ScopedEnv prewarm("TAVRO_PICA_PIPELINE_PREWARM", value);
            EXPECT_EQ(Failure(), on ? kPrewarmMessage : "");
        }
        // With what each needs, both are taken as they are.
        ScopedEnv pack("TAVRO_PICA_AOT_SHADER_PACK", Pack(kSchema).c_str());
        ScopedEnv manifest("TAVRO_PICA_PIPELINE_MANIFEST", Manifest(kSchema).c_str());
        ScopedEnv strict("TAVRO_PICA_AOT_SHADER_STRICT", value);
        ScopedEnv prewarm("TAVRO_PICA_PIPELINE_PREWARM", value);
        GfxRenderingAPIVulkan renderer(nullptr);
        ASSERT_EQ(Failure(renderer), "");
        // A successful configuration alone does not tell on from off here, since the stores are
        // present for every value. The flags have to be read back.
        EXPECT_EQ(VulkanResourceAccess::Strict(renderer), on);
        EXPECT_EQ(VulkanResourceAccess::PrewarmEnabled(renderer), on);
    }
}

TEST_F(AotShaderConfigurationTest, EachUnusableStoreStopsConfigurationWithItsMessage) {
    // The setup is a function and not a list of values, so that files are written and variables
    // set only when the row's turn comes.
    struct Case {
        const char* name;
        std::function<void()> set;
        std::string message;  // a message ending in ": " is a prefix
    };
    // The parent folder is never created. The expected message ends with the system's own reason,
    // which shows that configuration does not make the folder itself.
    const fs::path missingFolder = dir_.Path() / "missing" / "requests.jsonl";
    const Case kCases[] = {
        {"strict with an empty pack path",
         [&] {
             // An empty path counts as no pack, so the strict switch gives the same message as
             // with the variable unset.
             Set("TAVRO_PICA_AOT_SHADER_STRICT", "1");
             Set("TAVRO_PICA_AOT_SHADER_PACK", "");
         },
         kStrictMessage},
        {"a pack that is no pack", [&] { Set("TAVRO_PICA_AOT_SHADER_PACK", Garbage("bad.tvps").string()); },
         "could not load native PICA AOT shader pack: "},
        {"a pack that does not exist",
         [&] { Set("TAVRO_PICA_AOT_SHADER_PACK", (dir_.Path() / "absent.tvps").string()); },
         "could not load native PICA AOT shader pack: "},
        {"variant requests in a folder that does not exist",
         [&] { Set("TAVRO_PICA_VARIANT_REQUESTS", missingFolder.string()); },
         "could not configure native PICA variant requests: cannot write variant requests to " +
             missingFolder.string() + ": No such file or directory"},
        {"a manifest that is no manifest",
         [&] { Set("TAVRO_PICA_PIPELINE_MANIFEST", Garbage("bad.json").string()); },
         "could not load native PICA pipeline manifest: "},
        {"a manifest of another schema than the pack's",
         [&] {
             // Both stores are good by themselves, with schemas 3 and 4, so the only thing left to
             // refuse is the difference between them.
             Set("TAVRO_PICA_AOT_SHADER_PACK", Pack(kSchema).string());
             Set("TAVRO_PICA_PIPELINE_MANIFEST", Manifest(kSchema + 1).string());
         },
         kSchemaMessage},
        {"prewarm whose manifest fails to load",
         [&] {
             // Both paths are given, so prewarm has what it asks for by name. The error must be
             // the manifest's load failure and not the message that both stores are required.
             Set("TAVRO_PICA_PIPELINE_PREWARM", "1");
             Set("TAVRO_PICA_AOT_SHADER_PACK", Pack(kSchema).string());
             Set("TAVRO_PICA_PIPELINE_MANIFEST", Garbage("bad.json").string());
         },
         "could not load native PICA pipeline manifest: "},
        {"prewarm with a pack only",
         [&] {
             Set("TAVRO_PICA_PIPELINE_PREWARM", "1");
             Set("TAVRO_PICA_AOT_SHADER_PACK", Pack(kSchema).string());
         },
         kPrewarmMessage},
        {"prewarm with a manifest only",
         [&] {
             // The manifest is valid and loads without a pack when prewarm is off, as the row
             // after this one shows. It is the switch that makes the pack necessary.
             Set("TAVRO_PICA_PIPELINE_PREWARM", "1");
             Set("TAVRO_PICA_PIPELINE_MANIFEST", Manifest(kSchema).string());
         },
         kPrewarmMessage},
        {"a manifest without a pack", [&] { Set("TAVRO_PICA_PIPELINE_MANIFEST", Manifest(kSchema + 1).string()); }, ""},
        {"empty paths count as absent",
         [&] {
             // The switches are set to empty as well, which leaves them off; otherwise the empty
             // paths would lead to the strict or prewarm message.
             for (const char* name : kVariables) Set(name, "");
         },
         ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Marks the end of the fixture's own settings. The row's settings are popped down to this
        // size afterwards, so no row sees the variables of the one before.
        const std::size_t kept = env_.size();
        c.set();
        const std::string failure = Failure();
        // Only the ending decides. The variant request message has ": " in its middle but ends in
        // "directory", so it is compared whole; the empty message of a success is excluded first.
        if (!c.message.empty() && c.message.ends_with(": ")) {
            // rfind with position 0 can match only at the start, so this is a test for a prefix.
            EXPECT_EQ(failure.rfind(c.message, 0), 0u) << failure;
            EXPECT_GT(failure.size(), c.message.size()) << "the store's own reason follows";
        } else {
            EXPECT_EQ(failure, c.message);
        }
        while (env_.size() > kept) env_.pop_back();
    }
}

TEST_F(AotShaderConfigurationTest, AConfigurationLogsWhatItLoadedAndTheNextStartsOver) {
    const fs::path pack = Pack(kSchema);
    const fs::path manifest = Manifest(kSchema);
    Set("TAVRO_PICA_AOT_SHADER_PACK", pack.string());
    Set("TAVRO_PICA_PIPELINE_MANIFEST", manifest.string());
    Set("TAVRO_PICA_EFFECTIVE_SHADER_INVENTORY", (dir_.Path() / "shaders.json").string());
    Set("TAVRO_PICA_PIPELINE_INVENTORY", (dir_.Path() / "pipelines.json").string());
    Set("TAVRO_PICA_VARIANT_REQUESTS", (dir_.Path() / "requests.jsonl").string());
    GfxRenderingAPIVulkan renderer(nullptr);
    {
        // Limited to the first configuration by the enclosing block, so that the lines of the
        // second one are not mixed into the counts.
        vorn_test::LogCapture log;
        ASSERT_EQ(Failure(renderer), "");
        const std::string kLogged[] = {
            "info Native PICA AOT shader pack loaded: 1 entries, schema 3, " + pack.string(),
            "info Native PICA pipeline manifest loaded: 1 entries, schema 3, " + manifest.string(),
            "info Native PICA effective shader inventory enabled: " + (dir_.Path() / "shaders.json").string(),
            "info Native PICA pipeline inventory enabled: " + (dir_.Path() / "pipelines.json").string(),
            "info Native PICA variant request recording enabled: " + (dir_.Path() / "requests.jsonl").string(),
        };
        for (const std::string& line : kLogged) EXPECT_EQ(log.Count(line), 1u) << line << "\nin\n" << log.Text();
        EXPECT_EQ(log.Count("SPIR-V disk reuse disabled"), 0u);
    }
    EXPECT_TRUE(VulkanResourceAccess::AotPack(renderer).Loaded());
    EXPECT_TRUE(VulkanResourceAccess::VariantRequests(renderer).Recording());
    // Makes one hit on purpose, so that the zero count and the empty key set after the second
    // configuration prove a reset and not just an untouched counter.
    EXPECT_FALSE(renderer.ServeAotPassShader(kPassSource, Fast::Renderer::SpirvStage::Fragment).empty());
    EXPECT_EQ(VulkanResourceAccess::AotHits(renderer), 1u);

    while (env_.size() > 1 + std::size(kVariables)) env_.pop_back();
    // The five settings of this test are popped by now, from thirteen entries down to eight, so
    // the same renderer is configured with no store at all.
    ASSERT_EQ(Failure(renderer), "");
    EXPECT_FALSE(VulkanResourceAccess::AotPack(renderer).Loaded());
    EXPECT_FALSE(VulkanResourceAccess::EffectiveInventory(renderer).Enabled());
    EXPECT_FALSE(VulkanResourceAccess::PipelineInventory(renderer).Enabled());
    EXPECT_EQ(VulkanResourceAccess::AotHits(renderer), 0u);
    EXPECT_TRUE(VulkanResourceAccess::AotHitKeys(renderer).empty());
    EXPECT_EQ(Finish(renderer), "") << "nothing of the first configuration is reported";
}

TEST_F(AotShaderConfigurationTest, TheInstalledProviderServesOnlyRenderInterfaceFragmentsOfThePack) {
    Set("TAVRO_PICA_AOT_SHADER_PACK", Pack(kSchema).string());
    GfxRenderingAPIVulkan renderer(nullptr);
    ASSERT_EQ(Failure(renderer), "");
    // The reference is taken once and used again after the second configuration. The compiler
    // object has to stay in place while the pack behind it changes.
    Fast::Renderer::CachedPassShaderCompiler& passes = VulkanResourceAccess::PassCompiler(renderer);
    // Equal words alone would not prove where they came from, as compiling the same source can
    // give the same result. The title hit and the pack's hit count below settle it.
    EXPECT_EQ(passes.Resolve(kPassSource, Fast::Renderer::SpirvStage::Fragment, "pass", {}), words_);
    EXPECT_EQ(passes.TitleHits(), 1u);
    EXPECT_EQ(VulkanResourceAccess::AotHits(renderer), 1u);
    // Hits are remembered by stage and hash_a of the source, so the key must name the stage the
    // entry was stored under.
    EXPECT_EQ(VulkanResourceAccess::AotHitKeys(renderer).count({PicaAotShaderStage::NriFragment,
                                                  Fast::Tavro::IdentifyPicaAotShaderSource(kPassSource).hash_a}),
              1u);

    // Entries of the fragment stage are the draws' plain programs, never a pass's.
    Set("TAVRO_PICA_AOT_SHADER_PACK", Pack(kSchema, PicaAotShaderStage::Fragment, "plain.tvps").string());
    ASSERT_EQ(Failure(renderer), "");
    // The source still resolves without a matching entry, so a miss in the pack is no failure for
    // the pass. The zero title hits show that the pack did not supply it, though it holds the same
    // source under the other stage.
    EXPECT_FALSE(passes.Resolve(kPassSource, Fast::Renderer::SpirvStage::Fragment, "pass", {}).empty());
    EXPECT_EQ(passes.TitleHits(), 0u);
    EXPECT_EQ(VulkanResourceAccess::AotHits(renderer), 0u);
    EXPECT_EQ(VulkanResourceAccess::AotMisses(renderer), 0u) << "a provider miss is not counted";
}

TEST_F(AotShaderConfigurationTest, ARunThatResolvedNothingWithoutAPackPrintsNothing) {
    GfxRenderingAPIVulkan renderer(nullptr);
    ASSERT_EQ(Failure(renderer), "");
    // No pack, no inventory and no resolved shader: an ordinary run stays silent, which the other
    // tests rely on when they expect an empty report.
    EXPECT_EQ(Finish(renderer), "");
    // Shutdown of a renderer that never started finishes the stores too.
    ::testing::internal::CaptureStderr();
    renderer.Shutdown();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(AotShaderConfigurationTest, FinishingTwicePrintsEachGroupOnceAndWritesEachInventoryOnce) {
    const fs::path shaders = dir_.Path() / "shaders.json";
    const fs::path pipelines = dir_.Path() / "pipelines.json";
    Set("TAVRO_PICA_AOT_SHADER_PACK", Pack(kSchema).string());
    Set("TAVRO_PICA_PIPELINE_MANIFEST", Manifest(kSchema).string());
    // Needs both stores above to get through configuration. Without a device nothing is created,
    // but the prewarm line is still printed, with all its counts at zero.
    Set("TAVRO_PICA_PIPELINE_PREWARM", "1");
    Set("TAVRO_PICA_EFFECTIVE_SHADER_INVENTORY", shaders.string());
    Set("TAVRO_PICA_PIPELINE_INVENTORY", pipelines.string());
    GfxRenderingAPIVulkan renderer(nullptr);
    ASSERT_EQ(Failure(renderer), "");
    // The source of the hits in the report: title_hits=1, and hits=1 with unique_hits=1 out of
    // entries=1. The pass cache stays at requests=0, because the pack answered before the cache
    // was asked.
    VulkanResourceAccess::PassCompiler(renderer).Resolve(kPassSource, Fast::Renderer::SpirvStage::Fragment, "pass", {});
    // One module and one pipeline are observed, which gives modules=1 and pipelines=1 in the
    // report.
    VulkanResourceAccess::EffectiveInventory(renderer).Observe(PicaAotShaderStage::Vertex, "void main() {}", kSchema, 0x55, 0x66, 1);
    VulkanResourceAccess::PipelineInventory(renderer).Observe(PipelineEntry(), 0x55, 1);

    const std::string first = Finish(renderer);
    // Entries that end in a line break fix the last value of their line. Those that stop after an
    // equals sign leave the number open and check only that the line is there.
    const std::string kLines[] = {
        "CORVANE_BUILTIN_PASS_ARTIFACTS hits=0 title_hits=1\n",
        "CORVANE_PASS_SHADER_CACHE requests=0 hits=0 compiled=0 compile_failed=0 writes=0 write_failed=0 "
        "compile_ms=0.000 enabled=1\n",
        "CORVANE_SPIRV_CACHE requests=0 hits=0 misses=0 rejected=0 compiled=0 compile_failed=0 writes=0 "
        "write_failed=0 compile_ms=0.000 read_ms=0.000 write_ms=0.000 enabled=1\n",
        "CORVANE_SHADERC_AUDIT calls=",
        "TAVRO_PICA_EFFECTIVE_SHADER_INVENTORY modules=1 path=" + shaders.string() + "\n",
        "TAVRO_PICA_PIPELINE_INVENTORY pipelines=1 path=" + pipelines.string() + "\n",
        "TAVRO_PICA_PIPELINE_PREWARM created=0 reused=0 skipped=0 profiles=0\n",
        "TAVRO_PICA_AOT_SHADER_RESOLUTION hits=1 misses=0 strict=0 entries=1 unique_hits=1 unique_misses=0\n",
        "CORVANE_NATIVE_FRAGMENT_ARTIFACTS hits=0 modules=",
        "CORVANE_NATIVE_VERTEX_ARTIFACTS hits=0\n",
        "CORVANE_NATIVE_PROGRAM_OWNERS canonical=0 instrumented=0 uber=0\n",
    };
    for (const std::string& line : kLines) EXPECT_EQ(Count(first, line), 1u) << line << "\nin\n" << first;
    EXPECT_EQ(Count(first, "CORVANE_HYBRID_PREPARATION"), 0u) << "no preparation queue";
    ASSERT_TRUE(fs::exists(shaders));
    ASSERT_TRUE(fs::exists(pipelines));

    // With the files gone, a second write would show as a file that is back. Had they stayed, a
    // rewrite with the same content would go unnoticed.
    fs::remove(shaders);
    fs::remove(pipelines);
    EXPECT_EQ(Finish(renderer), "");
    EXPECT_FALSE(fs::exists(shaders));
    EXPECT_FALSE(fs::exists(pipelines));
}

TEST_F(AotShaderConfigurationTest, AnInventoryWhoseWriteFailedIsWrittenByTheNextFinish) {
    // Folders in the way of both files make the first writes fail.
    const fs::path folder = dir_.Path() / "later";
    // A folder takes the name of the output file, so no file can be written there. The folder
    // inside it keeps it from being empty, so a plain remove could not clear it either.
    fs::create_directories(folder / "shaders.json" / "in_the_way");
    fs::create_directories(folder / "pipelines.json" / "in_the_way");
    Set("TAVRO_PICA_EFFECTIVE_SHADER_INVENTORY", (folder / "shaders.json").string());
    Set("TAVRO_PICA_PIPELINE_INVENTORY", (folder / "pipelines.json").string());
    GfxRenderingAPIVulkan renderer(nullptr);
    ASSERT_EQ(Failure(renderer), "");
    VulkanResourceAccess::EffectiveInventory(renderer).Observe(PicaAotShaderStage::Vertex, "void main() {}", kSchema, 0x55, 0x66, 1);
    VulkanResourceAccess::PipelineInventory(renderer).Observe(PipelineEntry(), 0x55, 1);
    {
        vorn_test::LogCapture log;
        const std::string first = Finish(renderer);
        // The failure goes to the log and not to the report: a line with a count and a path would
        // claim a file that does not exist.
        EXPECT_EQ(Count(first, "INVENTORY"), 0u) << first;
        EXPECT_EQ(log.Count("warning Native PICA shader inventory was not written: "), 1u) << log.Text();
        EXPECT_EQ(log.Count("warning Native PICA pipeline inventory was not written: "), 1u) << log.Text();
    }
    // Clears the way without configuring again. The next finish can only write what the renderer
    // kept from the failed one, so the observed module and pipeline must survive the failure.
    fs::remove_all(folder / "shaders.json");
    fs::remove_all(folder / "pipelines.json");
    const std::string second = Finish(renderer);
    EXPECT_EQ(Count(second, "TAVRO_PICA_EFFECTIVE_SHADER_INVENTORY modules=1 "), 1u) << second;
    EXPECT_EQ(Count(second, "TAVRO_PICA_PIPELINE_INVENTORY pipelines=1 "), 1u) << second;
    // A regular file, and not merely an existing path, since a folder stood under this name
    // before.
    EXPECT_TRUE(fs::is_regular_file(folder / "shaders.json"));
    EXPECT_TRUE(fs::is_regular_file(folder / "pipelines.json"));
}

TEST_F(AotShaderConfigurationTest, TheHybridLinePrintsOncePerRendererEvenAcrossConfigurations) {
    GfxRenderingAPIVulkan renderer(nullptr);
    // The hybrid line depends on this queue: the test above has none and expects no such line. It
    // is set before configuration and must still be there afterwards.
    VulkanResourceAccess::PreparationQueue(renderer) = std::make_unique<Fast::Renderer3ds::PicaPreparationQueue>(1);
    ASSERT_EQ(Failure(renderer), "");
    // Distinct values, so that each key shows its own counter.
    Fast::NativePicaPipelineCounters& draws = VulkanResourceAccess::DrawPipelineCounters(renderer);
    draws.specialised_draws = 11;
    draws.uber_draws = 12;
    draws.blocking_draws = 13;
    // Must not show up in the line: complete_ms is expected to be 2.250, which comes from the
    // program waits and not from this total.
    draws.blocking_total_ms = 99.0;
    // Printed in array order with slashes between the values, so 21/22/23/24/25/26 also checks
    // that no reason changes its place.
    draws.uber_unavailable_draws = {21, 22, 23, 24, 25, 26};
    draws.uber_total_ms = 1.5;
    draws.uber_max_ms = 0.75;
    draws.uber_decision_draws = {31, 32, 33, 34};
    VulkanResourceAccess::DrawProgramCounters(renderer).queued_preparations = 14;
    // The total comes first and the longest wait second; they are printed with three decimals as
    // complete_ms=2.250 and max_complete_ms=1.125.
    VulkanResourceAccess::ProgramWaits(renderer) = {2.25, 1.125};
    VulkanResourceAccess::UberPrograms(renderer).made = 15;
    const std::string first = Finish(renderer);
    // Compares the whole output and not a part of it. With no pack, no inventory and no resolved
    // shader, none of the other groups may print beside the hybrid line.
    EXPECT_EQ(first,
              "CORVANE_HYBRID_PREPARATION specialized_draws=11 uber_draws=12 completed_draws=13 complete_ms=2.250 "
              "max_complete_ms=1.125 program_tasks=14 uber_programs=15 uber_unavailable=21/22/23/24/25/26 "
              "pipeline_tasks=0 pipeline_created=0 pipeline_completions=0 pending=0 uber_acquire_ms=1.500 "
              "max_uber_acquire_ms=0.750 uber_effects=surface:31,pbr:32,relief:33,toon:34\n");
    EXPECT_EQ(Finish(renderer), "");
    // Configuring again resets the stores and their hits, but not the mark that this line was
    // printed. The counters still hold their values here, so a reset mark would print the line
    // again.
    ASSERT_EQ(Failure(renderer), "");
    EXPECT_EQ(Finish(renderer), "");
}

// The renderer keeps every uber outcome in its own map, which the owners line counts.
TEST_F(AotShaderConfigurationTest, TheOwnersLineCountsTheRenderersUberPrograms) {
    Set("TAVRO_PICA_AOT_SHADER_PACK", Pack(kSchema).string());
    GfxRenderingAPIVulkan renderer(nullptr);
    ASSERT_EQ(Failure(renderer), "");
    Fast::Tavro::PicaShaderPipelineResult result;
    result.vertex_source = "void main() {}";
    // The pack holds only the pass source, so nothing in it matches this vertex source. That is
    // what leads to NoVertexArtifact below.
    result.vertex_source_identity = Fast::Tavro::IdentifyPicaAotShaderSource(result.vertex_source);
    result.fragment_source = kPassSource;
    result.fragment_source_identity = Fast::Tavro::IdentifyPicaAotShaderSource(kPassSource);
    Fast::Renderer3ds::PicaDrawView view;
    view.fragment_source = kPassSource;
    // The second round asks for the same program again. It must give the same answer, and the
    // count at the end must still be one.
    for (int draw = 0; draw < 2; ++draw) {
        // Starts with a reason other than the expected one, and anew in each round. A call that
        // did not write the reason, for instance when it answers from a kept outcome, would fail
        // the check.
        Fast::Renderer3ds::NativePicaUberUnavailable reason = Fast::Renderer3ds::NativePicaUberUnavailable::NotPaired;
        EXPECT_EQ(renderer.ResolveUberNativePicaProgram(result, view, &reason), nullptr);
        EXPECT_EQ(reason, Fast::Renderer3ds::NativePicaUberUnavailable::NoVertexArtifact);
    }
    // Both calls returned null, yet uber=1: a failed outcome is kept and counted too, and once for
    // both calls.
    EXPECT_EQ(Count(Finish(renderer), "CORVANE_NATIVE_PROGRAM_OWNERS canonical=0 instrumented=0 uber=1\n"), 1u);
}

}  // namespace
}  // namespace vulkan_backend_test
