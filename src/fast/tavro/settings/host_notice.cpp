#include "fast/tavro/settings/host_notice.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

namespace Fast::Tavro {

namespace {

struct HostNotice {
    std::string text;
    bool isError = false;
    HostNoticeClock::duration length{};
    // Set once the notice is shown; a notice waiting for room has none.
    std::optional<HostNoticeClock::time_point> shownAt;
};

struct NoticeSlot {
    std::mutex mutex;
    // In the order they were posted: the shown ones first, then the waiting ones.
    std::vector<HostNotice> notices;
    HostNoticeTimeSource now;
    float keepBelow = 0.0f;
};

NoticeSlot& Slot() {
    static NoticeSlot slot;
    return slot;
}

// More notices at once could push the window past a small screen's edge: the rest wait.
constexpr std::size_t kShownTogether = 4;

// Drops the shown notices whose time is up and shows waiting ones where that made room; the slot's
// mutex is held.
void Settle(std::vector<HostNotice>& notices, HostNoticeClock::time_point now) {
    std::erase_if(notices, [now](const HostNotice& notice) {
        return notice.shownAt && !(now < *notice.shownAt + notice.length);
    });
    std::size_t shown = 0;
    for (HostNotice& notice : notices) {
        if (shown == kShownTogether) break;
        if (!notice.shownAt) notice.shownAt = now;
        ++shown;
    }
}

constexpr ImGuiWindowFlags kNoticeFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavInputs |
    ImGuiWindowFlags_NoNavFocus;

// The notice stands this far from the work area's top-left corner and keeps as far from its right edge.
constexpr float kNoticeMargin = 16.0f;
// Its longest line in font sizes: a long message breaks into a few lines near the corner.
constexpr float kNoticeLineFontSizes = 36.0f;

HostNoticeClock::time_point NoticeNow() {
    HostNoticeTimeSource source;
    {
        NoticeSlot& slot = Slot();
        const std::lock_guard lock(slot.mutex);
        source = slot.now;
    }
    return source ? source() : HostNoticeClock::now();
}

HostNoticeTimeSource ExchangeNoticeTimeSource(HostNoticeTimeSource source) {
    NoticeSlot& slot = Slot();
    const std::lock_guard lock(slot.mutex);
    return std::exchange(slot.now, std::move(source));
}

}  // namespace

ScopedHostNoticeTimeSource::ScopedHostNoticeTimeSource(HostNoticeTimeSource source)
    : previous_(ExchangeNoticeTimeSource(std::move(source))) {}

ScopedHostNoticeTimeSource::~ScopedHostNoticeTimeSource() { ExchangeNoticeTimeSource(std::move(previous_)); }

void PostHostNotice(std::string text, bool isError) { PostHostNotice(std::move(text), isError, NoticeNow()); }

void PostHostNotice(std::string text, bool isError, HostNoticeClock::time_point now) {
    if (isError) {
        SPDLOG_WARN("host notice: {}", text);
    } else {
        SPDLOG_INFO("host notice: {}", text);
    }
    NoticeSlot& slot = Slot();
    const std::lock_guard lock(slot.mutex);
    Settle(slot.notices, now);
    std::erase_if(slot.notices, [&](const HostNotice& notice) {
        return notice.isError == isError && notice.text == text;
    });
    const HostNoticeClock::duration length = isError ? std::chrono::seconds(8) : std::chrono::seconds(3);
    slot.notices.push_back({std::move(text), isError, length, std::nullopt});
    Settle(slot.notices, now);
}

bool HostNoticeActive() { return HostNoticeActive(NoticeNow()); }

bool HostNoticeActive(HostNoticeClock::time_point now) {
    NoticeSlot& slot = Slot();
    const std::lock_guard lock(slot.mutex);
    Settle(slot.notices, now);
    return !slot.notices.empty();
}

void ClearHostNotices() {
    NoticeSlot& slot = Slot();
    const std::lock_guard lock(slot.mutex);
    slot.notices.clear();
}

void KeepHostNoticeBelow(float top) {
    NoticeSlot& slot = Slot();
    const std::lock_guard lock(slot.mutex);
    slot.keepBelow = top;
}

void DrawHostNotice() { DrawHostNotice(NoticeNow()); }

void DrawHostNotice(HostNoticeClock::time_point now) {
    std::vector<HostNotice> shown;
    float keepBelow = 0.0f;
    {
        NoticeSlot& slot = Slot();
        const std::lock_guard lock(slot.mutex);
        Settle(slot.notices, now);
        for (const HostNotice& notice : slot.notices) {
            if (notice.shownAt) shown.push_back(notice);
        }
        keepBelow = slot.keepBelow;
    }
    if (shown.empty()) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float top = std::max(viewport->WorkPos.y + kNoticeMargin, keepBelow);
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + kNoticeMargin, top), ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowBgAlpha(0.75f);
    if (ImGui::Begin("##CorvaneHostNotice", nullptr, kNoticeFlags)) {
        // A window opened after the notice, or clicked, would otherwise stand over it.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        // The wrap position is local to the window, whose text starts one padding in; the window sizes
        // itself to end one padding and its border after the text.
        const ImGuiStyle& style = ImGui::GetStyle();
        const float fitting =
            viewport->WorkSize.x - 2.0f * kNoticeMargin - style.WindowPadding.x - 2.0f * style.WindowBorderSize;
        ImGui::PushTextWrapPos(std::max(style.WindowPadding.x + ImGui::GetFontSize(),
                                        std::min(ImGui::GetFontSize() * kNoticeLineFontSizes, fitting)));
        for (const HostNotice& notice : shown) {
            if (notice.isError) {
                ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.4f, 1.0f), "%s", notice.text.c_str());
            } else {
                ImGui::TextUnformatted(notice.text.c_str());
            }
        }
        ImGui::PopTextWrapPos();
    }
    ImGui::End();
}

}  // namespace Fast::Tavro
