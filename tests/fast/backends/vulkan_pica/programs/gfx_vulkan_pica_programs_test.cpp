/*
 * Exercises the path of a native PICA shader program from texts to Vulkan modules. A preparation
 * holds the texts and receives the compiled words; submitting it runs the work on a queue, or at
 * once on the caller when the queue is null, and adoption hands the results to the program and
 * drops its preparation. A later step makes the module pair from the program's vertex words and
 * the draw's own fragment text. A logging resolver lets the tests tell which stages ran, in what
 * order and on which thread.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fast/backends/vulkan_pica/gfx_vulkan_pica_programs.h"
#include "fast/backends/vulkan_pica/native_pica_held_preparations.h"
#include "fast/records/pica_draw_view.h"
#include "fast/spirv/shaderc_compiler.h"
#include "fast/tavro/shaders/stores/pica_effective_shader_inventory.h"
#include "tavro_test/temp_dir.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Renderer3ds {
namespace {

using Tavro::PicaAotShaderStage;

constexpr std::uint32_t kSpirvMagic = 0x07230203u;

const std::string kVertex = "#version 450\nlayout(location=0) in vec4 position;\n"
                            "void main() { gl_Position = position; }\n";
const std::string kBrokenVertex = "#version 450\nvoid main() { gl_Position = ; }\n";
// Declares its combined samplers under the names the render-interface form looks for; a text
// without pica_texture0 is turned down before that stage is compiled.
const std::string kFragment =
    "#version 450\n"
    "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n"
    "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n"
    "layout(set=0,binding=3) uniform sampler2D pica_texture2;\n"
    "layout(location=0) out vec4 pica_color;\n"
    "void main() {\n"
    "    pica_color = texture(pica_texture0, vec2(0.5)) * texture(pica_texture1, vec2(0.5)) + "
    "texture(pica_texture2, vec2(0.5));\n"
    "}\n";

struct ResolveCall {
    std::string text;
    PicaAotShaderStage stage;
    bool vertex;
    std::string name;
    std::thread::id thread;
};

// The compiler behind a log of calls; `failNriFragment` stands for a strict pack's miss of that stage.
class Resolver {
public:
    // Read without the lock on whichever thread compiles, so it has to be set before anything is
    // submitted.
    bool failNriFragment = false;

    // The returned function keeps a pointer to this object, which must therefore outlive every job
    // that may still call it. A call is logged before it can fail, so the log counts failed
    // attempts too.
    NativePicaShaderResolver Function() {
        return [this](std::string_view text, PicaAotShaderStage stage, bool vertex, const char* name) {
            {
                const std::lock_guard lock(mutex_);
                calls_.push_back({std::string(text), stage, vertex, name, std::this_thread::get_id()});
            }
            if (failNriFragment && stage == PicaAotShaderStage::NriFragment) {
                throw std::runtime_error("native PICA AOT shader pack has no nri_fragment module for 0x0123456789abcdef");
            }
            return Renderer::CompileShadercSpirv(text, vertex ? Renderer::SpirvStage::Vertex : Renderer::SpirvStage::Fragment,
                                                 name);
        };
    }
    std::vector<ResolveCall> Calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<ResolveCall> calls_;
};

// Warnings go to a stream the test reads; the default logger comes back afterwards.
class ProgramPreparationTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = spdlog::default_logger();
        spdlog::set_default_logger(
            std::make_shared<spdlog::logger>("programs", std::make_shared<spdlog::sinks::ostream_sink_mt>(log_)));
    }
    void TearDown() override { spdlog::set_default_logger(previous_); }

    std::string Log() const { return log_.str(); }

    static std::shared_ptr<NativePicaProgramPreparation> Preparation(const std::string& vertex,
                                                                     const std::string& fragment) {
        auto p = std::make_shared<NativePicaProgramPreparation>();
        p->label = "native_pica_11_22";
        p->vertex_text = vertex;
        p->prepare_vertex = true;
        p->fragment_text = fragment;
        p->prepare_nri_fragment = true;
        p->descriptor_schema = 3;
        p->canonical_pipeline_id = 44;
        p->fragment_shader_key = 22;
        p->settings_revision = 5;
        return p;
    }
    // Identifies the sources from the texts as they stand now. Call it before submitting: a job
    // whose vertex stage fails leaves other text in vertex_text, and the key would then name that.
    static NativePicaShaderProgram Program(const std::shared_ptr<NativePicaProgramPreparation>& p) {
        NativePicaProgramKey key;
        key.vertex_source = Tavro::IdentifyPicaAotShaderSource(p->vertex_text);
        key.fragment_source = Tavro::IdentifyPicaAotShaderSource(p->fragment_text);
        NativePicaShaderProgram program = MakeNativePicaShaderProgram(key);
        program.preparation = p;
        return program;
    }

    Resolver resolver_;
    NativePicaProgramWaits waits_;

private:
    std::ostringstream log_;
    std::shared_ptr<spdlog::logger> previous_;
};

// Keeps both workers of a two-worker queue busy until released.
class BusyWorkers {
public:
    // Returns only when both jobs are running, so whatever is submitted next stays queued. The
    // queue needs exactly two workers: with one, the second job never starts and this loops
    // forever; with three, one stays free to take the job under test.
    explicit BusyWorkers(PicaPreparationQueue& queue) {
        for (int i = 0; i < 2; ++i) {
            // Each job copies the shared future, but started_ is reached through this, so the
            // object must outlive the start of both jobs, which the loop below ensures.
            queue.Submit([this, release = release_] {
                started_.fetch_add(1);
                release.wait();
            });
        }
        while (started_.load() < 2) std::this_thread::yield();
    }
    // Tests declare this after the queue, so it is destroyed first and the workers are let go even
    // when an assertion leaves the test early.
    ~BusyWorkers() { Release(); }
    void Release() {
        // A promise may be set once; a second set_value throws, and the destructor calls this
        // again after a manual release.
        if (!released_) promise_.set_value();
        released_ = true;
    }

private:
    // Must be declared before release_, whose initializer takes the future from it.
    std::promise<void> promise_;
    std::shared_future<void> release_ = promise_.get_future().share();
    std::atomic<int> started_{0};
    bool released_ = false;
};

TEST_F(ProgramPreparationTest, AQueuedPairIsAdoptedOnceItsJobHasRun) {
    PicaPreparationQueue queue(2);
    tavro_test::TempDir dir;
    Tavro::PicaEffectiveShaderInventory inventory;
    ASSERT_TRUE(inventory.Configure(dir.Path() / "inventory.json"));
    const auto p = Preparation(kVertex, kFragment);
    NativePicaShaderProgram program = Program(p);
    SubmitNativePicaProgramPreparation(p, &queue, resolver_.Function());
    ASSERT_NE(p->task, nullptr);
    // After this the job has finished, so adoption succeeds although it is told not to wait.
    queue.Drain();

    ASSERT_TRUE(AdoptNativePicaProgram(program, false, {&inventory, false, &waits_}));
    EXPECT_EQ(program.preparation, nullptr);
    ASSERT_GE(program.vertex_spirv.size(), 5u);
    EXPECT_EQ(program.vertex_spirv[0], kSpirvMagic);
    ASSERT_TRUE(program.nri_fragment_available);
    EXPECT_EQ(program.nri_fragment_spirv[0], kSpirvMagic);
    // The recorded identity is that of the generated text, not of the fragment text the key was
    // made from.
    EXPECT_EQ(program.nri_fragment_source, Tavro::IdentifyPicaAotShaderSource(p->nri_fragment_text));
    EXPECT_NE(p->nri_fragment_text.find("uniform texture2D pica_texture2_image;"), std::string::npos);
    EXPECT_EQ(inventory.EntryCount(), 1u);
    EXPECT_EQ(waits_.total_ms, 0.0);  // nothing was waited for

    const std::vector<ResolveCall> calls = resolver_.Calls();
    // One job runs both stages in turn, so the order is fixed even on a worker. The plain fragment
    // stage isn't among them; it is compiled later, when Vulkan modules are made.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].stage, PicaAotShaderStage::Vertex);
    EXPECT_TRUE(calls[0].vertex);
    EXPECT_EQ(calls[0].name, "native_pica_11_22.vert");
    EXPECT_EQ(calls[1].stage, PicaAotShaderStage::NriFragment);
    EXPECT_FALSE(calls[1].vertex);
    EXPECT_EQ(calls[1].name, "native_pica_11_22_nri.frag");
    EXPECT_EQ(calls[1].text, p->nri_fragment_text);

    EXPECT_TRUE(AdoptNativePicaProgram(program, false, {}));  // nothing pending any more
    EXPECT_EQ(resolver_.Calls().size(), 2u);
}

TEST_F(ProgramPreparationTest, AQueuedJobIsNotAdoptedWithoutWaitAndRunsOnTheCallerWithWait) {
    PicaPreparationQueue queue(2);
    BusyWorkers busy(queue);
    const auto p = Preparation(kVertex, kFragment);
    NativePicaShaderProgram program = Program(p);
    SubmitNativePicaProgramPreparation(p, &queue, resolver_.Function());

    // The refused adoption must leave the program as it was: still tied to its preparation and
    // with no half-filled words.
    EXPECT_FALSE(AdoptNativePicaProgram(program, false, {nullptr, false, &waits_}));
    EXPECT_EQ(program.preparation, p);
    EXPECT_TRUE(program.vertex_spirv.empty());

    // Both workers are still held, so waiting for one would never end. The caller has to take the
    // queued job and run it itself, which the thread ids below confirm.
    ASSERT_TRUE(AdoptNativePicaProgram(program, true, {nullptr, false, &waits_}));
    EXPECT_EQ(program.preparation, nullptr);
    EXPECT_FALSE(program.vertex_spirv.empty());
    EXPECT_TRUE(program.nri_fragment_available);
    for (const ResolveCall& call : resolver_.Calls()) EXPECT_EQ(call.thread, std::this_thread::get_id()) << call.name;
    // Time spent running the job here counts as waiting. With a single wait the longest and the
    // sum are the same number.
    EXPECT_GT(waits_.total_ms, 0.0);
    EXPECT_EQ(waits_.max_ms, waits_.total_ms);
}

// The programs a held effect waits for: one already made is not kept; while a worker has not run the
// other the effect is not ready, and waiting makes it here; afterwards nothing is kept.
TEST_F(ProgramPreparationTest, HeldPreparationsAreReadyOnceEveryKeptProgramIsMade) {
    PicaPreparationQueue queue(2);
    Tavro::NriPicaPipelineBridge bridge;
    NativePicaHeldPreparations held;
    const auto made = Preparation(kVertex, kFragment);
    // A null queue runs the work inside this call, so the preparation is finished before it is
    // added.
    SubmitNativePicaProgramPreparation(made, nullptr, resolver_.Function());
    held.Add(made);
    held.Add(nullptr);
    EXPECT_EQ(held.Pending(), 0u);

    BusyWorkers busy(queue);
    const auto queued = Preparation(kVertex, kFragment);
    SubmitNativePicaProgramPreparation(queued, &queue, resolver_.Function());
    held.Add(queued);
    // Adding the same preparation twice keeps it once: the count below is 1, not 2.
    held.Add(queued);
    EXPECT_EQ(held.Pending(), 1u);
    // Without waiting, Ready only reports; it must not run the queued job, so finished stays
    // false.
    EXPECT_FALSE(held.Ready(false, bridge));
    EXPECT_FALSE(queued->finished.load());
    // The workers are still blocked, so this makes the program on the test's thread and then lets
    // go of it.
    EXPECT_TRUE(held.Ready(true, bridge));
    EXPECT_TRUE(queued->finished.load());
    EXPECT_EQ(held.Pending(), 0u);
    for (const ResolveCall& call : resolver_.Calls()) EXPECT_EQ(call.thread, std::this_thread::get_id()) << call.name;
}

TEST_F(ProgramPreparationTest, AVertexCompileErrorFailsEveryAdoptionWithTheCompilersMessage) {
    PicaPreparationQueue queue(2);
    const auto p = Preparation(kBrokenVertex, kFragment);
    NativePicaShaderProgram program = Program(p);
    SubmitNativePicaProgramPreparation(p, &queue, resolver_.Function());

    std::string first;
    // Repeated because an error reported once isn't enough: a program that dropped its preparation
    // on the first throw would count as adopted on the second, with no vertex words.
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            AdoptNativePicaProgram(program, true, {});
            ADD_FAILURE() << "adoption " << attempt << " succeeded";
        } catch (const std::runtime_error& error) {
            if (attempt == 0) first = error.what();
            EXPECT_EQ(error.what(), first);
        }
    }
    EXPECT_NE(first.find("shaderc failed for native_pica_11_22.vert"), std::string::npos) << first;
    // The failure ends the preparation for good: neither stage is asked for again, so later
    // adoptions repeat the same message without another compile.
    EXPECT_EQ(p->vertex_text, "!");
    EXPECT_FALSE(p->prepare_vertex);
    EXPECT_FALSE(p->prepare_nri_fragment);
    EXPECT_EQ(resolver_.Calls().size(), 1u);  // never prepared again, the fragment stage never ran
    EXPECT_TRUE(program.vertex_spirv.empty());
}

TEST_F(ProgramPreparationTest, AFailedRenderInterfaceTextIsFatalOnlyInStrictMode) {
    resolver_.failNriFragment = true;
    // Strict adoption throws the resolver's message unchanged; lenient adoption succeeds and logs
    // a warning with the label and that message.
    for (const bool strict : {true, false}) {
        SCOPED_TRACE(strict ? "strict" : "lenient");
        const auto p = Preparation(kVertex, kFragment);
        NativePicaShaderProgram program = Program(p);
        SubmitNativePicaProgramPreparation(p, nullptr, resolver_.Function());
        EXPECT_EQ(p->task, nullptr);
        if (strict) {
            try {
                AdoptNativePicaProgram(program, false, {nullptr, true, nullptr});
                ADD_FAILURE() << "strict adoption succeeded";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "native PICA AOT shader pack has no nri_fragment module for 0x0123456789abcdef");
            }
        } else {
            EXPECT_TRUE(AdoptNativePicaProgram(program, false, {nullptr, false, nullptr}));
            EXPECT_NE(Log().find("NRI PICA shader contract compile failed for native_pica_11_22: native PICA AOT shader "
                                 "pack has no nri_fragment module"),
                      std::string::npos)
                << Log();
        }
        // Holds in both modes, so a strict adoption must hand over the vertex words before it
        // throws.
        EXPECT_FALSE(program.nri_fragment_available);
        EXPECT_TRUE(program.nri_fragment_spirv.empty());
        EXPECT_FALSE(program.vertex_spirv.empty());  // plain Vulkan pipelines still have their vertex program
    }
}

TEST_F(ProgramPreparationTest, AFragmentOutsideTheContractLeavesTheProgramWithoutTheForm) {
    // Valid GLSL with no samplers: it fails while the render-interface text is derived, before the
    // resolver is asked for that stage.
    const auto p = Preparation(kVertex, "#version 450\nvoid main() {}\n");
    NativePicaShaderProgram program = Program(p);
    SubmitNativePicaProgramPreparation(p, nullptr, resolver_.Function());
    EXPECT_TRUE(AdoptNativePicaProgram(program, false, {}));
    EXPECT_FALSE(program.nri_fragment_available);
    EXPECT_NE(Log().find("NRI PICA shader contract unavailable for native_pica_11_22: missing or ambiguous combined "
                         "sampler declaration: pica_texture0"),
              std::string::npos)
        << Log();
    EXPECT_EQ(resolver_.Calls().size(), 1u);  // only the vertex program was resolved
}

TEST_F(ProgramPreparationTest, AProgramWithoutAPreparationIsAdoptedAtOnce) {
    NativePicaShaderProgram program;
    // One word isn't a complete module, but with no preparation attached the words are neither
    // checked nor replaced.
    program.vertex_spirv = {kSpirvMagic};
    EXPECT_TRUE(AdoptNativePicaProgram(program, false, {}));
    EXPECT_EQ(program.vertex_spirv.size(), 1u);

    // A vertex program taken from the start-up artifacts: only the render-interface stage runs.
    const auto p = Preparation(kVertex, kFragment);
    // With the flag off the job skips the vertex stage, and adoption must keep the words the
    // program already has instead of overwriting them with an empty result.
    p->prepare_vertex = false;
    NativePicaShaderProgram artifact = Program(p);
    artifact.vertex_spirv = {kSpirvMagic, 1, 2, 3, 4};
    SubmitNativePicaProgramPreparation(p, nullptr, resolver_.Function());
    EXPECT_TRUE(AdoptNativePicaProgram(artifact, false, {}));
    EXPECT_EQ(artifact.vertex_spirv, (std::vector<std::uint32_t>{kSpirvMagic, 1, 2, 3, 4}));
    EXPECT_TRUE(artifact.nri_fragment_available);
    ASSERT_EQ(resolver_.Calls().size(), 1u);
    EXPECT_EQ(resolver_.Calls()[0].stage, PicaAotShaderStage::NriFragment);
}

TEST(NativePicaProgramKey, OrdersMemberByMemberAndTheLayoutByteByByte) {
    NativePicaProgramKey a;
    a.vertex_source = {1, 1, 1};
    a.fragment_source = {2, 2, 2};
    NativePicaProgramKey b = a;
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    b.output_layout.writes_diffuse_albedo_guide = 1;
    EXPECT_TRUE(a < b);
    // The layout byte goes back to 0 on the next line, leaving the bridge flag as the only
    // difference; false sorts before true.
    b.nri_bridge_available = true;
    b.output_layout.writes_diffuse_albedo_guide = 0;
    EXPECT_TRUE(a < b);
    // Now the fields disagree: b has schema 0 against 1, but its bridge flag is true against
    // false. Whichever is compared first decides.
    b.descriptor_schema = 0;
    a.descriptor_schema = 1;
    EXPECT_TRUE(b < a);  // the schema comes before the bridge flag
    // Vertex hash 0 against 1 puts a first although its schema is the larger, so the vertex source
    // is compared before the schema.
    a.vertex_source.hash_a = 0;
    EXPECT_TRUE(a < b);

    NativePicaProgramTables tables;
    EXPECT_EQ(&tables.ForDomain(0), &tables.canonical);
    EXPECT_EQ(&tables.ForDomain(3), &tables.instrumented);
    const NativePicaShaderProgram made = MakeNativePicaShaderProgram(b);
    EXPECT_EQ(made.vertex_source, b.vertex_source);
    EXPECT_EQ(made.fragment_source, b.fragment_source);
    EXPECT_TRUE(made.available);
    EXPECT_EQ(made.guide_writes, 0xFF);
}

// Module functions that hand out fake handles and can be told to refuse.
struct FakeModules {
    std::vector<std::vector<std::uint32_t>> created;
    std::vector<VkShaderModule> destroyed;
    // Number of successful creations after which the next one is refused: 0 refuses the first, 1
    // the second. The default never equals a size, so nothing is refused.
    int refuseAt = -1;

    NativePicaModuleFunctions Functions() {
        return {[this](std::span<const std::uint32_t> words) {
                    if (static_cast<int>(created.size()) == refuseAt) {
                        throw std::runtime_error("native PICA SPIR-V module is invalid");
                    }
                    created.emplace_back(words.begin(), words.end());
                    // Counted after the insert, so handles run 1, 2 and so on, and none equals
                    // VK_NULL_HANDLE.
                    return reinterpret_cast<VkShaderModule>(static_cast<std::uintptr_t>(created.size()));
                },
                [this](VkShaderModule module) { destroyed.push_back(module); }};
    }
};

TEST_F(ProgramPreparationTest, ModulesAreMadeOnceFromTheProgramAndTheDrawsPlainFragment) {
    PicaDrawView view;
    view.fragment_source = kFragment;
    NativePicaShaderProgram program;
    program.vertex_spirv = Renderer::CompileShadercSpirv(kVertex, Renderer::SpirvStage::Vertex, "v");
    FakeModules modules;
    std::uint64_t pairs = 0;
    EnsureNativePicaVulkanShaderModules(view, program, resolver_.Function(), modules.Functions(), pairs);
    // The second call finds both modules in place and must neither compile, create nor count
    // again.
    EnsureNativePicaVulkanShaderModules(view, program, resolver_.Function(), modules.Functions(), pairs);
    EXPECT_EQ(pairs, 1u);
    ASSERT_EQ(modules.created.size(), 2u);
    EXPECT_EQ(modules.created[0], program.vertex_spirv);
    EXPECT_NE(program.vertex_module, VK_NULL_HANDLE);
    EXPECT_NE(program.fragment_module, VK_NULL_HANDLE);
    const std::vector<ResolveCall> calls = resolver_.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, kFragment);
    EXPECT_EQ(calls[0].stage, PicaAotShaderStage::Fragment);
    EXPECT_FALSE(calls[0].vertex);
    EXPECT_EQ(calls[0].name, "native_pica_fallback.frag");

    // Leaves a vertex module without its partner. That state is reported as a logic error rather
    // than completed, and the created count stays at 2.
    program.fragment_module = VK_NULL_HANDLE;
    try {
        EnsureNativePicaVulkanShaderModules(view, program, resolver_.Function(), modules.Functions(), pairs);
        ADD_FAILURE() << "one module accepted";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "partial native PICA Vulkan shader ownership");
    }
    EXPECT_EQ(modules.created.size(), 2u);
}

TEST_F(ProgramPreparationTest, AFailedFragmentModuleKeepsNoModule) {
    PicaDrawView view;
    view.fragment_source = kFragment;
    NativePicaShaderProgram program;
    program.vertex_spirv = {kSpirvMagic, 0, 0, 0, 0};
    FakeModules modules;
    // Lets the vertex module through as handle 1 and refuses the fragment module.
    modules.refuseAt = 1;
    std::uint64_t pairs = 0;
    EXPECT_THROW(EnsureNativePicaVulkanShaderModules(view, program, resolver_.Function(), modules.Functions(), pairs),
                 std::runtime_error);
    // Both handles stay null, so the program isn't left with a partial pair, which a later call
    // would reject. The vertex module made first must be destroyed, or nothing would own it.
    EXPECT_EQ(program.vertex_module, VK_NULL_HANDLE);
    EXPECT_EQ(program.fragment_module, VK_NULL_HANDLE);
    ASSERT_EQ(modules.destroyed.size(), 1u);
    EXPECT_EQ(modules.destroyed[0], reinterpret_cast<VkShaderModule>(std::uintptr_t{1}));
    EXPECT_EQ(pairs, 0u);
}

TEST_F(ProgramPreparationTest, AnAdoptedProgramsModulesAreAcceptedByTheDevice) {
    tavro_test::VulkanTestContext context;
    const auto p = Preparation(kVertex, kFragment);
    NativePicaShaderProgram program = Program(p);
    SubmitNativePicaProgramPreparation(p, nullptr, resolver_.Function());
    ASSERT_TRUE(AdoptNativePicaProgram(program, true, {}));

    const VkDevice device = context.Device();
    const NativePicaModuleFunctions modules{
        [device](std::span<const std::uint32_t> words) {
            VkShaderModuleCreateInfo info{};
            info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
            // Vulkan takes the size in bytes, four for each SPIR-V word.
            info.codeSize = words.size() * sizeof(std::uint32_t);
            info.pCode = words.data();
            VkShaderModule module = VK_NULL_HANDLE;
            if (vkCreateShaderModule(device, &info, nullptr, &module) != VK_SUCCESS) {
                throw std::runtime_error("vkCreateShaderModule failed");
            }
            return module;
        },
        [device](VkShaderModule module) { vkDestroyShaderModule(device, module, nullptr); }};
    PicaDrawView view;
    view.fragment_source = kFragment;
    std::uint64_t pairs = 0;
    EnsureNativePicaVulkanShaderModules(view, program, resolver_.Function(), modules, pairs);
    EXPECT_EQ(pairs, 1u);
    // The render-interface form is a valid module too.
    const VkShaderModule nri = modules.create(program.nri_fragment_spirv);
    // Modules belong to the device and have to go before it does, so all three are destroyed ahead
    // of the teardown and the final check for validation messages.
    modules.destroy(nri);
    modules.destroy(program.vertex_module);
    modules.destroy(program.fragment_module);
    context.Teardown();
    context.ExpectNoValidationMessages();
}

}  // namespace
}  // namespace Fast::Renderer3ds
