/*
 * Tests the audio front at two levels. The AudioServiceTest cases start a whole Context from a
 * settings.json written to disk, then look at the player it chose, the log, the replacements the
 * configuration noted and the file as saved. The AudioPlayerTest cases leave the Context out and
 * drive a player directly, mainly through RecordingPlayer, whose hooks note what the base class
 * passes down to a backend. The Context cases depend on their order: driver variable and settings
 * file first, then creation, InitConfiguration and InitAudio, and DestroyInstance before the next
 * instance is created.
 */
#include "vorn/audio/Audio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorn/Context.h"
#include "vorn/audio/NullAudioPlayer.h"
#include "vorn/audio/SDLAudioPlayer.h"
#include "vorn/audio/SoundMatrixDecoder.h"
#include "vorn/audio/WasapiAudioPlayer.h"
#include "vorn/config/Config.h"
#include "audio_test_support.h"
#include "vorn_test_support.h"

namespace {

using json = nlohmann::json;
using Vorn::AudioSettings;

// Fields in order: sample rate, sample length, desired buffered frames and channel setting. The
// getters checked below return 32728, 160 and 3273 from it.
const AudioSettings kRun{32728, 160, 3273, Vorn::audioStereo};

using audio_test::ScopedEnv;

// Records what the front hands the backend.
class RecordingPlayer final : public Vorn::AudioPlayer {
public:
    using AudioPlayer::AudioPlayer;
    int Buffered() override { return 0; }
    // Tests set this to false before an Init or a channel change to play a device that will not
    // open.
    bool openResult = true;
    int opens = 0, closes = 0, flushes = 0;
    std::vector<int> openChannels;
    std::vector<std::vector<int16_t>> played;

protected:
    bool DoInit() override {
        ++opens;
        // Asks for the channel count at the moment of opening, so the record shows whether the
        // front had already switched to the new setting when it called the backend.
        openChannels.push_back(GetNumOutputChannels());
        return openResult;
    }
    void DoClose() override { ++closes; }
    void DoPlay(const uint8_t* data, size_t bytes) override {
        // Copies the block, since the pointer belongs to the caller and the decoder. Half the byte
        // count gives the samples, so 640 bytes become 320 samples, or 160 stereo frames.
        std::vector<int16_t> samples(bytes / 2);
        std::memcpy(samples.data(), data, samples.size() * 2);
        played.push_back(std::move(samples));
    }
    void DoFlush() override { ++flushes; }
};

class AudioServiceTest : public vorn_test::AppDirectoryTest {};

TEST_F(AudioServiceTest, BackendEntryChoosesThePlayerAndIsKeptUpToDate) {
    // The last four fields are what the run must end up with. The saved entry and the running
    // player are separate, because a fallback changes the player but not the entry.
    struct Case {
        const char* name;
        json config;      // the file before the start
        const char* driver;
        const char* kind;  // "sdl", "wasapi" or "null"
        bool initialized;
        const char* savedBackend;
        int outputChannels;
        bool decoder;
    };
    // Names match by exact case: "Pulse" is unknown and "pulse" is known, yet both end as "sdl" in
    // the file. "coreaudio" runs silent but keeps its entry. In the last three rows the channel
    // setting picks the output: 1 gives six channels with a decoder, 2 gives six without, and the
    // unknown 7 falls back to stereo.
    const std::vector<Case> cases = {
        {"missing entry", json::object(), "dummy", "sdl", true, "sdl", 2, false},
        {"unknown entry", {{"Window", {{"AudioBackend", "Pulse"}}}}, "dummy", "sdl", true, "sdl", 2, false},
        {"pulse", {{"Window", {{"AudioBackend", "pulse"}}}}, "dummy", "sdl", true, "sdl", 2, false},
        {"sdl", {{"Window", {{"AudioBackend", "sdl"}}}}, "dummy", "sdl", true, "sdl", 2, false},
        {"coreaudio", {{"Window", {{"AudioBackend", "coreaudio"}}}}, "dummy", "null", true, "coreaudio", 2, false},
        {"null", {{"Window", {{"AudioBackend", "null"}}}}, "dummy", "null", true, "null", 2, false},
        {"wasapi", {{"Window", {{"AudioBackend", "wasapi"}}}}, "dummy", "wasapi", true, "wasapi", 2, false},
        // No such driver: SDL cannot start, this run is silent and the entry stays for the next start.
        {"sdl without a driver", {{"Window", {{"AudioBackend", "sdl"}}}}, "no-such-driver", "null", true, "sdl", 2,
         false},
        {"missing without a driver", json::object(), "no-such-driver", "null", true, "sdl", 2, false},
        {"wasapi without a driver", {{"Window", {{"AudioBackend", "wasapi"}}}}, "no-such-driver", "null", true,
         "wasapi", 2, false},
        {"matrix setting", {{"CVars", {{"gAudioChannelsSetting", 1}}}}, "dummy", "sdl", true, "sdl", 6, true},
        {"raw setting", {{"CVars", {{"gAudioChannelsSetting", 2}}}}, "dummy", "sdl", true, "sdl", 6, false},
        {"unknown setting", {{"CVars", {{"gAudioChannelsSetting", 7}}}}, "dummy", "sdl", true, "sdl", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be in place before InitAudio, because SDL reads this variable when its audio
        // subsystem starts.
        ScopedEnv driver("SDL_AUDIODRIVER", c.driver);
        vorn_test::WriteFile(Dir() / "settings.json", c.config.dump());
        vorn_test::LogCapture log;
        Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Title", "title", "settings.json");
        ASSERT_TRUE(context->InitConfiguration());
        ASSERT_TRUE(context->InitAudio(kRun));
        const auto player = context->GetAudio()->GetAudioPlayer();
        ASSERT_NE(player, nullptr);
        // The concrete type is the only sign of which backend was picked. A player of some other
        // type becomes "other", so the mismatch is readable in the failure text.
        const std::string kind = dynamic_cast<Vorn::SDLAudioPlayer*>(player.get())      ? "sdl"
                                 : dynamic_cast<Vorn::WasapiAudioPlayer*>(player.get()) ? "wasapi"
                                 : dynamic_cast<Vorn::NullAudioPlayer*>(player.get())   ? "null"
                                                                                        : "other";
        EXPECT_EQ(kind, c.kind);
        // True even for the rows without a driver, since the null player that steps in does open.
        EXPECT_EQ(player->IsInitialized(), c.initialized);
        EXPECT_EQ(player->GetNumOutputChannels(), c.outputChannels);
        EXPECT_EQ(player->GetDecoder() != nullptr, c.decoder);
        EXPECT_EQ(player->GetSampleRate(), 32728);
        EXPECT_EQ(player->GetDesiredBuffered(), 3273);
        // Read back from disk rather than from the live configuration, so the check covers the
        // save as well. In the "missing entry" row the file starts as an empty object and must now
        // hold "sdl".
        const json saved = json::parse(vorn_test::ReadFile(Dir() / "settings.json"));
        EXPECT_EQ(saved["Window"]["AudioBackend"], c.savedBackend) << saved.dump();
        // Picks the rows where a null player runs though the entry names a backend that should
        // have started, which are the three without a driver. Choosing "null" or "coreaudio" is no
        // failed start. A count of one also rules out a repeated attempt that logs again.
        if (std::string(c.kind) == "null" && std::string(c.savedBackend) != "null" &&
            std::string(c.savedBackend) != "coreaudio") {
            EXPECT_EQ(log.Count("error Failed to start the"), 1u) << log.Text();
        }
        const auto& available = *context->GetAudio()->GetAvailableAudioBackends();
        // The same list is expected in every row, whatever was configured or failed to start. The
        // comparison includes the order, and Wasapi is listed even where its start fails.
        EXPECT_EQ(available, (std::vector<Vorn::AudioBackend>{Vorn::AudioBackend::Wasapi, Vorn::AudioBackend::Sdl,
                                                               Vorn::AudioBackend::Null}));
        Vorn::Context::DestroyInstance();
    }
}

// An entry the file holds that names no backend is replaced by SDL and noted for the start to say; a
// missing entry, and "pulse", which is SDL by its older name, are not.
TEST_F(AudioServiceTest, AnEntryThatNamesNoBackendIsNotedWithItsReplacement) {
    struct Case {
        const char* window;
        // Empty for entries that are accepted as they stand.
        std::vector<std::string> noted;
    };
    const std::string replaced = "Window.AudioBackend: invalid value replaced by \"sdl\"";
    const std::vector<Case> cases{
        {R"({"AudioBackend": 42})", {replaced}},
        {R"({"AudioBackend": "Pulse"})", {replaced}},
        {R"({"AudioBackend": ""})", {replaced}},
        {R"({"AudioBackend": {"Name": "sdl"}})", {replaced}},
        {R"({"AudioBackend": "pulse"})", {}},
        {R"({"AudioBackend": "null"})", {}},
        {R"({"AudioBackend": "coreaudio"})", {}},
        {R"({"Width": 640})", {}},
    };
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        // Wraps the fragment into a whole file, so the first row becomes {"Window":
        // {"AudioBackend": 42}}. Raw text lets a row hold a value of the wrong type.
        vorn_test::WriteFile(Dir() / "settings.json", std::string(R"({"Window": )") + c.window + "}");
        Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Title", "title", "settings.json");
        ASSERT_TRUE(context->InitConfiguration());
        ASSERT_TRUE(context->InitAudio(kRun));
        std::vector<std::string> noted;
        // The notes are collected only after InitAudio, so they include any made while the backend
        // was being chosen.
        for (const Vorn::ConfigReplacedValue& value : context->GetConfig()->TakeReplaced()) {
            noted.push_back(value.Key + ": " + value.Message);
        }
        // Compares the whole list, so a second note or a note about another key fails the row too.
        EXPECT_EQ(noted, c.noted);
        Vorn::Context::DestroyInstance();
    }
}

// InitAudio is handed the stereo kRun, and the saved setting is applied on top of it. The log
// therefore shows two openings, first with 2 channels and then with 6, and the change between
// them.
TEST_F(AudioServiceTest, MatrixSettingReopensTheStereoPlayerWithSixChannels) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    vorn_test::WriteFile(Dir() / "settings.json", json{{"CVars", {{"gAudioChannelsSetting", 1}}}}.dump());
    vorn_test::LogCapture log;
    Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Title", "title", "settings.json");
    ASSERT_TRUE(context->InitConfiguration());
    ASSERT_TRUE(context->InitAudio(kRun));
    const auto audio = context->GetAudio();
    EXPECT_EQ(audio->GetAudioChannels(), Vorn::audioMatrix51);
    EXPECT_EQ(audio->GetSavedAudioChannelsSetting(), Vorn::audioMatrix51);
    // Counts of exactly one pin a single open and a single reopen; a start that opened with six
    // channels at once would fail here.
    EXPECT_EQ(log.Count("info SDL Audio: 2 channels, 32728 Hz"), 1u) << log.Text();
    EXPECT_EQ(log.Count("info Changing audio channels from Stereo to 5.1 Matrix"), 1u) << log.Text();
    EXPECT_EQ(log.Count("info SDL Audio: 6 channels, 32728 Hz"), 1u) << log.Text();
    EXPECT_TRUE(audio->GetAudioPlayer()->IsInitialized());
    EXPECT_NE(audio->GetAudioPlayer()->GetDecoder(), nullptr);
}

// Walks one player through stereo, matrix, a failed raw and stereo again, so each step starts from
// the state the previous one left.
TEST(AudioPlayerTest, ChannelChangesReopenTheBackendAndFollowItsResult) {
    RecordingPlayer player(kRun);
    ASSERT_TRUE(player.Init());
    EXPECT_EQ(player.GetDecoder(), nullptr);
    EXPECT_TRUE(player.SetAudioChannels(Vorn::audioStereo));  // unchanged: nothing reopens
    EXPECT_EQ(player.opens, 1);
    EXPECT_EQ(player.closes, 0);

    EXPECT_TRUE(player.SetAudioChannels(Vorn::audioMatrix51));
    EXPECT_NE(player.GetDecoder(), nullptr);
    EXPECT_EQ(player.closes, 1);
    // The second opening already sees 6, so the setting is switched before DoInit runs.
    EXPECT_EQ(player.openChannels, (std::vector<int>{2, 6}));

    player.openResult = false;
    EXPECT_FALSE(player.SetAudioChannels(Vorn::audioRaw51));
    // The decoder belongs to the matrix setting and is gone even though the reopen failed.
    EXPECT_EQ(player.GetDecoder(), nullptr);
    EXPECT_FALSE(player.IsInitialized());  // a failed reopen leaves no device to feed
    // The base class stops the call before DoFlush, so a backend need not cope with a flush while
    // it is closed.
    player.Flush();
    EXPECT_EQ(player.flushes, 0);

    player.openResult = true;
    // A failed reopen is not final: the next change of setting tries the backend again.
    EXPECT_TRUE(player.SetAudioChannels(Vorn::audioStereo));
    EXPECT_TRUE(player.IsInitialized());
    player.Flush();
    EXPECT_EQ(player.flushes, 1);
}

TEST(AudioPlayerTest, OutputChannelsPerSetting) {
    // Init is not called here, so the channel count must follow from the setting alone. Values
    // outside the known ones, 5 and -1, are accepted and count as stereo.
    for (const auto& [setting, channels, name] :
         std::vector<std::tuple<int, int, std::string>>{{0, 2, "Stereo"},
                                                         {1, 6, "5.1 Matrix"},
                                                         {2, 6, "5.1 Raw"},
                                                         {5, 2, "Unknown"},
                                                         {-1, 2, "Unknown"}}) {
        RecordingPlayer player(AudioSettings{32728, 160, 3273, setting});
        EXPECT_EQ(player.GetNumOutputChannels(), channels) << setting;
        EXPECT_EQ(Vorn::AudioChannelsSettingName(setting), name);
    }
}

TEST(AudioPlayerTest, FlushOnAPlayerThatFailedToOpenDoesNothing) {
    RecordingPlayer player(AudioSettings{32728, 160, 3273, Vorn::audioMatrix51});
    player.openResult = false;
    EXPECT_FALSE(player.Init());
    player.Flush();
    EXPECT_EQ(player.flushes, 0);
}

TEST(AudioPlayerTest, PlayRoutesFramesByChannelSetting) {
    std::vector<int16_t> stereo;
    // Left runs from 100 to 259 and right mirrors it below zero, so swapped channels, a shifted
    // frame or a repeated one would change the comparison.
    for (int f = 0; f < 160; ++f) {
        stereo.push_back(static_cast<int16_t>(100 + f));
        stereo.push_back(static_cast<int16_t>(-100 - f));
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(stereo.data());

    RecordingPlayer plain(kRun);
    ASSERT_TRUE(plain.Init());
    plain.Play(bytes, stereo.size() * 2);
    ASSERT_EQ(plain.played.size(), 1u);
    EXPECT_EQ(plain.played[0], stereo);

    // Raw 5.1 from stereo: left and right in the fronts, four silent channels, one frame per frame.
    RecordingPlayer raw(AudioSettings{32728, 160, 3273, Vorn::audioRaw51});
    ASSERT_TRUE(raw.Init());
    // 643 bytes hold 160 whole frames of 4 bytes with 3 left over. The vector has only 640, so the
    // remainder must be dropped by its count and not read.
    raw.Play(bytes, stereo.size() * 2 + 3);  // a partial frame is ignored
    ASSERT_EQ(raw.played.size(), 1u);
    ASSERT_EQ(raw.played[0].size(), 160u * 6);
    for (int f = 0; f < 160; ++f) {
        // Input frame f lands at samples f * 6 to f * 6 + 5. Frame 5, for example, is 105, -105,
        // 0, 0, 0, 0 at samples 30 to 35.
        const std::vector<int16_t> frame(raw.played[0].begin() + f * 6, raw.played[0].begin() + f * 6 + 6);
        EXPECT_EQ(frame, (std::vector<int16_t>{stereo[f * 2], stereo[f * 2 + 1], 0, 0, 0, 0})) << f;
    }

    // Matrix 5.1: the decoder's frames.
    RecordingPlayer matrix(AudioSettings{32728, 160, 3273, Vorn::audioMatrix51});
    ASSERT_TRUE(matrix.Init());
    matrix.Play(bytes, stereo.size() * 2);
    // A separate decoder at the same rate, given the same single block, supplies the expected
    // bytes. Both start fresh, so neither carries anything over from earlier audio.
    Vorn::SoundMatrixDecoder reference(32728);
    const auto [decoded, decodedBytes] = reference.Process(bytes, stereo.size() * 2);
    ASSERT_EQ(matrix.played.size(), 1u);
    ASSERT_EQ(matrix.played[0].size() * 2, static_cast<size_t>(decodedBytes));
    EXPECT_EQ(std::memcmp(matrix.played[0].data(), decoded, static_cast<size_t>(decodedBytes)), 0);
}

TEST(AudioPlayerTest, MatrixWithoutDecoderPlaysNothing) {
    // Built for matrix but never initialised: no decoder exists yet.
    vorn_test::LogCapture log;
    RecordingPlayer player(AudioSettings{32728, 160, 3273, Vorn::audioMatrix51});
    const std::vector<int16_t> frames(320, 7);
    player.Play(reinterpret_cast<const uint8_t*>(frames.data()), frames.size() * 2);
    EXPECT_TRUE(player.played.empty());
    // One Play call gives one error and hands nothing to the backend.
    EXPECT_EQ(log.Count("error AudioPlayer: Matrix 5.1 mode enabled but SoundMatrixDecoder is not initialized"), 1u);
}

TEST(AudioPlayerTest, NullPlayerOpensAndDiscards) {
    Vorn::NullAudioPlayer player(kRun);
    EXPECT_TRUE(player.Init());
    EXPECT_TRUE(player.IsInitialized());
    const std::vector<int16_t> frames(320, 7);
    player.Play(reinterpret_cast<const uint8_t*>(frames.data()), frames.size() * 2);
    player.Flush();
    // The 160 frames just played are not counted as queued, so a caller that paces itself by this
    // value sees an empty output.
    EXPECT_EQ(player.Buffered(), 0);
    EXPECT_EQ(player.OutputUnderruns(), 0u);
    EXPECT_EQ(player.GetDesiredBuffered(), 3273);
    EXPECT_EQ(player.GetSampleLength(), 160);
}

}  // namespace
