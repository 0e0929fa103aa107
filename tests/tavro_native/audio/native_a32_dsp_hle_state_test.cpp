/*
 * Checks that the whole DSP stage can be saved to JSON and restored without changing what it
 * plays. A fake guest supplies sample memory and two shared regions; ProcessFrame reads voice and
 * mixer settings from them, returns samples and writes results back. The restore tests save after
 * some frames, run one more, restore, then feed in the same regions again and compare samples and
 * regions. Other tests compare the stage with lone Source objects, read the document from Python
 * and check that refused documents change nothing.
 */
#include "tavro_native/audio/native_a32_dsp_hle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "audio_test_support.h"
#include "dsp_test_memory.h"
#include "tavro_native/audio/source.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace dsp_test;
using nlohmann::json;
using AudioCore::HLE::Source;
using TavroNativeGame::NativeA32DspHle;
using TavroNativeGame::NativeA32DspPhysicalRegion;

// Each entry is a physical address, a virtual address and a size. The first covers the guest's
// sample memory, with kSampleBase at 0x20000000. Saved documents record this layout, and one with
// another base or size is refused.
const std::vector<NativeA32DspPhysicalRegion> kRegions{{kSampleBase, 0x14000000, 0x10000},
                                                       {0x18000000, 0x1F000000, 0x600000}};

// Eight pairs of predictor coefficients; the high nibble of an ADPCM block's header byte picks the
// pair.
const std::array<std::int16_t, 16> kCoeffs = {0,    0,    2048, 0,     3840, -1920, 3680, -1720,
                                              1960, -400, 3000, -1200, 1200, 300,   3900, -1950};

// Voices of every format, rate and interpolation, filters, a queued looping buffer and bus A
// through the guest, played for a few frames so that every voice is inside its buffer.
struct Playing {
    FakeGuest guest;
    NativeA32DspHle dsp{kRegions};

    Playing() {
        std::mt19937 random(137);
        for (std::size_t i = 0; i < 0x8000; ++i) {
            guest.samples[i] = static_cast<std::uint8_t>(random());
        }
        // ADPCM data comes in 8-byte blocks that start with a header byte. The mask limits both
        // nibbles to 0-7, which keeps the predictor within the eight pairs: 0xF9 becomes 0x71,
        // predictor 7 with shift 1.
        for (std::size_t f = 0x4000; f < 0x8000; f += 8) {
            guest.samples[f] &= 0x77;  // small ADPCM shifts, every predictor
        }
        const auto region = guest.Region(1);
        WriteVoice(region, 0, Voice{.length = 3000, .gain = {{{1, 0.5f, 0, 0}, {0, 0, 1, 0}, {}}}, .filters = true});
        // At 14 samples to a block, 2000 samples take 143 blocks or 1144 bytes, so this buffer
        // stays inside the half whose headers were masked.
        WriteVoice(region, 1,
                   Voice{.format = 2, .address = kSampleBase + 0x4000, .length = 2000, .adpcm_dirty = true,
                         .adpcm_yn = {100, 50}, .gain = {{{0, 1, 0, 0}, {0.5f, 0, 0, 0}, {}}}, .rate = 1.5f,
                         .adpcm_coeffs = kCoeffs});
        WriteVoice(region, 2, Voice{.format = 0, .mono_or_stereo = 2, .length = 5000, .rate = 0.5f,
                                    .interpolation = 2});
        WriteVoice(region, 23, Voice{.length = 700, .looping = false, .gain = {{{0, 0, 0, 0}, {}, {0, 0, 1, 1}}}});
        WriteMixer(region, {1, 0.75f, 0.5f}, 1);
        Bytes{region.subspan(Layout::kDspConfiguration)}.U16(0x28, 1);
        // Sets every change bit, so the first frame also takes the bus A enable written just
        // above.
        Bytes{region.subspan(Layout::kDspConfiguration)}.U32(0x00, 0xFFFFFFFFu);
        // 640 words are 4 channels of 160 samples, bus A's half of the returned block. The ramp
        // gives each word its own value.
        for (std::size_t k = 0; k < 640; ++k) {
            Bytes{region.subspan(Layout::kIntermediateMixSamples)}.U32(4 * k, static_cast<std::uint32_t>(k * 3));
        }
        std::vector<std::int16_t> samples;
        for (int frame = 0; frame < 6; ++frame) {
            EXPECT_TRUE(dsp.ProcessFrame(guest.Access(), samples, nullptr));
        }
    }

    // The next frame from the given regions: its samples and both regions as written back.
    std::pair<std::vector<std::int16_t>, std::array<std::vector<std::uint8_t>, 2>> Next(
        const std::array<std::vector<std::uint8_t>, 2>& regions) {
        // Puts both regions back, so each call starts from the guest memory it was given and only
        // the DSP's own state can make two results differ.
        guest.regions = regions;
        std::vector<std::int16_t> samples;
        std::string error;
        EXPECT_TRUE(dsp.ProcessFrame(guest.Access(), samples, &error)) << error;
        return {samples, guest.regions};
    }
};

// Voices whose ADPCM buffers start in the same frames, decoded there side by side, end every frame
// in the state a voice of their own reaches: lengths below a frame, odd and far apart, rates that
// run a buffer dry mid-frame or more than once in it, a history restored at every loop, the nearest
// interpolator, PCM voices among them, and a change of coefficients and rate while playing.
TEST(NativeA32DspHleState, VoicesStartingAdpcmBuffersTogetherEndEachFrameAsAVoiceAlone) {
    FakeGuest guest;
    std::mt19937 random(29);
    for (auto& byte : guest.samples) byte = static_cast<std::uint8_t>(random());
    // Unlike 0x77, this mask clears bit 2 of the shift and keeps bit 3, leaving shifts 0-3 and
    // 8-11, so large ones occur too.
    for (std::size_t f = 0; f < guest.samples.size(); f += 8) guest.samples[f] &= 0x7B;
    const std::array<std::array<std::int16_t, 16>, 2> tables{
        kCoeffs, {{-32768, 32767, 32767, -32768, 4096, -2048, 100, -200, 0, 0, -1, -1, 2047, 2047, -4096, 300}}};
    auto voice = [&](std::size_t i, std::size_t table, float rate) {
        // A block decodes to 14 samples, so 13, 14, 15 and 27 lie on or beside block edges. Voice
        // 1, with 13 samples at rate 0.875, needs about 140 samples for a 160-sample frame and so
        // runs through its buffer more than ten times.
        static constexpr std::uint32_t kLengths[] = {700, 13, 1401, 27, 560, 2999, 14, 1, 333, 4000, 1000, 15};
        // Addresses repeat every nine voices: 0, 9 and 18 read the same data with different
        // lengths and starting histories.
        Voice v{.format = 2, .address = kSampleBase + 0x100 * static_cast<std::uint32_t>(i % 9),
                .length = kLengths[i % 12], .adpcm_dirty = i % 3 == 0,
                .adpcm_yn = {static_cast<std::uint16_t>(97 * i), static_cast<std::uint16_t>(-31 * i)}, .rate = rate,
                .interpolation = static_cast<std::uint8_t>(i % 5 == 4 ? 2 : 0), .adpcm_coeffs = tables[table]};
        if (i % 8 == 5) v = Voice{.address = kSampleBase + 0x40, .length = 900, .rate = rate};  // PCM16
        return v;
    };
    const auto region = guest.Region(1);
    for (std::size_t i = 0; i < 24; ++i) WriteVoice(region, i, voice(i, i % 2, 0.5f + 0.375f * static_cast<float>(i % 6)));
    NativeA32DspHle dsp{kRegions};
    std::vector<Source> alone;
    for (std::size_t i = 0; i < 24; ++i) {
        alone.emplace_back(i);
        // The size is compared with the room left after the address, not added to it, so a huge
        // size cannot wrap round. The lambda holds guest by reference, which works because guest
        // is declared before the voices and outlives them.
        alone.back().SetMemoryResolver([&guest](std::uint32_t address, std::uint64_t size) -> const std::uint8_t* {
            if (address < kSampleBase || address - kSampleBase >= guest.samples.size() ||
                size > guest.samples.size() - (address - kSampleBase)) {
                return nullptr;
            }
            return guest.samples.data() + (address - kSampleBase);
        });
    }
    std::size_t started = 0;
    for (int frame = 0; frame < 40; ++frame) {
        if (frame == 17) {
            // Gives each of these voices the coefficient table it did not have, while the others
            // play on.
            for (std::size_t i : {2u, 9u, 16u}) WriteVoice(region, i, voice(i, 1 - i % 2, 2.25f));
        }
        // The blocks as the frame reads them, ticked alone on copies.
        std::vector<std::array<std::uint8_t, Layout::kSourceConfigurationStride>> blocks(24);
        // Copied before ProcessFrame, so both sides read the same input whatever the frame writes
        // to the region.
        for (std::size_t i = 0; i < 24; ++i) std::copy_n(VoiceBlock(region, i).begin(), blocks[i].size(), blocks[i].begin());
        std::vector<std::int16_t> samples;
        ASSERT_TRUE(dsp.ProcessFrame(guest.Access(), samples, nullptr));
        const json state = dsp.CaptureState();
        for (std::size_t i = 0; i < 24; ++i) {
            Source::AdpcmCoefficients coeffs{};
            for (std::size_t c = 0; c < 16; ++c) {
                coeffs[c] = static_cast<std::int16_t>(Bytes{region.subspan(Layout::kAdpcmCoefficients +
                                                                            Layout::kAdpcmCoefficientsStride * i)}
                                                          .ReadU16(2 * c));
            }
            // Playing only lowers the unread count, so a rise means that a new buffer was decoded.
            // A start that leaves no more unread than before is not counted, which makes the total
            // a lower bound.
            const std::uint64_t unread = alone[i].State().current_buffer.Unread();
            alone[i].Tick(std::span(blocks[i]).first<Source::ConfigurationBytes::extent>(), coeffs);
            started += alone[i].State().current_buffer.Unread() > unread;  // a buffer started
            // Compares the full state, not just the audio, so a difference is caught in the frame
            // where it arises.
            ASSERT_EQ(state["sources"][i], alone[i].CaptureState()) << "frame " << frame << ", voice " << i;
        }
    }
    // With few starts, the comparison above would prove little about buffers decoded together.
    ASSERT_GT(started, 100u);
}

TEST(NativeA32DspHleState, CaptureThenRestoreRepeatsTheNextFrameAndEveryStatus) {
    Playing p;
    const json saved = p.dsp.CaptureState();
    const auto before = p.guest.regions;
    // Moves the DSP one frame past the saved point, so the restore below has real progress to
    // undo.
    const auto first = p.Next(before);
    // Two silent frames would compare equal even if the restore did nothing.
    EXPECT_TRUE(std::any_of(first.first.begin(), first.first.end(), [](std::int16_t v) { return v != 0; }));

    std::string error;
    ASSERT_TRUE(p.dsp.RestoreState(saved, &error)) << error;
    const auto again = p.Next(before);
    EXPECT_EQ(again.first, first.first);
    EXPECT_EQ(again.second, first.second);  // all 24 statuses, the final samples and the send block

    // The same document restores into another object with the same regions.
    NativeA32DspHle other(kRegions);
    ASSERT_TRUE(other.RestoreState(saved, &error)) << error;
    EXPECT_EQ(other.CaptureState(), saved);
}

TEST(NativeA32DspHleState, TheDocumentNamesItsThreeSchemasAndHoldsTwentyFourSources) {
    Playing p;
    tavro_test::TempDir dir;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Python opens it.
    std::ofstream(dir.Path() / "dsp.json") << p.dsp.CaptureState().dump();
    // A second JSON reader checks the layout. A failed assert ends the script before it prints ok,
    // and the comparison of its output then fails.
    const std::string check =
        "import json, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "assert d['schema'] == 'tavro_native_dsp_hle_v1', d['schema']\n"
        "assert [r['physical_address'] for r in d['physical_regions']] == [0x20000000, 0x18000000]\n"
        "assert len(d['sources']) == 24\n"
        "assert [s['source_id'] for s in d['sources']] == list(range(24))\n"
        "assert all(s['schema'] == 'razizi_hle_source_v1' for s in d['sources'])\n"
        "assert all(s['state']['filters']['schema'] == 'razizi_source_filters_v1' for s in d['sources'])\n"
        "assert d['mixers']['schema'] == 'razizi_hle_mixers_v1'\n"
        "assert len(d['mixers']['current_frame']) == 160\n"
        "assert len(d['sources'][0]['state']['input_queue']) == 1  # the looping buffer, queued again\n"
        "print('ok')\n";
    audio_test::WriteBytes(dir.Path() / "check.py", check.data(), check.size());
    EXPECT_EQ(audio_test::Run(std::string(TAVRO_PYTHON3) + " '" + (dir.Path() / "check.py").string() + "' '" +
                              (dir.Path() / "dsp.json").string() + "'"),
              "ok\n");
}

TEST(NativeA32DspHleState, ARefusedDocumentLeavesTheNextFrameUnchanged) {
    Playing p;
    const json saved = p.dsp.CaptureState();
    const auto before = p.guest.regions;
    const auto expected = p.Next(before);
    std::string error;

    struct Case {
        const char* name;
        void (*change)(json&);
        const char* message;  // a prefix
    };
    // The faults range from the top level down to single values, in live and backup states alike.
    // In the last row all 24 sources are valid and only a mixer sample is wrong, so nothing may be
    // applied until the whole document has passed. A rate of 1e300 is a valid double but has no
    // finite float value.
    const Case cases[] = {
        {"23 sources", [](json& d) { d["sources"].erase(23); }, "native DSP HLE state layout mismatch"},
        {"sources not an array", [](json& d) { d["sources"] = json::object(); }, "native DSP HLE state layout mismatch"},
        {"one region only", [](json& d) { d["physical_regions"].erase(1); }, "native DSP HLE state layout mismatch"},
        {"another linear heap base", [](json& d) { d["physical_regions"][0]["virtual_address"] = 0x14100000u; },
         "native DSP HLE physical-memory layout mismatch"},
        {"another video memory size", [](json& d) { d["physical_regions"][1]["size"] = 0x300000u; },
         "native DSP HLE physical-memory layout mismatch"},
        {"other schema", [](json& d) { d["schema"] = "tavro_native_dsp_hle_v2"; }, "invalid native DSP HLE state schema"},
        {"no schema", [](json& d) { d.erase("schema"); }, "invalid native DSP HLE state schema"},
        {"no mixers", [](json& d) { d.erase("mixers"); }, "invalid native DSP HLE state: "},
        {"no sources", [](json& d) { d.erase("sources"); }, "invalid native DSP HLE state: "},
        {"a region that is a number", [](json& d) { d["physical_regions"][0] = 5; }, "invalid native DSP HLE state: "},
        {"rate 0", [](json& d) { d["sources"][1]["state"]["rate_multiplier"] = 0; },
         "invalid sample rate in HLE source state"},
        {"rate -1", [](json& d) { d["sources"][1]["backup_state"]["rate_multiplier"] = -1.0; },
         "invalid sample rate in HLE source state"},
        {"rate too large for a float", [](json& d) { d["sources"][1]["state"]["rate_multiplier"] = 1e300; },
         "invalid sample rate in HLE source state"},
        {"interpolation 3", [](json& d) { d["sources"][2]["state"]["interpolation_mode"] = 3; },
         "invalid interpolation mode in HLE source state"},
        {"queued mono_or_stereo 0", [](json& d) { d["sources"][0]["state"]["input_queue"][0]["mono_or_stereo"] = 0; },
         "invalid mono/stereo value in HLE source state"},
        {"state format 3", [](json& d) { d["sources"][0]["state"]["format"] = 3; }, "invalid format in HLE source state"},
        {"65,537 queued buffers",
         [](json& d) {
             json& queue = d["sources"][0]["state"]["input_queue"];
             // A copy, because growing the array can move its elements and would leave a reference
             // to the first one dangling.
             const json entry = queue[0];
             while (queue.size() < 65537) queue.push_back(entry);
         },
         "HLE source state exceeds size limits"},
        {"a queue that is an object", [](json& d) { d["sources"][0]["state"]["input_queue"] = json::object(); },
         "HLE source state exceeds size limits"},
        {"a decoded buffer that is text", [](json& d) { d["sources"][0]["state"]["current_buffer"] = "x"; },
         "HLE source state exceeds size limits"},
        {"no decoded buffer", [](json& d) { d["sources"][0]["state"].erase("current_buffer"); },
         "invalid HLE source state: "},
        {"159 pairs", [](json& d) { d["sources"][5]["current_frame"].erase(159); }, "invalid HLE source state: "},
        {"source ids swapped", [](json& d) { std::swap(d["sources"][3], d["sources"][4]); },
         "invalid HLE source state identity"},
        {"filters of another schema", [](json& d) { d["sources"][0]["state"]["filters"]["schema"] = "x"; },
         "invalid source-filter state schema"},
        {"mixer output format 3", [](json& d) { d["mixers"]["state"]["output_format"] = 3; },
         "invalid output format in HLE mixer state"},
        {"last mixer field wrong", [](json& d) { d["mixers"]["backup_frame"][0][0] = true; }, "invalid HLE mixer state: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the saved state again, since the case before it has played a
        // frame.
        ASSERT_TRUE(p.dsp.RestoreState(saved, &error)) << error;
        json document = saved;
        c.change(document);
        error.clear();
        EXPECT_FALSE(p.dsp.RestoreState(document, &error));
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        // Refuses the same document with nowhere to put a message, before the next frame is
        // compared.
        EXPECT_FALSE(p.dsp.RestoreState(document, nullptr));
        // A partly applied document would show in the samples or in the regions written back.
        const auto next = p.Next(before);
        EXPECT_EQ(next.first, expected.first);
        EXPECT_EQ(next.second, expected.second);
    }
}

TEST(NativeA32DspHleState, AVoiceStoresOnlyItsUnreadSamplesAndRestoresToTheSameOutput) {
    using AudioCore::HLE::Source;
    FakeGuest guest;
    std::vector<std::int16_t> ramp(1000);
    // The values 1, 8, 15 up to 6994 are all different and never 0, so each one identifies its
    // position and silence cannot pass for data.
    for (std::size_t k = 0; k < ramp.size(); ++k) ramp[k] = static_cast<std::int16_t>(k * 7 + 1);
    guest.Pcm16(0, ramp);
    const auto access = guest.Access();
    Source voice(6);
    voice.SetMemoryResolver(access.physical_view);
    WriteVoice(guest.Region(1), 6, Voice{.length = 1000, .looping = false});
    const Source::ConfigurationBytes block = VoiceBlock(guest.Region(1), 6).first<192>();
    const Source::AdpcmCoefficients coeffs{};
    // Three ticks bring the voice partway into its buffer, as the two assertions below confirm.
    voice.Tick(block, coeffs);
    voice.Tick(block, coeffs);
    voice.Tick(block, coeffs);
    const std::uint64_t unread = voice.State().current_buffer.Unread();
    ASSERT_GT(unread, 0u);
    ASSERT_LT(unread, 1000u);

    const json saved = voice.CaptureState();
    // Samples already played are left out, and the first stored pair is the next one to play.
    EXPECT_EQ(saved["state"]["current_buffer"].size(), unread);
    EXPECT_EQ(saved["state"]["current_buffer"][0][0], voice.State().current_buffer.Peek(0)[0]);

    Source restored(6);
    std::string error;
    ASSERT_TRUE(restored.RestoreState(saved, &error)) << error;
    // The stored samples begin at the next unread one, so the restored cursor is 0 although the
    // original has played part of its buffer. Both still capture to the same document.
    EXPECT_EQ(restored.State().current_buffer.cursor, 0u);
    EXPECT_EQ(restored.CaptureState(), saved);
    for (int frame = 0; frame < 6; ++frame) {
        // Status bytes and audio must both match in each frame, which shows that the dropped
        // samples are not needed later.
        EXPECT_EQ(restored.Tick(block, coeffs).Bytes(), voice.Tick(block, coeffs).Bytes());
        EXPECT_EQ(restored.CurrentFrame(), voice.CurrentFrame());
    }

    // The document carries its source id, so the state of voice 6 cannot be loaded into voice 5.
    Source other(5);
    EXPECT_FALSE(other.RestoreState(saved, &error));
    EXPECT_EQ(error, "invalid HLE source state identity");

    json longer = saved;
    longer["current_frame"].push_back({1, 1});
    EXPECT_TRUE(Source(6).RestoreState(longer, &error)) << error;
    json no_backup = saved;
    no_backup.erase("backup_state");
    // Loads a good state first, so that a partial restore from the broken document would show.
    Source kept(6);
    ASSERT_TRUE(kept.RestoreState(saved, &error));
    EXPECT_FALSE(kept.RestoreState(no_backup, &error));
    EXPECT_EQ(error.rfind("invalid HLE source state: ", 0), 0u) << error;
    EXPECT_EQ(kept.CaptureState(), saved);
    json tiny_rate = saved;
    // As a float this is the smallest positive value, about 1.4e-45. It is above zero and so
    // accepted, whereas a rate of 0 is refused.
    tiny_rate["state"]["rate_multiplier"] = 1e-45;  // a positive denormal float
    EXPECT_TRUE(Source(6).RestoreState(tiny_rate, &error)) << error;
}

}  // namespace
