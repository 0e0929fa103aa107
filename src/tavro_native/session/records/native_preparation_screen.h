#pragma once

// Holds the guest while the renderer prepares its programs and upscaler, covers the window with a
// progress screen meanwhile, keeps covering the first frames until they run smoothly, and keeps the
// times all of this took.

#include <chrono>
#include <cstdint>
#include <string>

#include "fast/rendering/pica_program_preparation_backend.h"

namespace TavroNativeGame {

class NativePreparationScreen {
public:
    using Clock = std::chrono::steady_clock;

    enum class Phase : std::uint8_t {
        Preparing = 0,
        FirstFrames = 1,
        Finished = 2,
    };

    // Frames of the first-frames phase that must run under this many milliseconds in a row.
    static constexpr double kSmoothFrameMilliseconds = 100.0;
    static constexpr std::uint32_t kSmoothFramesToFinish = 10;
    static constexpr double kFirstFramesLimitSeconds = 30.0;

    // `fixedFirstFrames` other than 0 ends the first-frames phase after exactly that many frames,
    // however long they took: test runs that judge their pictures by frame number set it.
    explicit NativePreparationScreen(Clock::time_point now, std::uint32_t fixedFirstFrames = 0);

    // True while the guest must not advance; the first call that finds preparation complete ends
    // the preparing phase.
    bool HoldsGuest(const Fast::Renderer3ds::PicaPreparationStatus& status, Clock::time_point now);
    // Counts one host frame of the first-frames phase, `frameMilliseconds` long.
    void ObserveFrame(double frameMilliseconds, Clock::time_point now);
    // Draws on the foreground draw list of the GUI's main viewport; nothing once finished.
    void Draw(const Fast::Renderer3ds::PicaPreparationStatus& status) const;

    Phase CurrentPhase() const { return static_cast<Phase>(phase); }
    bool Done() const { return CurrentPhase() == Phase::Finished; }
    std::uint64_t Parts() const { return parts; }
    std::uint32_t FirstFrames() const { return firstFrames; }
    std::uint32_t SmoothFrames() const { return smoothFrames; }
    double StartupSeconds() const { return startupSeconds; }
    double WaitSeconds() const { return waitSeconds; }
    double FirstFramesSeconds() const { return firstFramesSeconds; }

    // The standard-error line written when the screen finishes.
    std::string ReportLine() const;

private:
    Clock::time_point startedAt;
    Clock::time_point firstHoldAt;
    Clock::time_point readyAt;
    bool holdObserved = false;
    std::uint8_t phase = 0;
    std::uint64_t parts = 0;
    std::uint32_t firstFrames = 0;
    std::uint32_t smoothFrames = 0;
    double startupSeconds = 0.0;
    double waitSeconds = 0.0;
    double firstFramesSeconds = 0.0;
    std::uint32_t fixedFirstFrames = 0;
};

// The environment variable that sets a screen's fixed first-frame count, and its reading: a decimal
// count from 1 to kMaxFixedFirstFrames; unset or anything else gives 0 (the ordinary rule).
inline constexpr const char* kPreparationFirstFramesVariable = "TAVRO_PREPARATION_FIRST_FRAMES";
inline constexpr std::uint32_t kMaxFixedFirstFrames = 1000000;
std::uint32_t ParsePreparationFirstFrames(const char* value);

}  // namespace TavroNativeGame
