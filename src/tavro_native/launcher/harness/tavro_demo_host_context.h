#pragma once

// The framework context around one run (start-up with its data folder lock and launch marker, the
// lookups the session makes right after, shutdown), the JSON writer of the run's reports, and the
// screenshots with their framebuffer sample documents.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct Args;

namespace Fast {
class Fast3dWindow;
class GfxRenderingAPI;
namespace Renderer3ds {
struct PicaFrameTemporalSample;
}
namespace Tavro {
struct GrassRenderTelemetrySnapshot;
}
}  // namespace Fast

// ---- Host context -------------------------------------------------------------------------------

// The value "CORVANE_SAFE_PRESENTATION" gets when a start finds the previous start's launch marker.
inline constexpr const char* kSafePresentationReason = "the previous launch ended within its first minute";

// Arms the launch marker, then builds and initialises the one framework context with the renderer the
// arguments name. Throws std::runtime_error naming the step that failed; a failure part-way leaves
// the partly initialised context for DestroyContextForDemo.
void InitContextForDemo(const Args& args);

// The archive path text handed to the resource manager: a drive-qualified or URL-like text (one with
// ":/" once backslashes are slashes) in its lexically normal form with forward slashes, anything else
// made absolute against the working directory.
std::string ResolveHostResourcePath(const std::filesystem::path& path);

// Shuts controller input down and destroys the context; nothing when there is none. Never throws.
void DestroyContextForDemo() noexcept;

// Logs the message (null: "unknown error") at critical level and flushes. Never throws.
void LogFatalErrorForDemo(const char* message) noexcept;

// The context's window; throws when it has none or it is not the title window class.
Fast::Fast3dWindow* GetActiveFast3dWindowForDemo();

// The window's rendering interface; throws when it has none.
Fast::GfxRenderingAPI* GetActiveRenderingApiForDemo(Fast::Fast3dWindow& window);

// The files the program keeps beside the configuration file (the data folder), each saved through
// "<name>.tmp.<n>" beside it.
inline constexpr char kSavestatePreferencesFileName[] = "savestates.json";
inline constexpr char kGameLanguageFileName[] = "game_language.json";
inline constexpr char kControlsFileName[] = "tavro_controls.json";

// Takes the lock "<configuration file>.lock" for the rest of the process, never waiting. When another
// running copy holds it, says so on standard error and returns that message; nullopt when this copy
// holds it or it could not be taken (said on standard error: the run goes on). Taking it removes the
// leftover "<name>.tmp.<n>" files of killed saves of the configuration and, unless another running
// copy holds the lock of another configuration in the folder, of the files above. What the look at the
// other locks fell back on, and a lock held without its record, go into `logLines` (may be null).
std::optional<std::string> LockDataFolderForDemo(const std::string& configurationFile,
                                                 std::vector<std::string>* logLines = nullptr);

// When this copy took that lock, if no running copy holds the lock of another configuration in the
// folder: what killed runs left in the files the configurations share is then its to clear. Nullopt
// otherwise.
std::optional<std::filesystem::file_time_type> DataFolderHeldAloneSinceForDemo();

// Writes the launch marker "<configuration file>.launching" and starts the detached thread that
// deletes it once the marker's lifetime (60 seconds) has passed. A marker already there sets
// "CORVANE_SAFE_PRESENTATION" and is removed first; when it cannot be, that is said on standard
// error and the message returned, else nullopt. Everything else but starting the thread ignores errors.
std::optional<std::string> ArmLaunchMarker(const std::string& configurationFile);

// The armed marker's path; empty until one was armed.
std::filesystem::path LaunchMarkerPathForDemo();

// Deletes the armed launch marker after a normal run; errors are ignored.
void ClearLaunchMarkerForDemo() noexcept;

// Writes the document with a two-space indent and one line end through a durable replacement, so a
// failure leaves an earlier file whole. Bytes that are not UTF-8 become U+FFFD. An empty path writes
// nothing. Throws the filesystem error when the folder cannot be made, and "could not write JSON
// file <path>: <reason>" (or "could not atomically replace ...") when it cannot be written or put in place.
void WriteJsonFile(const std::filesystem::path& path, const nlohmann::json& document);

// ---- Screenshots --------------------------------------------------------------------------------

// What one run has captured. Owned by the session, zero-initialised.
struct FramebufferScreenshotState {
    bool written = false;             // an option-driven or transition picture was written
    std::uint32_t captureCount = 0;   // pictures written, requested ones included
    std::uint32_t pictureWidth = 0;   // of the latest picture that was not a requested one
    std::uint32_t pictureHeight = 0;
    std::int32_t lastGrassStatus = 0;  // grass-transition mode only
    std::uint64_t cameraEpoch = 0;
    std::uint32_t cameraCapturesLeft = 0;
    std::filesystem::path requestedPath;  // a picture of the next presented frame; empty: none pending
    // The guest refresh count the next picture shows, when the caller knows it ("guest_frame").
    std::optional<std::uint64_t> guestFrame;
};

// 24-bit BMP from rows top-down of red, green, blue bytes. False, writing nothing, for a zero size,
// an empty path or fewer than width x height x 3 bytes, and when the written bytes did not reach the
// file. Throws the filesystem error when the folder cannot be made and "could not write BMP
// screenshot <path>: <reason>" when the file cannot be opened.
bool WriteBmpFromRgb8Framebuffer(const std::filesystem::path& path, unsigned width, unsigned height,
                                 const std::vector<std::uint8_t>& rgb);

// As above from rows top-down of RGBA5551 values (red in bits 15-11, alpha in bit 0, dropped).
bool WriteBmpFromRgba5551Framebuffer(const std::filesystem::path& path, unsigned width, unsigned height,
                                     const std::vector<std::uint16_t>& pixels);

// "<folder>/<stem>_<frame, at least 6 digits><extension, or .bmp>".
std::filesystem::path ScreenshotSequenceFramePath(const std::filesystem::path& pattern, unsigned frame);

// Whether the screenshot options ask for a picture at this frame.
bool ShouldWriteFramebufferScreenshot(const Args& args, unsigned frame, const FramebufferScreenshotState& state);

// The framebuffer sample document of one picture. `sample` is used only when it is available; the
// "grass" object appears only for a snapshot with a frame number, "guest_frame" only when given.
nlohmann::json FramebufferSampleDocument(unsigned frame, unsigned width, unsigned height,
                                         const Fast::Renderer3ds::PicaFrameTemporalSample* sample,
                                         const Fast::Tavro::GrassRenderTelemetrySnapshot& grass,
                                         bool grassTransition, std::optional<std::uint64_t> guestFrame = std::nullopt);

// Decides whether this presented frame is captured, reads it back, writes the picture and its
// sample document "<picture>.json" and updates the state. Pass the sample only when the frame has one.
void MaybeWriteFramebufferScreenshot(const Args& args, Fast::GfxRenderingAPI& api, unsigned width, unsigned height,
                                     unsigned frame, FramebufferScreenshotState& state,
                                     const Fast::Renderer3ds::PicaFrameTemporalSample* sample);
