/*
 * Checks the screen-space GI provider and its free functions without a GPU device: each Initialize
 * call passes null for its first two arguments, so the tests see state, error texts, environment
 * parsing, settings mapping, byte totals and JSON text rather than rendering. Initialize takes its
 * developer options from process-wide environment variables, which is why those tests share a
 * fixture that clears them. Two tests lean on Python: one compares byte totals with a reference
 * script, the other has a real JSON parser read the dump text back. Settings flow from
 * GlobalIlluminationSettings through ScreenSpaceGiPassSettings, whose result the byte-total test
 * also feeds to the reference script.
 */
#include "fast/tavro/gi/screen_space_gi_provider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unistd.h>
#include <vector>
#include <limits>
#include <sstream>
#include <string>

#include "fast/tavro/gi/diffuse_gi_pass_resources.h"
#include "fast/tavro/gi/diffuse_gi_pass_parameter_layout.h"
#include "fast/tavro/gi/screen_space_gi_provider_impl.h"
#include "fast/tavro/gi/screen_space_gi_settings.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "gi_test_reference.h"

namespace {

using namespace Fast::Tavro;
namespace DG = Fast::Renderer::DiffuseGi;

// Holds the name of each variable the tests below set. A variable used in a test but absent here
// would keep its value for later tests in the same process.
constexpr const char* kVariables[] = {"TAVRO_GRAPHICS_SSGI_KERNEL_TIMING", "TAVRO_GRAPHICS_SSGI_RECEIVERS",
                                      "TAVRO_GRAPHICS_SSGI_WORK_FACTOR",   "TAVRO_GRAPHICS_SSGI_DUMP",
                                      "TAVRO_GRAPHICS_SSGI_DUMP_FRAME",    "TAVRO_GRAPHICS_SSGI_DUMP_COUNT"};

// Clearing before a test removes values inherited from the shell, and clearing after it also
// covers a test that an ASSERT ended early, before its own unsetenv calls ran.
class DeveloperVariables : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kVariables) unsetenv(name);
    }
    void TearDown() override {
        for (const char* name : kVariables) unsetenv(name);
    }
};

// Follows one provider through its states: fresh, initialized without a device, refused by
// Prepare, reset and shut down. The order matters, because each LastError text checked here is the
// one left by the call before it.
TEST(ScreenSpaceGiProviderState, PrepareBeforeInitializeAndUnsupportedDevice) {
    ScreenSpaceGiProvider provider;
    EXPECT_FALSE(provider.Prepare());
    EXPECT_EQ(provider.LastError(), "not initialized");
    EXPECT_EQ(provider.FramesInFlight(), 2u);

    // A device the pass cannot run on fails at the first Prepare, before any worker starts.
    NriInteropContext context;
    // The last argument is 0, yet the provider reports one frame in flight afterwards, where the
    // fresh one reported two. A zero count is therefore raised to 1 and never kept.
    provider.Initialize(nullptr, nullptr, context, 0);
    EXPECT_EQ(provider.LastError(), "pipelines not created");
    EXPECT_EQ(provider.FramesInFlight(), 1u);
    EXPECT_FALSE(provider.Prepare());
    EXPECT_EQ(provider.LastError(), "no Vulkan device");
    // A second attempt must give the same error as the first, so a failed Prepare neither starts
    // to succeed nor replaces the cause with a vaguer text.
    EXPECT_FALSE(provider.Prepare());
    EXPECT_EQ(provider.LastError(), "no Vulkan device");
    // The refusal comes before any timed work, so the preparation time is still exactly zero.
    EXPECT_EQ(provider.Stats().prepareMs, 0.0);
    EXPECT_FALSE(provider.KernelsReady());

    std::string reason;
    EXPECT_FALSE(ScreenSpaceGiProvider::Supported(nullptr, reason));
    EXPECT_EQ(reason, "no Vulkan device");

    // Resetting is allowed on a provider that never prepared, and is still counted.
    provider.ResetHistory();
    EXPECT_EQ(provider.Stats().historyResets, 1u);
    provider.Shutdown();
    // Shutdown brings back the error text of a fresh provider. The two queries after it must still
    // be callable and give empty answers: a null view and zero planned transitions.
    EXPECT_EQ(provider.LastError(), "not initialized");
    EXPECT_EQ(provider.SampledDepthView(nullptr, 126, 64, 64), nullptr);
    EXPECT_EQ(provider.LastBarrierExecution().PlannedGraphTransitionCount(), 0u);
}

// Sets one variable per row and compares both the accessors and the whole stderr text. An ignored
// value leaves everything at its default and writes no line, so a mistyped variable looks just
// like an unset one.
TEST_F(DeveloperVariables, TableOfValues) {
    struct Case {
        const char* name;
        const char* value;
        bool timing;
        bool face;
        std::uint32_t factor;
        const char* line;  // the developer line, or empty when none is written
    };
    // Matching is exact. Of the factors tried, 1 and 4 are taken, while 3 is refused, "12" is not
    // read as a leading 1, and "4 " is not trimmed. "Face" fails on its capital letter and "true"
    // does not count as "1". A factor of 0 means no override.
    const Case cases[] = {
        {"TAVRO_GRAPHICS_SSGI_WORK_FACTOR", "3", false, false, 0, ""},
        {"TAVRO_GRAPHICS_SSGI_WORK_FACTOR", "12", false, false, 0, ""},
        {"TAVRO_GRAPHICS_SSGI_WORK_FACTOR", "4 ", false, false, 0, ""},
        {"TAVRO_GRAPHICS_SSGI_WORK_FACTOR", "1", false, false, 1,
         "CORVANE_SCREEN_SPACE_GI developer kernel_timing=0 work_factor=1 dump=- frame=0 receivers=shading\n"},
        {"TAVRO_GRAPHICS_SSGI_WORK_FACTOR", "4", false, false, 4,
         "CORVANE_SCREEN_SPACE_GI developer kernel_timing=0 work_factor=4 dump=- frame=0 receivers=shading\n"},
        {"TAVRO_GRAPHICS_SSGI_RECEIVERS", "Face", false, false, 0, ""},
        {"TAVRO_GRAPHICS_SSGI_RECEIVERS", "face", false, true, 0,
         "CORVANE_SCREEN_SPACE_GI developer kernel_timing=0 work_factor=0 dump=- frame=0 receivers=face\n"},
        {"TAVRO_GRAPHICS_SSGI_KERNEL_TIMING", "true", false, false, 0, ""},
        {"TAVRO_GRAPHICS_SSGI_KERNEL_TIMING", "1", true, false, 0,
         "CORVANE_SCREEN_SPACE_GI developer kernel_timing=1 work_factor=0 dump=- frame=0 receivers=shading\n"},
        // Without a dump directory the frame and count are not read.
        {"TAVRO_GRAPHICS_SSGI_DUMP_FRAME", "12", false, false, 0, ""},
    };
    NriInteropContext context;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        setenv(c.name, c.value, 1);
        // Each row gets its own provider, so an option accepted in one row cannot show up in the
        // next.
        ScreenSpaceGiProvider provider;
        ::testing::internal::CaptureStderr();
        // The developer line is written during this call, so the capture has to be running
        // already. Comparing the full captured text also fails on any extra output.
        provider.Initialize(nullptr, nullptr, context, 2);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(provider.KernelTiming(), c.timing);
        EXPECT_EQ(provider.FaceReceivers(), c.face);
        EXPECT_EQ(provider.WorkFactorOverride(), c.factor);
        EXPECT_EQ(provider.Dump(), nullptr);
        // The fixture clears only around the whole test, so each row has to remove its own
        // variable or the next row would run with two set.
        unsetenv(c.name);
    }
}

// Keeps the dump directory set while the frame and count vary, then takes the directory away to
// see that the same provider forgets its dump state on the next Initialize.
TEST_F(DeveloperVariables, DumpDirectoryFrameAndCount) {
    struct Case {
        const char* frame;  // null: unset
        const char* count;
        std::uint64_t firstFrame;
        std::uint32_t expectedCount;
    };
    // Unset variables give frame 300 and count 1. A count of "0" is raised to 1, whereas frame "0"
    // is a valid frame and stays 0. The unreadable "x" and the negative "-2" fall back to 300 and
    // 1.
    const Case cases[] = {{nullptr, nullptr, 300, 1}, {"12", "0", 12, 1}, {"0", "3", 0, 3}, {"x", "-2", 300, 1}};
    NriInteropContext context;
    setenv("TAVRO_GRAPHICS_SSGI_DUMP", "/tmp/ssgi", 1);
    for (const Case& c : cases) {
        // The loop never unsets the frame or the count, so the row of nulls must stay first.
        // Placed later, it would inherit the values of the row before it.
        if (c.frame != nullptr) setenv("TAVRO_GRAPHICS_SSGI_DUMP_FRAME", c.frame, 1);
        if (c.count != nullptr) setenv("TAVRO_GRAPHICS_SSGI_DUMP_COUNT", c.count, 1);
        ScreenSpaceGiProvider provider;
        ::testing::internal::CaptureStderr();
        provider.Initialize(nullptr, nullptr, context, 2);
        const std::string line = ::testing::internal::GetCapturedStderr();
        // The lines below dereference the pointer, so a missing dump state has to end the test
        // here.
        ASSERT_NE(provider.Dump(), nullptr);
        EXPECT_EQ(provider.Dump()->directory, "/tmp/ssgi");
        EXPECT_EQ(provider.Dump()->firstFrame, c.firstFrame);
        EXPECT_EQ(provider.Dump()->count, c.expectedCount);
        // The line reports the first frame but not the count, so the count can be checked only
        // through the accessor.
        EXPECT_EQ(line, "CORVANE_SCREEN_SPACE_GI developer kernel_timing=0 work_factor=0 dump=/tmp/ssgi frame=" +
                            std::to_string(c.firstFrame) + " receivers=shading\n");
        // A later Initialize without the directory drops the dump state.
        unsetenv("TAVRO_GRAPHICS_SSGI_DUMP");
        provider.Initialize(nullptr, nullptr, context, 2);
        EXPECT_EQ(provider.Dump(), nullptr);
        // Puts the directory back for the next row, which would otherwise have no dump state at
        // all.
        setenv("TAVRO_GRAPHICS_SSGI_DUMP", "/tmp/ssgi", 1);
    }
}

// Builds the expected settings from the defaults and changes just the members the mapping should
// touch. A mapping that altered something else in the four compared groups would then differ from
// them.
TEST(ScreenSpaceGiPassSettings, ChangesExactlyTheMappedMembers) {
    GlobalIlluminationSettings gi;
    gi.ScreenSpace.Sections = 3;
    gi.ScreenSpace.RadialCandidates = 24;
    gi.ScreenSpace.Sectors = 32;
    // 80.5 and 12.25 are exact in binary, so widening them from float to double loses nothing and
    // the byte comparison below can hold. A value such as 0.1f would not equal the double literal
    // 0.1.
    gi.ScreenSpace.Radius = 80.5f;
    gi.ScreenSpace.Thickness = 12.25f;
    gi.ScreenSpace.Temporal = false;
    gi.ScreenSpace.FilterLevels = 1;
    gi.ScreenSpace.HighlightClamp = 0.0f;
    const DG::PassSettings mapped = ScreenSpaceGiPassSettings(gi);

    DG::PassSettings expected = DG::DefaultPassSettings();
    expected.gather.radius = 80.5;
    expected.gather.thickness = 12.25;
    expected.gather.sections = 3;
    expected.gather.sectors = 32;
    expected.gather.candidatesPerSide = 24;
    // No field assigned above holds this 1.5 or the infinite movingFlow below, yet the mapped
    // settings must carry both.
    expected.gather.radialExponent = 1.5;
    expected.temporal.enabled = 0;
    expected.temporal.movingFlow = std::numeric_limits<double>::infinity();
    expected.filter.levels = 1;
    DG::SetPassShadingNormals(expected, true);
    // Whole structs are compared as bytes, so a difference in a member this test does not name is
    // found too.
    EXPECT_EQ(std::memcmp(&mapped.gather, &expected.gather, sizeof(DG::GatherSettings)), 0);
    EXPECT_EQ(std::memcmp(&mapped.temporal, &expected.temporal, sizeof(DG::TemporalSettings)), 0);
    EXPECT_EQ(std::memcmp(&mapped.filter, &expected.filter, sizeof(DG::FilterSettings)), 0);
    EXPECT_EQ(std::memcmp(&mapped.hierarchy, &expected.hierarchy, sizeof(DG::HierarchySettings)), 0);
    EXPECT_TRUE(DG::PassUsesShadingNormals(mapped));
    EXPECT_EQ(mapped.upsampleShadingNormals, expected.upsampleShadingNormals);
    EXPECT_EQ(mapped.outputLimit, expected.outputLimit);
    EXPECT_STREQ(DG::ValidatePassSettings(mapped), "");

    // The highlight clamp applies only when positive and without validation.
    struct Clamp {
        float clamp;
        bool validation;
        double limit;
    };
    // A clamp that does not apply leaves the limit at 65504 instead of passing its own value
    // through. Zero therefore means no clamp, not an output limited to black, and -1 behaves the
    // same.
    const Clamp clamps[] = {{4.0f, false, 4.0}, {4.0f, true, 65504.0}, {-1.0f, false, 65504.0}, {0.0f, false, 65504.0}};
    for (const Clamp& c : clamps) {
        gi.ScreenSpace.HighlightClamp = c.clamp;
        gi.ScreenSpace.Validation = c.validation;
        EXPECT_EQ(ScreenSpaceGiPassSettings(gi).outputLimit, c.limit) << c.clamp << ' ' << c.validation;
    }
}

TEST(ScreenSpaceGiWorkFactor, QuarterIsFourEveryOtherScaleTwo) {
    struct Case {
        GlobalIlluminationResolution scale;
        std::uint32_t factor;
    };
    // The cast value 7 shows that the function does not need a known enumerator: whatever is not
    // Quarter gets factor 2.
    const Case cases[] = {{GlobalIlluminationResolution::Quarter, 4u},
                          {GlobalIlluminationResolution::Half, 2u},
                          {static_cast<GlobalIlluminationResolution>(7), 2u}};
    for (const Case& c : cases) EXPECT_EQ(ScreenSpaceGiWorkFactor(c.scale), c.factor);
}

// The python plan model of the pass buffers plus 8 bytes per surface pixel.
TEST(ScreenSpaceGiSurfaceBytes, MatchesThePlanModel) {
    struct Case {
        std::uint32_t width, height;
        GlobalIlluminationResolution scale;
        std::uint8_t filterLevels;
    };
    // The 7 by 5 surface does not divide evenly by 4, so it brings rounded-up or padded work sizes
    // into the sum, which the two larger surfaces do not.
    const Case cases[] = {{1280, 720, GlobalIlluminationResolution::Quarter, 2},
                          {400, 240, GlobalIlluminationResolution::Half, 0},
                          {7, 5, GlobalIlluminationResolution::Quarter, 3}};
    for (const Case& c : cases) {
        GlobalIlluminationSettings gi;
        gi.ScreenSpace.WorkScale = c.scale;
        gi.ScreenSpace.FilterLevels = c.filterLevels;
        const DG::PassSettings settings = ScreenSpaceGiPassSettings(gi);
        // The extent is computed here and handed to the model, so the comparison covers the byte
        // totals and not the way the extent itself is rounded.
        const DG::PassExtent e =
            DG::MakeWorkScaleExtent(c.width, c.height, ScreenSpaceGiWorkFactor(c.scale));
        std::ostringstream args;
        // The script takes its arguments by position, so this order is a contract with it.
        // Swapping two numbers would still run and give a wrong total.
        args << e.bufferWidth << ' ' << e.bufferHeight << ' ' << e.viewportWidth << ' ' << e.viewportHeight << ' '
             << e.outputWidth << ' ' << e.outputHeight << ' ' << DG::PassUsesShadingNormals(settings) << ' '
             << DG::PassUsesHierarchy(settings) << ' ' << e.workScale << ' ' << settings.filter.levels << ' '
             << settings.hierarchy.levels << " 0 0 " << DG::MakePassParameterLayout(256).totalBytes;
        const gi_test::ReferenceOutput ref = gi_test::RunReference("pass_resources_reference.py", args.str());
        ASSERT_EQ(ref.status, 0) << ref.text;
        std::uint64_t passBytes = 0;
        std::istringstream lines(ref.text);
        std::string line;
        // Keeps the number after the five characters of "pass ", so "pass 4096" gives 4096. Other
        // lines are skipped, and the total stays 0 if no line matches.
        while (std::getline(lines, line))
            if (line.rfind("pass ", 0) == 0) passBytes = std::stoull(line.substr(5));
        // The ull suffix makes the product 64 bits wide. For 1280 by 720 the surface part is 8 *
        // 921600 = 7372800 bytes.
        EXPECT_EQ(ScreenSpaceGiSurfaceBytes(c.width, c.height, gi), passBytes + 8ull * c.width * c.height)
            << c.width << 'x' << c.height;
    }
}

// "ssgi_dump.json": key order, formats, and values that read back exactly.
TEST(ScreenSpaceGiDumpJson, ParsesWithExactValues) {
    ScreenSpaceGiProvider::DumpState::Record r;
    r.frame = 300;
    r.guideWidth = 40;
    r.guideHeight = 24;
    r.extent = DG::MakeWorkScaleExtent(40, 24, 4);
    r.camera.encoding = DG::DepthEncoding::Linear;
    r.camera.near = 0.1f;
    r.camera.far = 1000.0f;
    // Thirds, 2.0 / 1.7 and -1e-17 have no short decimal form. They compare equal further down
    // only if the writer prints enough digits, up to 17 significant ones for a double, and keeps
    // small exponents.
    r.camera.uvToRay = {0.0, -1.0 / 3.0, 0.7071067811865476, 2.0 / 1.7, 0.0, -1e-17};
    r.jitterUv = {0.125f, -1.0f / 3.0f};
    r.cameraCut = 1;
    r.currentToPrevious.rotation = {0.8, -0.6, 0, 0.6, 0.8, 0, 0, 0, 1};
    r.currentToPrevious.translation = {1.0 / 7.0, -2.5e-9, 3.0};
    const std::string json = FormatScreenSpaceGiDumpJson(r);
    EXPECT_EQ(json.substr(0, 2), "{\n");
    EXPECT_EQ(json.substr(json.size() - 2), "}\n");
    // mkstemp writes the chosen name into this array, so it must be a modifiable array and not a
    // pointer to a literal.
    char path[] = "/tmp/ssgi_json_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The stream takes over the descriptor, so fclose closes both. It has to run before Python
    // starts, or the text could still sit in the buffer.
    FILE* file = fdopen(fd, "w");
    std::fwrite(json.data(), 1, json.size(), file);
    std::fclose(file);
    // Python dictionaries keep insertion order, so the first printed line gives the keys in file
    // order. After it comes one line per key, such as "guide 40 24", with numbers in repr form,
    // which reads back to the same double.
    const std::string run = std::string(TAVRO_PYTHON3) +
                            " -c 'import json,sys\nd=json.load(open(sys.argv[1]))\nprint(\" \".join(d))\n"
                            "for k in d:\n v=d[k]\n print(k, \" \".join(repr(x) for x in v) if isinstance(v, list) "
                            "else repr(v))' " +
                            path;
    FILE* pipe = popen(run.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // The exit status is that of the script, so text the parser rejects ends the test here.
    ASSERT_EQ(pclose(pipe), 0) << out;
    std::remove(path);

    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line,
              "frame guide buffer work_factor work_phase encoding near far view_x view_y jitter_uv camera_cut "
              "current_to_previous_r current_to_previous_t");
    // Each value goes through stod, which throws on text that is not a number. Even the encoding
    // and the camera cut must therefore be written as numbers, not as strings or true and false.
    std::map<std::string, std::vector<double>> values;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string key, field;
        fields >> key;
        while (fields >> field) values[key].push_back(std::stod(field));
    }
    EXPECT_EQ(values["frame"], std::vector<double>{300});
    EXPECT_EQ(values["work_phase"], std::vector<double>{1});
    EXPECT_EQ(values["camera_cut"], std::vector<double>{1});
    // %.9g values read back as the single-precision values they came from.
    ASSERT_EQ(values["near"].size(), 1u);
    // Nine digits identify a float but not its value as a double: 0.1f is printed as 0.100000001.
    // The cast back to float has to come before the comparison.
    EXPECT_EQ(static_cast<float>(values["near"][0]), 0.1f);
    EXPECT_EQ(values["far"], std::vector<double>{1000.0});
    EXPECT_EQ(values["view_x"], (std::vector<double>{r.camera.uvToRay[0], r.camera.uvToRay[1], r.camera.uvToRay[2]}));
    EXPECT_EQ(values["view_y"], (std::vector<double>{r.camera.uvToRay[3], r.camera.uvToRay[4], r.camera.uvToRay[5]}));
    ASSERT_EQ(values["jitter_uv"].size(), 2u);
    EXPECT_EQ(static_cast<float>(values["jitter_uv"][0]), 0.125f);
    EXPECT_EQ(static_cast<float>(values["jitter_uv"][1]), -1.0f / 3.0f);
    EXPECT_EQ(values["current_to_previous_r"],
              std::vector<double>(r.currentToPrevious.rotation.begin(), r.currentToPrevious.rotation.end()));
    EXPECT_EQ(values["current_to_previous_t"],
              std::vector<double>(r.currentToPrevious.translation.begin(), r.currentToPrevious.translation.end()));
    // The parser ignores white space, so the two-space indent and the separators are checked on
    // the raw text.
    EXPECT_NE(json.find("  \"guide\": [40, 24],\n"), std::string::npos);
}

}  // namespace
