#include "fast/tavro/settings/host_notice.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include <imgui.h>
#include <spdlog/spdlog.h>

namespace Fast::Tavro {

namespace {

struct HostNotice {
    std::string text;
    bool isError = false;
    HostNoticeClock::time_point expiry{};
};

struct NoticeSlot {
    std::mutex mutex;
    HostNotice notice;
    HostNoticeTimeSource now;
};

NoticeSlot& Slot() {
    static NoticeSlot slot;
    return slot;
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
    slot.notice.text = std::move(text);
    slot.notice.isError = isError;
    slot.notice.expiry = now + (isError ? std::chrono::seconds(8) : std::chrono::seconds(3));
}

bool HostNoticeActive() { return HostNoticeActive(NoticeNow()); }

bool HostNoticeActive(HostNoticeClock::time_point now) {
    NoticeSlot& slot = Slot();
    const std::lock_guard lock(slot.mutex);
    return now < slot.notice.expiry;
}

void DrawHostNotice() { DrawHostNotice(NoticeNow()); }

void DrawHostNotice(HostNoticeClock::time_point now) {
    HostNotice notice;
    {
        NoticeSlot& slot = Slot();
        const std::lock_guard lock(slot.mutex);
        notice = slot.notice;
    }
    if (!(now < notice.expiry)) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + kNoticeMargin, viewport->WorkPos.y + kNoticeMargin),
                            ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowBgAlpha(0.75f);
    if (ImGui::Begin("##CorvaneHostNotice", nullptr, kNoticeFlags)) {
        // The wrap position is local to the window, whose text starts one padding in; the window sizes
        // itself to end one padding and its border after the text.
        const ImGuiStyle& style = ImGui::GetStyle();
        const float fitting =
            viewport->WorkSize.x - 2.0f * kNoticeMargin - style.WindowPadding.x - 2.0f * style.WindowBorderSize;
        ImGui::PushTextWrapPos(std::max(style.WindowPadding.x + ImGui::GetFontSize(),
                                        std::min(ImGui::GetFontSize() * kNoticeLineFontSizes, fitting)));
        if (notice.isError) {
            ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.4f, 1.0f), "%s", notice.text.c_str());
        } else {
            ImGui::TextUnformatted(notice.text.c_str());
        }
        ImGui::PopTextWrapPos();
    }
    ImGui::End();
}

}  // namespace Fast::Tavro
