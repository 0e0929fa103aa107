/*
 * Drives PicaVariantRequestRecorder through Configure and Observe, then reads the file back to
 * check which lines were written. Configure writes the session line; Observe adds an effects line
 * when the settings document is new and a request line when the request's key is new. Most tests
 * inject a small counting encoder, so the effects text is predictable and the encoding calls can
 * be counted. Later tests cover failed opens, refused settings and failed writes, with warnings
 * caught from the default logger. The last two check the byte layout of the key that decides
 * whether two requests are equal.
 */
#include "fast/tavro/shaders/recording/pica_variant_request_recorder.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fast/tavro/shaders/pipeline/pica_face_normal_guide_diagnostic.h"
#include "fast/tavro/shaders/recording/pica_variant_request_key.h"
#include "fast/tavro/shaders/recording/pica_variant_request_loader.h"
#include "recording_test_support.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Tavro;
using nlohmann::json;
using recording_test::Lines;
using recording_test::SampleRequest;
using recording_test::SampleResult;
using recording_test::TestEncoder;

// Collects warnings and above for the test's life.
class LogCapture {
public:
    // Keeps the previous default logger before replacing it, since spdlog's default is shared by
    // the whole process and later tests need it back.
    LogCapture() : previous_(spdlog::default_logger()) {
        auto logger = std::make_shared<spdlog::logger>("recording", std::make_shared<spdlog::sinks::ostream_sink_mt>(log_));
        // The bare message, without time or level, lets tests compare whole lines.
        logger->set_pattern("%v");
        logger->set_level(spdlog::level::warn);
        spdlog::set_default_logger(logger);
    }
    // Runs before log_ is destroyed, so the default logger no longer writes to that stream when it
    // goes away.
    ~LogCapture() { spdlog::set_default_logger(previous_); }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream stream(log_.str());
        for (std::string line; std::getline(stream, line);) lines.push_back(line);
        return lines;
    }

private:
    std::shared_ptr<spdlog::logger> previous_;
    std::ostringstream log_;
};

class PicaVariantRequestRecorderTest : public ::testing::Test {
protected:
    std::filesystem::path Path() const { return dir_.Path() / "requests.jsonl"; }

    // The assertion needs a void function and ends only this helper on failure; the calling test
    // goes on.
    void Configure(PicaVariantRequestRecorder& recorder) {
        std::string error;
        ASSERT_TRUE(recorder.Configure(Path(), &error)) << error;
    }

    // The defaults let a test vary one argument at a time. The settings come from the fixture, so
    // a test that edits settings_ must also pass a new revision: the recorder encodes once per
    // object and revision and would otherwise keep the earlier result.
    void Observe(PicaVariantRequestRecorder& recorder, const PicaShaderPipelineRequest& request,
                 std::uint64_t revision = 1, std::uint64_t pipelineId = 0x51,
                 const PicaShaderPipelineResult& result = SampleResult()) {
        recorder.Observe(pipelineId, request, settings_.Effects, settings_, revision, result);
    }

    static std::string Kind(const std::string& line) { return json::parse(line).at("record"); }

    tavro_test::TempDir dir_;
    GraphicsSettings settings_;
    // Its call count is read through a pointer, so tests can follow it while the recorder does the
    // calling.
    TestEncoder encoder_;
};

TEST_F(PicaVariantRequestRecorderTest, SessionLineThenEffectsThenRequests) {
    PicaVariantRequestRecorder recorder(encoder_);
    Configure(recorder);
    EXPECT_TRUE(recorder.Recording());
    // The flag depends on how the test process was started, so the expected text asks the same
    // function instead of fixing a value.
    const std::string session = std::string("{\"face_normal_guide\":") +
                                (PicaFaceNormalGuideDiagnosticRequested() ? "true" : "false") +
                                ",\"format\":\"tavro_pica_variant_requests_v2\",\"record\":\"session\"}";
    EXPECT_EQ(Lines(Path()), std::vector<std::string>{session});

    Observe(recorder, SampleRequest());
    // On disk as soon as Observe returns, the recorder still open.
    const std::vector<std::string> lines = Lines(Path());
    ASSERT_EQ(lines.size(), 3u);
    // Compared as text, which also pins the member order: nlohmann::json sorts object keys by
    // name.
    EXPECT_EQ(lines[1], "{\"graphics\":{\"Effects\":{\"Strength\":1.0},\"RenderScale\":1.0},\"id\":1,\"record\":\"effects\"}");
    const json request = json::parse(lines[2]);
    EXPECT_EQ(request.at("record"), "request");
    EXPECT_EQ(request.at("effects"), 1);
    EXPECT_EQ(request.at("revision"), 1);
    // The id is a text of 16 hex digits with leading zeros, so 0x51 gives fourteen zeros and then
    // 51.
    EXPECT_EQ(request.at("pipeline_id"), "0000000000000051");
    EXPECT_EQ(request.at("witness").at("vertex_key"), "000000000000aaaa");
    EXPECT_EQ(recording_test::ReferenceCheck(Path()), 0);
}

TEST_F(PicaVariantRequestRecorderTest, EqualKeysAreWrittenOnce) {
    PicaVariantRequestRecorder recorder(encoder_);
    Configure(recorder);
    Observe(recorder, SampleRequest());
    Observe(recorder, SampleRequest());

    // Fields outside the key change nothing.
    PicaShaderPipelineRequest request = SampleRequest();
    request.vertex_source_identity.hash_b = 0x99;
    request.fragment_source_identity.source_length = 0x99;
    request.water = 0;
    PicaShaderPipelineResult result = SampleResult();
    result.vertex_shader_identity = 0x1234;
    result.applied_features = 0;
    result.fragment_source_identity.hash_b = 0x77;
    Observe(recorder, request, 1, 0x51, result);
    // Still the session, one effects line and one request after three Observe calls.
    EXPECT_EQ(Lines(Path()).size(), 3u);

    // Each key field on its own makes a new line.
    std::vector<PicaShaderPipelineRequest> changed(6, SampleRequest());
    changed[0].blend.constant_color[3] = 0.5f;
    changed[1].blend.destination_alpha_factor = 2;
    // Flips whatever value the sample has, so the change is real in either case.
    changed[2].isolated = changed[2].isolated == 0 ? 1 : 0;
    changed[3].material_word[3] = 0;
    changed[4].reflection_material_present = 1;
    changed[5].vertex_source_identity.hash_a = 0x1234;
    for (const PicaShaderPipelineRequest& each : changed) Observe(recorder, each);
    Observe(recorder, SampleRequest(), 1, 0x52);
    PicaShaderPipelineResult otherProgram = SampleResult();
    otherProgram.fragment_source_identity.hash_a = 0x4242;
    Observe(recorder, SampleRequest(), 1, 0x51, otherProgram);
    // 3 + 6 + 2 = 11 lines: the first three, the six changed requests, then one for the other
    // pipeline id and one for the other fragment hash.
    EXPECT_EQ(Lines(Path()).size(), 3u + changed.size() + 2u);
    EXPECT_EQ(*encoder_.calls, 2) << "probe at Configure, then once for the frame's settings";
}

// The revision is part of what makes a request new, while effects ids follow the encoded document.
// An id is given at the first sight of a document and used again when that document returns.
TEST_F(PicaVariantRequestRecorderTest, RevisionsAddRequestsAndChangedDocumentsAddEffects) {
    PicaVariantRequestRecorder recorder(encoder_);
    Configure(recorder);
    Observe(recorder, SampleRequest(), 1);
    Observe(recorder, SampleRequest(), 2);  // same document: no effects line
    settings_.Effects.AO.Strength = 2.0f;
    Observe(recorder, SampleRequest(), 3);  // new document: id 2
    settings_.Effects.AO.Strength = 1.0f;
    Observe(recorder, SampleRequest(), 4);  // the first document again: id 1, no line
    // RenderScale lies outside Effects but inside the encoded document, so it is enough for a new
    // id.
    settings_.RenderScale = 2.0f;
    Observe(recorder, SampleRequest(), 5);  // equal effects, other settings: id 3

    const std::vector<std::string> lines = Lines(Path());
    std::vector<std::string> kinds;
    for (const std::string& line : lines) kinds.push_back(Kind(line));
    EXPECT_EQ(kinds, (std::vector<std::string>{"session", "effects", "request", "request", "effects", "request",
                                               "request", "effects", "request"}));
    std::vector<int> ids;
    for (const std::string& line : lines) {
        const json record = json::parse(line);
        if (record.at("record") == "request") ids.push_back(record.at("effects"));
    }
    // Traced per revision: 1 and 2 share the first document, 3 has AO strength 2, 4 returns to the
    // first, and 5 has the new RenderScale.
    EXPECT_EQ(ids, (std::vector<int>{1, 1, 2, 1, 3}));
    EXPECT_EQ(json::parse(lines[7]).at("id"), 3);
}

TEST_F(PicaVariantRequestRecorderTest, TheFrameSettingsAreEncodedOncePerObjectAndRevision) {
    PicaVariantRequestRecorder recorder(encoder_);
    Configure(recorder);
    // Configure has already called the encoder once as a probe, so the counts below are taken
    // relative to this value.
    const int probe = *encoder_.calls;
    EXPECT_EQ(recorder.EffectsId(settings_.Effects, settings_, 7), 1u);
    // Same object and same revision 7, so the id comes back without encoding.
    EXPECT_EQ(recorder.EffectsId(settings_.Effects, settings_, 7), 1u);
    EXPECT_EQ(*encoder_.calls, probe + 1);
    const GraphicsSettings copy = settings_;
    EXPECT_EQ(recorder.EffectsId(copy.Effects, copy, 7), 1u);  // another object: encoded, same id
    EXPECT_EQ(*encoder_.calls, probe + 2);
}

TEST_F(PicaVariantRequestRecorderTest, ConfiguringAgainStartsOver) {
    PicaVariantRequestRecorder recorder(encoder_);
    Configure(recorder);
    settings_.Effects.AO.Strength = 3.0f;
    // Registers the default settings as id 1 without a request. The fixture's strength of 3 then
    // becomes id 2, which gives four lines: session, two effects and one request.
    recorder.EffectsId(GraphicsSettings{}.Effects, GraphicsSettings{}, 1);
    Observe(recorder, SampleRequest());
    ASSERT_EQ(Lines(Path()).size(), 4u);

    // Must forget the ids and the written keys along with the old file. The fixture's settings
    // were id 2 before; although their object and revision are unchanged, they are encoded again
    // and become id 1.
    Configure(recorder);
    Observe(recorder, SampleRequest());
    const std::vector<std::string> lines = Lines(Path());
    ASSERT_EQ(lines.size(), 3u) << "truncated, then written again";
    EXPECT_EQ(json::parse(lines[1]).at("id"), 1);
    EXPECT_EQ(json::parse(lines[2]).at("effects"), 1);
}

TEST_F(PicaVariantRequestRecorderTest, AFolderThatDoesNotExistLeavesTheRecorderClosed) {
    PicaVariantRequestRecorder recorder(encoder_);
    // The folder "missing" is not created, by the test or by Configure, so opening the file fails.
    const std::filesystem::path path = dir_.Path() / "missing" / "requests.jsonl";
    std::string error;
    EXPECT_FALSE(recorder.Configure(path, &error));
    EXPECT_EQ(error, "cannot write variant requests to " + path.string() + ": No such file or directory");
    EXPECT_FALSE(recorder.Recording());
    // Observing with a closed recorder does nothing; in particular it does not create the file
    // later.
    Observe(recorder, SampleRequest());
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The default encoder writes the settings document, which reads the recorded effects back exactly.
TEST_F(PicaVariantRequestRecorderTest, TheDefaultEncoderRecordsEffectsThatLoadBack) {
    // Set before recording and compared after loading: one enum and one resized list must survive
    // the trip through the file.
    settings_.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    settings_.Effects.Reflections.Materials.resize(2);
    {
        // Built without an encoder argument, which selects the default one. The block ends the
        // recorder's life before the file is loaded.
        PicaVariantRequestRecorder recorder;
        std::string error;
        ASSERT_TRUE(recorder.Configure(Path(), &error)) << error;
        EXPECT_TRUE(recorder.Recording());
        Observe(recorder, SampleRequest());
    }
    EXPECT_EQ(Lines(Path()).size(), 3u);
    PicaVariantRequestSession session;
    std::string error;
    EXPECT_TRUE(LoadPicaVariantRequests(Path(), session, &error)) << error;
    ASSERT_EQ(session.effects.size(), 1u);
    EXPECT_EQ(session.effects.begin()->second.AO.Mode, AmbientOcclusionMode::GTAO);
    EXPECT_EQ(session.effects.begin()->second.Reflections.Materials.size(), 2u);
}

TEST_F(PicaVariantRequestRecorderTest, SettingsTheWriterRefusesDropTheirLinesWithOneWarning) {
    LogCapture log;
    TestEncoder invalid = encoder_;
    // The lambda holds a reference to the local encoder, so changing invalid_text later reaches a
    // recorder that already exists. The encoder must therefore outlive the recorder, as the
    // declaration order ensures.
    PicaVariantRequestRecorder recorder([&invalid](const EffectsSettings& effects, const GraphicsSettings& graphics) {
        return invalid(effects, graphics);
    });
    Configure(recorder);
    // Set only after Configure, because Configure probes the encoder and has to succeed here.
    invalid.invalid_text = true;
    EXPECT_NO_THROW(Observe(recorder, SampleRequest(), 1));
    // The same object and revision again: the request is dropped once more, but no second warning
    // is logged.
    EXPECT_NO_THROW(Observe(recorder, SampleRequest(), 1));
    // Only the session line is left. The request goes too, since it would refer to effects that
    // were not written.
    EXPECT_EQ(Lines(Path()).size(), 1u);
    const std::vector<std::string> warnings = log.Lines();
    ASSERT_EQ(warnings.size(), 1u);
    // Error 316 is what nlohmann::json throws when it has to write a text that is not valid UTF-8.
    EXPECT_EQ(warnings[0].rfind("variant request effects not recorded: [json.exception.type_error.316]", 0), 0u)
        << warnings[0];

    invalid.invalid_text = false;
    // The new revision makes the recorder encode again. The failed attempt used up no id, so the
    // first effects written get id 1.
    Observe(recorder, SampleRequest(), 2);
    const std::vector<std::string> lines = Lines(Path());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(json::parse(lines[1]).at("id"), 1);
}

TEST_F(PicaVariantRequestRecorderTest, AFailedWriteStopsTheRecordingWithOneWarning) {
    // On Linux this device can be opened, but writes to it fail as if the disk were full;
    // elsewhere the test is skipped.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    LogCapture log;
    PicaVariantRequestRecorder recorder(encoder_);
    std::string error;
    // Configure reports success because the file opened, yet recording has already stopped by the
    // time it returns.
    ASSERT_TRUE(recorder.Configure("/dev/full", &error)) << error;
    EXPECT_FALSE(recorder.Recording());
    // Observing after the stop neither throws nor adds a warning, so the log below holds a single
    // line.
    EXPECT_NO_THROW(Observe(recorder, SampleRequest()));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{
                               "variant request recording stopped: cannot write to /dev/full: No space left on device"});
}

// Bit 6 of the flag word (bytes 66 and 67) is the draw's isolated lighting. The water byte is not recorded
// at all: an isolated draw and a water draw with otherwise equal state make different variants, so they must
// not share a key, and water alone must not split one.
TEST(PicaVariantRequestKey, FlagBitSixIsTheIsolatedLighting) {
    // Bit 6 is the mask 0x40 and lies in the low byte of the word, which comes first in
    // little-endian order, so byte 66 is the one to test.
    constexpr std::size_t kFlagWord = 66;
    PicaShaderPipelineRequest plain = SampleRequest();
    // Both fields are cleared so that the base key does not depend on the sample's values.
    plain.water = 0;
    plain.isolated = 0;
    const PicaVariantRequestKey base = BuildPicaVariantRequestKey(1, 2, 3, plain, SampleResult());
    EXPECT_EQ(base.bytes[kFlagWord] & 0x40, 0);

    PicaShaderPipelineRequest water = plain;
    water.water = 1;
    // Compares the full key, not just the flag byte, so water may not appear anywhere in it.
    EXPECT_EQ(BuildPicaVariantRequestKey(1, 2, 3, water, SampleResult()).View(), base.View());

    PicaShaderPipelineRequest isolated = plain;
    isolated.isolated = 1;
    const PicaVariantRequestKey isolatedKey = BuildPicaVariantRequestKey(1, 2, 3, isolated, SampleResult());
    // The byte must equal the old one plus this bit, so no other flag in it may move.
    EXPECT_EQ(isolatedKey.bytes[kFlagWord], base.bytes[kFlagWord] | 0x40);
    EXPECT_NE(isolatedKey.View(), base.View());
}

TEST(PicaVariantRequestKey, HoldsEightMoreBytesWithAReflectionPair) {
    PicaShaderPipelineRequest request = SampleRequest();
    EXPECT_EQ(BuildPicaVariantRequestKey(1, 2, 3, request, SampleResult()).size, kPicaVariantRequestKeySize);
    request.reflection_material_present = 1;
    const PicaVariantRequestKey key = BuildPicaVariantRequestKey(1, 2, 3, request, SampleResult());
    // With the reflection pair, the key grows from 102 to 110 bytes, so readers must go by size
    // and not assume a fixed length.
    EXPECT_EQ(key.size, kPicaVariantRequestKeySizeWithReflection);
    EXPECT_EQ(kPicaVariantRequestKeySize, 102u);
    // Little-endian from the pipeline id on; the result's fragment hash last.
    EXPECT_EQ(key.bytes[0], 1);
    // The pipeline id fills bytes 0 to 7, the second argument starts at byte 8 and the third at
    // byte 12.
    EXPECT_EQ(key.bytes[8], 2);
    EXPECT_EQ(key.bytes[12], 3);
    // In this 110-byte key the hash starts at byte 102, and its lowest byte comes first. Counting
    // back from the end finds it with or without the reflection pair.
    EXPECT_EQ(static_cast<unsigned char>(key.bytes[key.size - 8]), 0x41);
}

}  // namespace
