/*
 * Decides for a frame whether its framebuffer is captured, reads the pixels back, writes them as a
 * 24-bit BMP and puts a JSON document beside the picture. MaybeWriteFramebufferScreenshot drives
 * this: a path in the state's requestedPath goes first, otherwise the argument schedule or a
 * detected camera or grass change triggers the capture. The two public BMP writers check sizes for
 * their pixel layout and share one template that asks them for rows. What must survive between
 * frames lives in the caller's FramebufferScreenshotState, so one run has to pass the same object
 * each time.
 */
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "fast/records/pica_frame_temporal_sample.h"
#include "fast/rendering/gfx_rendering_api.h"
#include "fast/tavro/grass/grass_render_telemetry.h"
#include "platform/durable_replace.h"
#include "tavro_native/launcher/harness/tavro_demo_host_context.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"

namespace fs = std::filesystem;

namespace {

// The 14-byte file header plus the 40-byte info header; the pixel rows follow directly, with no
// palette between.
constexpr std::uint32_t kBmpHeaderBytes = 54;
constexpr std::uint32_t kBmpInfoHeaderBytes = 40;
constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dots per inch
// A new continuity epoch is captured for this many frames.
constexpr std::uint32_t kCameraTransitionCaptures = 3;

// BMP fields are little-endian. Storing byte by byte gives that order on any host and needs no
// alignment, which matters for 32-bit fields at offsets such as 2 and 10.
void Put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Repeats the top three bits in the low ones so that 5 bits span the full 8-bit range: 31 gives
// 248 | 7 = 255, 16 gives 128 | 4 = 132. A plain shift would stop at 248.
std::uint8_t Expand5(unsigned value5) { return static_cast<std::uint8_t>((value5 << 3) | (value5 >> 2)); }

// Presence alone counts: a variable set to "0" still switches its feature on.
bool EnvironmentSet(const char* name) { return std::getenv(name) != nullptr; }

nlohmann::json TemporalSampleObject(const Fast::Renderer3ds::PicaFrameTemporalSample& sample) {
    return nlohmann::json{
        {"previous_source", sample.previousSequence},
        {"current_source", sample.currentSequence},
        {"continuity_epoch", sample.historyEpoch},
        {"multiplier", static_cast<unsigned>(sample.subframes)},
        {"ordinal", static_cast<unsigned>(sample.subframeIndex)},
        {"alpha", static_cast<double>(sample.alpha)},
        {"synthetic", sample.interpolated},
        {"history_reset", sample.historyReset},
    };
}

nlohmann::json GrassObject(const Fast::Tavro::GrassRenderTelemetrySnapshot& grass, bool transition) {
    return nlohmann::json{
        {"frame", grass.frame},
        {"status", Fast::Tavro::GrassRenderStatusName(grass.status)},
        {"transition", transition},
        {"visible_blades", grass.visible_blades},
        {"cluster_instances", grass.cluster_instances},
        {"cluster_blades", grass.cluster_blades},
        {"draw_calls", grass.draw_calls},
        {"prepared_draw_clusters", grass.prepared_draw_clusters},
        {"large_draw_clusters", grass.large_draw_clusters},
        {"maximum_cluster_members", grass.maximum_cluster_members},
        {"capacity_limited_ranges", grass.capacity_limited_ranges},
        {"candidate_clusters", grass.candidate_clusters},
        {"tested_nodes", grass.visibility_nodes},
        {"static_upload_bytes", grass.static_upload_bytes},
        {"dynamic_upload_bytes", grass.dynamic_upload_bytes},
        {"cpu_ms", grass.cpu_ms},
        {"selection_ms", grass.selection_ms},
        {"placement_ms", grass.placement_ms},
        {"upload_ms", grass.upload_ms},
        {"gpu_compaction", grass.gpu_compaction},
    };
}

// The zeroed buffer makes a readback that delivers nothing a black picture.
bool WriteRgba5551Readback(Fast::GfxRenderingAPI& api, const fs::path& path, unsigned width, unsigned height) {
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) * height, 0);
    api.ReadFramebufferToCPU(0, width, height, pixels.data());
    // False for a zero size, which the caller takes as no capture.
    return WriteBmpFromRgba5551Framebuffer(path, width, height, pixels);
}

// Writes the 24-bit BMP of a width x height picture whose sizes were checked; fillRow(y, row) puts the
// blue, green, red bytes of picture row y (0 at the top) into the row's first width x 3 bytes.
template <typename FillRow>
bool WriteBmp(const fs::path& path, unsigned width, unsigned height, FillRow fillRow) {
    // Rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16, width 4
    // needs 12 and stays at 12.
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * 3 + 3) / 4 * 4;
    const std::uint64_t imageBytes = rowBytes * height;
    // The header holds 32-bit sizes; a picture past them cannot be a valid file.
    if (imageBytes + kBmpHeaderBytes > UINT32_MAX) return false;

    // A folder that cannot be made throws, like the failed open below; false is left for an
    // oversized picture and for a failed write.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out) {
        // Taken before another call can overwrite it; EIO stands in when the stream left no code.
        const int error = errno;
        throw std::runtime_error(
            tavro_platform::DescribeWriteFailure("could not write BMP screenshot", path, error != 0 ? error : EIO));
    }

    // The fields left at zero carry meaning too: reserved words, no compression, no palette
    // entries.
    std::array<std::uint8_t, kBmpHeaderBytes> header{};
    header[0] = 'B';
    header[1] = 'M';
    Put32(&header[2], static_cast<std::uint32_t>(kBmpHeaderBytes + imageBytes));
    Put32(&header[10], kBmpHeaderBytes);
    Put32(&header[14], kBmpInfoHeaderBytes);
    Put32(&header[18], width);
    // A positive height declares the rows bottom-up, so the loop below has to hand out the last
    // picture row first.
    Put32(&header[22], height);
    Put16(&header[26], 1);
    Put16(&header[28], 24);
    Put32(&header[34], static_cast<std::uint32_t>(imageBytes));
    Put32(&header[38], kPixelsPerMetre);
    Put32(&header[42], kPixelsPerMetre);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());

    // The padding bytes stay zero: each row fills only its pixels.
    std::vector<std::uint8_t> row(rowBytes, 0);
    for (unsigned i = 0; i < height; ++i) {
        // For height 3 this asks for rows 2, 1, 0.
        fillRow(height - 1 - i, row.data());
        out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
    // Closed before the check, so that a failure while flushing the last buffered bytes, on a full
    // disk for example, is seen as well.
    out.close();
    return !out.fail();
}

}  // namespace

bool WriteBmpFromRgb8Framebuffer(const fs::path& path, unsigned width, unsigned height,
                                 const std::vector<std::uint8_t>& rgb) {
    if (width == 0 || height == 0 || path.empty()) return false;
    // A longer buffer is accepted and its tail ignored.
    if (rgb.size() < static_cast<std::uint64_t>(width) * height * 3) return false;
    return WriteBmp(path, width, height, [&](unsigned y, std::uint8_t* row) {
        // The source has no row padding: with width 4, row 2 starts at byte 24.
        const std::uint8_t* source = rgb.data() + static_cast<std::size_t>(y) * width * 3;
        for (unsigned x = 0; x < width; ++x, source += 3, row += 3) {
            row[0] = source[2];
            row[1] = source[1];
            row[2] = source[0];
        }
    });
}

bool WriteBmpFromRgba5551Framebuffer(const fs::path& path, unsigned width, unsigned height,
                                     const std::vector<std::uint16_t>& pixels) {
    if (pixels.size() < static_cast<std::size_t>(width) * height) return false;
    if (width == 0 || height == 0 || path.empty()) return false;
    // Straight from the packed values: a picture a frame is too many bytes for a second pass.
    return WriteBmp(path, width, height, [&](unsigned y, std::uint8_t* row) {
        const std::uint16_t* source = pixels.data() + static_cast<std::size_t>(y) * width;
        for (unsigned x = 0; x < width; ++x, row += 3) {
            const std::uint16_t pixel = source[x];
            // Red sits in bits 15 to 11, green in 10 to 6, blue in 5 to 1, and bit 0, the alpha,
            // is dropped. 0xF801 therefore becomes blue 0, green 0, red 255.
            row[0] = Expand5((pixel >> 1) & 0x1F);
            row[1] = Expand5((pixel >> 6) & 0x1F);
            row[2] = Expand5((pixel >> 11) & 0x1F);
        }
    });
}

// "shots/run.bmp" with frame 42 gives "shots/run_000042.bmp", and a pattern without an extension
// gets ".bmp". Six digits are a minimum, so names sort in frame order up to 999999; later frames
// just get longer names.
fs::path ScreenshotSequenceFramePath(const fs::path& pattern, unsigned frame) {
    char number[16];
    std::snprintf(number, sizeof(number), "%06u", frame);
    const std::string extension = pattern.has_extension() ? pattern.extension().string() : std::string(".bmp");
    return pattern.parent_path() / (pattern.stem().string() + "_" + number + extension);
}

bool ShouldWriteFramebufferScreenshot(const Args& args, unsigned frame, const FramebufferScreenshotState& state) {
    // This also keeps the subtraction below from wrapping around.
    if (args.screenshot.empty() || frame < args.screenshotStartFrame) return false;
    // The parser never leaves an interval of 0; taken as 1 all the same.
    const unsigned interval = args.screenshotInterval != 0 ? args.screenshotInterval : 1;
    // Start 100 with interval 30 captures frames 100, 130, 160 and so on.
    if (args.screenshotSequence) return (frame - args.screenshotStartFrame) % interval == 0;
    // A single picture is due on each frame from the start frame on, until one has really been
    // written.
    return !state.written;
}

// The key "temporal_sample" is present in each document, null without an available sample, while
// "grass" and "guest_frame" are left out when there is nothing to report. A grass frame of 0
// counts as no telemetry.
nlohmann::json FramebufferSampleDocument(unsigned frame, unsigned width, unsigned height,
                                         const Fast::Renderer3ds::PicaFrameTemporalSample* sample,
                                         const Fast::Tavro::GrassRenderTelemetrySnapshot& grass,
                                         bool grassTransition, std::optional<std::uint64_t> guestFrame) {
    nlohmann::json document{
        {"format", "corvane_framebuffer_sample_v1"},
        {"host_frame", frame},
        {"width", width},
        {"height", height},
        {"scope", "synchronous_capture_not_performance_measurement"},
        {"temporal_sample", nullptr},
    };
    if (sample != nullptr && sample->Available()) document["temporal_sample"] = TemporalSampleObject(*sample);
    if (grass.frame != 0) document["grass"] = GrassObject(grass, grassTransition);
    if (guestFrame) document["guest_frame"] = *guestFrame;
    return document;
}

void MaybeWriteFramebufferScreenshot(const Args& args, Fast::GfxRenderingAPI& api, unsigned width, unsigned height,
                                     unsigned frame, FramebufferScreenshotState& state,
                                     const Fast::Renderer3ds::PicaFrameTemporalSample* sample) {
    // Captures set off by a change need the numbered names of a sequence; the one path of a single
    // picture would be overwritten by each of them.
    const bool transitionsAllowed = args.screenshotSequence && !args.screenshot.empty();
    const bool grassTransitions = transitionsAllowed && EnvironmentSet("TAVRO_SCREENSHOT_GRASS_TRANSITIONS");

    bool cameraCapture = false;
    if (transitionsAllowed && EnvironmentSet("TAVRO_SCREENSHOT_CAMERA_TRANSITIONS") && sample != nullptr &&
        sample->Available()) {
        // A new epoch refills the budget even in mid-countdown: changes at frames 50 and 51
        // capture 50, 51, 52 and 53.
        if (sample->historyEpoch != state.cameraEpoch) {
            state.cameraEpoch = sample->historyEpoch;
            state.cameraCapturesLeft = kCameraTransitionCaptures;
        }
        if (state.cameraCapturesLeft > 0) {
            // Spent here, whether or not the picture then gets written.
            --state.cameraCapturesLeft;
            cameraCapture = true;
        }
    }

    Fast::Tavro::GrassRenderTelemetrySnapshot grass;
    bool grassTransition = false;
    if (grassTransitions) {
        grass = Fast::Tavro::GrassRenderTelemetry::Instance().Snapshot();
        const auto status = static_cast<std::int32_t>(grass.status);
        grassTransition = grass.frame != 0 && status != state.lastGrassStatus;
        // Stored on frames without a capture too, so that one change of status counts as one
        // transition.
        state.lastGrassStatus = status;
    }

    const bool requested = !state.requestedPath.empty();
    // The camera and grass triggers bypass the start frame and the interval. Their tracking above
    // has to run before this return, or changes on skipped frames would be missed.
    if (!requested && !cameraCapture && !grassTransition && !ShouldWriteFramebufferScreenshot(args, frame, state)) {
        return;
    }
    // Fetched this late so that frames without a capture skip the snapshot; with transitions on,
    // it was already taken above.
    if (!grassTransitions) grass = Fast::Tavro::GrassRenderTelemetry::Instance().Snapshot();

    fs::path path;
    bool wrote = false;
    if (requested) {
        // The request is emptied before the attempt, so a failed one is not repeated on the next
        // frame.
        path = std::exchange(state.requestedPath, fs::path());
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 0);
        // A requested picture is read with 8 bits per channel where the backend can deliver that,
        // and falls back to the 5-bit readback otherwise.
        wrote = api.ReadFramebufferRgb8ToCPU(width, height, rgb.data())
                    ? WriteBmpFromRgb8Framebuffer(path, width, height, rgb)
                    : WriteRgba5551Readback(api, path, width, height);
    } else {
        path = args.screenshotSequence ? ScreenshotSequenceFramePath(args.screenshot, frame) : args.screenshot;
        wrote = WriteRgba5551Readback(api, path, width, height);
    }
    // Nothing written (no size yet): no capture, so a single picture is still taken later.
    if (!wrote) return;

    fs::path documentPath = path;
    // Appended to the whole name, not swapped for the extension: "run_000042.bmp.json".
    documentPath += ".json";
    WriteJsonFile(documentPath, FramebufferSampleDocument(frame, width, height, sample, grass, grassTransition,
                                                            state.guestFrame));

    ++state.captureCount;
    // A requested picture counts as a capture but does not use up the scheduled single picture,
    // nor does it change the recorded picture size.
    if (!requested) {
        state.written = true;
        state.pictureWidth = width;
        state.pictureHeight = height;
    }
}
