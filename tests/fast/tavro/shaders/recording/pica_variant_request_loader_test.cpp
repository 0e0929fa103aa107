/*
 * Feeds hand-written and recorder-written JSONL recordings to LoadPicaVariantRequests and checks
 * the loaded session or the exact error text. The fixture writes each text to one path in a
 * temporary folder, and LoadError loads it into a copy of a pre-filled session, so a failed load
 * that changed its output would show. Error texts start with the path, followed by a line number
 * counted from 1 when one line is to blame. The tests go from accepted recordings through cut-off
 * lines, headers and mistyped members to files that the recorder itself wrote.
 */
#include "fast/tavro/shaders/recording/pica_variant_request_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fast/tavro/shaders/recording/pica_variant_request_codec.h"
#include "fast/tavro/shaders/recording/pica_variant_request_recorder.h"
#include "fast/tavro/shaders/recording/pica_variant_request_witness.h"
#include "recording_test_support.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Tavro;
using nlohmann::json;
using recording_test::SampleRequest;
using recording_test::SampleResult;

const std::string kSession = R"({"face_normal_guide":true,"format":"tavro_pica_variant_requests_v2","record":"session"})";
// Only the start of this message is fixed: the tests look for it at position 0 and leave the rest
// of the text open.
const std::string kNotExact = "recorded effects do not decode exactly with this build: ";

// Gives one encoded request line without a line feed, so callers add "\n" themselves. The witness
// is built from the same request that is encoded.
std::string RequestLine(std::uint32_t effectsId) {
    const PicaShaderPipelineRequest request = SampleRequest();
    return EncodePicaVariantRequest(3, effectsId, 4, request, WitnessPicaVariantRequest(request, SampleResult())).dump();
}

class PicaVariantRequestLoaderTest : public ::testing::Test {
protected:
    // The one effects entry and two requests set here are the counts LoadError expects afterwards;
    // change them together.
    PicaVariantRequestLoaderTest() {
        // A session that must survive every failed load.
        marked_.face_normal_guide = true;
        marked_.effects[9] = EffectsSettings{};
        marked_.requests.resize(2);
    }

    std::filesystem::path Write(const std::string& text) {
        recording_test::WriteFile(Path(), text);
        return Path();
    }
    // Needs no file to exist, so tests can build the expected message before anything is written.
    std::filesystem::path Path() const { return dir_.Path() / "requests.jsonl"; }

    // The message of a load that must fail, with the session checked unchanged.
    std::string LoadError(const std::string& text) {
        // A fresh copy for each call lets one test run many failing loads from the same starting
        // state.
        PicaVariantRequestSession session = marked_;
        std::string error;
        EXPECT_FALSE(LoadPicaVariantRequests(Write(text), session, &error));
        EXPECT_TRUE(session.face_normal_guide);
        EXPECT_EQ(session.effects.size(), 1u);
        EXPECT_EQ(session.requests.size(), 2u);
        return error;
    }

    tavro_test::TempDir dir_;
    PicaVariantRequestSession marked_;
};

// Starting from a filled session with the flag turned off shows that a successful load replaces
// everything: the flag comes from the file and the old effects and requests are gone.
TEST_F(PicaVariantRequestLoaderTest, ASessionLineAloneLoadsWithItsFlag) {
    PicaVariantRequestSession session = marked_;
    session.face_normal_guide = false;
    std::string error;
    ASSERT_TRUE(LoadPicaVariantRequests(Write(kSession + "\n"), session, &error)) << error;
    EXPECT_TRUE(session.face_normal_guide);
    EXPECT_TRUE(session.effects.empty());
    EXPECT_TRUE(session.requests.empty());

    // The last session line's flag counts; a last line without a line feed counts too.
    const std::string second = R"({"face_normal_guide":false,"format":"tavro_pica_variant_requests_v2","record":"session"})";
    ASSERT_TRUE(LoadPicaVariantRequests(Write(kSession + "\n" + second), session, &error)) << error;
    EXPECT_FALSE(session.face_normal_guide);
}

TEST_F(PicaVariantRequestLoaderTest, CutOffLastLinesAreIgnoredAndOthersAreNot) {
    // Ends inside a string value, as a line would if writing stopped halfway.
    const std::string cut = R"({"pipeline_id":"00)";
    PicaVariantRequestSession session;
    std::string error;
    EXPECT_TRUE(LoadPicaVariantRequests(Write(kSession + "\n" + cut), session, &error)) << error;
    // A line feed after the broken text makes no difference: it is still the last line, so it is
    // dropped.
    EXPECT_TRUE(LoadPicaVariantRequests(Write(kSession + "\n" + cut + "\n"), session, &error)) << error;
    // This last line is complete JSON, but its record kind is unknown, which is accepted as well.
    EXPECT_TRUE(LoadPicaVariantRequests(Write(kSession + "\n{\"record\":\"later\"}\n"), session, &error)) << error;

    const std::string path = Path().string();
    EXPECT_EQ(LoadError(kSession + "\n" + cut + "\n" + kSession + "\n"), path + ":2: invalid JSON");
    // A blank line between records counts as a line and is not skipped.
    EXPECT_EQ(LoadError(kSession + "\n\n" + kSession + "\n"), path + ":2: invalid JSON");
    EXPECT_EQ(LoadError(""), path + ": empty variant request recording");
    // The only line is dropped as cut off, which leaves nothing, hence the same message as for an
    // empty file.
    EXPECT_EQ(LoadError(cut), path + ": empty variant request recording");
    EXPECT_EQ(LoadError("// comment\n" + kSession), path + ":1: invalid JSON");
}

TEST_F(PicaVariantRequestLoaderTest, HeadersFormatsAndReferencesAreChecked) {
    const std::string path = Path().string();
    const std::string effects = R"({"graphics":{},"id":1,"record":"effects"})";
    // The effects line is valid in itself; it fails because the session line must come first.
    EXPECT_EQ(LoadError(effects + "\n" + kSession + "\n"), path + ": variant requests lack a session header");
    // An object without a record member is reported as a missing header, while a record member of
    // the wrong type gives a library message.
    EXPECT_EQ(LoadError(R"({"kind":"session"})" "\n"), path + ": variant requests lack a session header");
    EXPECT_EQ(LoadError(R"({"face_normal_guide":true,"format":"tavro_pica_variant_requests_v3","record":"session"})"),
              path + ": unsupported variant request format");
    // The first format's isolated-lighting flag meant the water byte in early recordings.
    EXPECT_EQ(LoadError(R"({"face_normal_guide":true,"format":"tavro_pica_variant_requests_v1","record":"session"})" "\n" +
                        RequestLine(1) + "\n"),
              path + ": variant request format tavro_pica_variant_requests_v1 is no longer read (its "
                     "isolated_lighting flag is ambiguous); record again");
    EXPECT_EQ(LoadError(R"({"face_normal_guide":true,"record":"session"})"), path + ": unsupported variant request format");
    EXPECT_EQ(LoadError(kSession + "\n" + RequestLine(1) + "\n"), path + ":2: request references unknown effects");

    // Starting from a valid line leaves the three-number constant as the only malformed member.
    // Effects id 1 is unknown here too, yet the blend message comes out, so the record is decoded
    // before its reference is looked up.
    json bad = json::parse(RequestLine(1));
    bad["draw"]["blend"]["constant"] = json::array({1, 2, 3});
    EXPECT_EQ(LoadError(kSession + "\n" + bad.dump() + "\n"),
              path + ":2: invalid variant request record: blend constant is not a vec4");

    // Effects without an Effects member cannot come back as recorded.
    const std::string error = LoadError(kSession + "\n" + R"({"record":"note"})" + "\n" + effects + "\n");
    EXPECT_EQ(error.rfind(path + ":3: " + kNotExact, 0), 0u) << error;
}

TEST_F(PicaVariantRequestLoaderTest, MistypedMembersFailWithTheLibraryMessage) {
    struct Case {
        const char* name;
        std::string line;
        std::size_t number;
    };
    // The number is the line the error must name: 1 when the header itself is wrong, 2 when a
    // valid header comes before the bad line.
    const std::vector<Case> cases = {
        {"an array", "[1,2]", 1},
        {"a text", "\"session\"", 1},
        {"record as a number", R"({"record":5})", 1},
        {"format as a number", R"({"face_normal_guide":true,"format":30,"record":"session"})", 1},
        {"flag missing", R"({"format":"tavro_pica_variant_requests_v2","record":"session"})", 1},
        {"flag as a text", R"({"face_normal_guide":"1","format":"tavro_pica_variant_requests_v2","record":"session"})", 1},
        {"record after the header as a number", kSession + "\n" + R"({"record":[]})", 2},
        {"graphics missing", kSession + "\n" + R"({"id":1,"record":"effects"})", 2},
        {"graphics not an object", kSession + "\n" + R"({"graphics":[1],"id":1,"record":"effects"})", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops after the library's common exception prefix, so the exception's kind and wording
        // are not pinned.
        const std::string prefix = Path().string() + ":" + std::to_string(c.number) + ": [json.exception.";
        // Each bad line is also the last one. It parses as JSON, so it is not forgiven as a
        // cut-off end.
        const std::string error = LoadError(c.line + "\n");
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    }
}

TEST_F(PicaVariantRequestLoaderTest, ARecordingWrittenWithAnotherEncoderStopsAtItsEffects) {
    recording_test::TestEncoder encoder;
    {
        PicaVariantRequestRecorder recorder(encoder);
        std::string error;
        ASSERT_TRUE(recorder.Configure(Path(), &error)) << error;
        const GraphicsSettings settings;
        recorder.Observe(1, SampleRequest(), settings.Effects, settings, 1, SampleResult());
    }
    PicaVariantRequestSession session;
    std::string error;
    EXPECT_FALSE(LoadPicaVariantRequests(Path(), session, &error));
    EXPECT_EQ(error.rfind(Path().string() + ":2: " + kNotExact, 0), 0u) << error;
}

TEST_F(PicaVariantRequestLoaderTest, AMissingFileCannotBeRead) {
    PicaVariantRequestSession session;
    std::string error;
    // No line was read, so the message has the path but no line number.
    EXPECT_FALSE(LoadPicaVariantRequests(dir_.Path() / "absent.jsonl", session, &error));
    EXPECT_EQ(error, "cannot read " + (dir_.Path() / "absent.jsonl").string());
}

}  // namespace
