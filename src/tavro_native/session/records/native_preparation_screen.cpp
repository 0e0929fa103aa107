/*
 * Runs a one-way sequence of three phases. HoldsGuest ends the first once programs and upscaler
 * are both ready, and ObserveFrame ends the second by frame count, smoothness or elapsed time.
 * Each ignores calls outside its own phase, so both can be called on every host frame. Draw and
 * ReportLine only read the phase, counters and times these two leave behind.
 */
#include "tavro_native/session/records/native_preparation_screen.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>

namespace TavroNativeGame {

namespace {

double SecondsBetween(NativePreparationScreen::Clock::time_point from, NativePreparationScreen::Clock::time_point to) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count()) / 1e9;
}

ImU32 Grey(int level) { return IM_COL32(level, level, level, 255); }

}  // namespace

NativePreparationScreen::NativePreparationScreen(Clock::time_point now, std::uint32_t fixedFirstFrames)
    : startedAt(now), fixedFirstFrames(fixedFirstFrames) {}

bool NativePreparationScreen::HoldsGuest(const Fast::Renderer3ds::PicaPreparationStatus& status, Clock::time_point now) {
    if (CurrentPhase() != Phase::Preparing) return false;
    // The wait is timed from the first call, not from construction, so startupSeconds also
    // includes the time before it. If everything is ready on that first call, waitSeconds is 0.
    if (!holdObserved) {
        firstHoldAt = now;
        holdObserved = true;
    }
    // Stored before the readiness test so that the last total seen is kept for the report.
    parts = status.total_programs;
    if (!status.programs_ready || !status.upscaler_ready) return true;
    phase = static_cast<std::uint8_t>(Phase::FirstFrames);
    startupSeconds = SecondsBetween(startedAt, now);
    waitSeconds = SecondsBetween(firstHoldAt, now);
    // Starts the timer that ObserveFrame measures the first-frames limit from.
    readyAt = now;
    return false;
}

void NativePreparationScreen::ObserveFrame(double frameMilliseconds, Clock::time_point now) {
    if (CurrentPhase() != Phase::FirstFrames) return;
    ++firstFrames;
    // One slow frame restarts the run: after nine frames of 16 ms, one of 120 ms sets the count to
    // 0 and ten more are needed. Exactly 100 ms counts as slow.
    smoothFrames = frameMilliseconds < kSmoothFrameMilliseconds ? smoothFrames + 1 : 0;
    firstFramesSeconds = SecondsBetween(readyAt, now);
    // The time limit keeps a host that never runs smoothly from staying covered. It is tested only
    // when a frame is observed, and a fixed count bypasses both it and the smoothness test.
    const bool finished = fixedFirstFrames != 0 ? firstFrames >= fixedFirstFrames
                                                : smoothFrames >= kSmoothFramesToFinish ||
                                                      firstFramesSeconds >= kFirstFramesLimitSeconds;
    if (finished) phase = static_cast<std::uint8_t>(Phase::Finished);
}

void NativePreparationScreen::Draw(const Fast::Renderer3ds::PicaPreparationStatus& status) const {
    if (Done()) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // In 1.86 the foreground draw list is the main viewport's.
    ImDrawList* drawList = ImGui::GetForegroundDrawList();
    const ImVec2 origin = viewport->Pos;
    const ImVec2 size = viewport->Size;
    // The opaque black goes in first because a draw list paints in order; the text and bar added
    // later land on top.
    drawList->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y), Grey(0));

    char label[96];
    // The bar stays full unless a branch below measures progress, so it is full while only the
    // upscaler is pending or when the program total is 0.
    float fraction = 1.0f;
    if (CurrentPhase() == Phase::FirstFrames) {
        std::snprintf(label, sizeof(label), "First frames");
        // Four smooth frames give 0.4, and a slow frame drops the bar back to empty. With a fixed
        // frame count the run can pass ten, hence the cap.
        fraction = static_cast<float>(std::min(smoothFrames, kSmoothFramesToFinish)) / kSmoothFramesToFinish;
    } else if (status.programs_ready) {
        std::snprintf(label, sizeof(label), "Upscaler");
    } else {
        std::snprintf(label, sizeof(label), "Programs %zu / %zu", static_cast<std::size_t>(status.prepared_programs),
                      static_cast<std::size_t>(status.total_programs));
        if (status.total_programs != 0) {
            fraction = static_cast<float>(static_cast<double>(status.prepared_programs) /
                                          static_cast<double>(status.total_programs));
        }
    }

    static constexpr const char* kTitle = "Preparing the renderer";
    // Sizes grow with window height above 720 and never shrink below it: 1080 gives 1.5, 600 gives
    // 1.
    const float scale = std::max(1.0f, size.y / 720.0f);
    ImFont* font = ImGui::GetFont();
    const float titleFontSize = ImGui::GetFontSize() * 1.6f * scale;
    const float labelFontSize = ImGui::GetFontSize() * 1.1f * scale;
    // Measured at the size it is drawn at, so that halving the width centres it; FLT_MAX and 0
    // turn off clipping and wrapping.
    const ImVec2 titleSize = font->CalcTextSizeA(titleFontSize, FLT_MAX, 0.0f, kTitle);
    const ImVec2 labelSize = font->CalcTextSizeA(labelFontSize, FLT_MAX, 0.0f, label);

    const ImVec2 centre(origin.x + size.x * 0.5f, origin.y + size.y * 0.5f);
    drawList->AddText(font, titleFontSize, ImVec2(centre.x - 0.5f * titleSize.x, centre.y - 2.0f * titleSize.y),
                      Grey(235), kTitle);
    drawList->AddText(font, labelFontSize, ImVec2(centre.x - 0.5f * labelSize.x, centre.y - 0.5f * labelSize.y),
                      Grey(170), label);

    // At 1920x1080 the limits are 960 and 768, so the bar is 768 wide; at 3440x1440 they are 1280
    // and 1376, so it is 1280.
    const float barWidth = std::min(640.0f * scale, 0.4f * size.x);
    const float barHeight = 6.0f * scale;
    const ImVec2 barMin(centre.x - 0.5f * barWidth, centre.y + 1.5f * labelSize.y);
    drawList->AddRectFilled(barMin, ImVec2(barMin.x + barWidth, barMin.y + barHeight), Grey(50));
    // The clamp keeps the fill inside its track if the prepared count exceeds the total.
    const float filled = std::min(1.0f, fraction) * barWidth;
    drawList->AddRectFilled(barMin, ImVec2(barMin.x + filled, barMin.y + barHeight), Grey(200));
}

std::string NativePreparationScreen::ReportLine() const {
    char line[256];
    std::snprintf(line, sizeof(line),
                  "CORVANE_INITIAL_PREPARATION parts=%zu startup_seconds=%.3f wait_seconds=%.3f first_frames=%u "
                  "first_frames_seconds=%.3f\n",
                  static_cast<std::size_t>(parts), startupSeconds, waitSeconds, firstFrames, firstFramesSeconds);
    return line;
}

std::uint32_t ParsePreparationFirstFrames(const char* value) {
    if (value == nullptr || *value == '\0') return 0;
    std::uint64_t count = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return 0;
        count = count * 10 + static_cast<std::uint64_t>(*c - '0');
        // Checking after every digit bounds the count before the next multiplication, so a long
        // string of digits cannot overflow it. "0012" gives 12, while "+5" and "5x" give 0.
        if (count > kMaxFixedFirstFrames) return 0;
    }
    return static_cast<std::uint32_t>(count);
}

}  // namespace TavroNativeGame
