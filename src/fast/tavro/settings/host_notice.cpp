#include "fast/tavro/settings/host_notice.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>

#include <imgui.h>
#include <spdlog/spdlog.h>

namespace Fast::Tavro {

namespace {

struct HostNotice {
    std::string kind;
    std::string text;  // the latest of its kind
    bool isError = false;
    HostNoticeClock::time_point expiry{};
    std::size_t count = 1;
};

struct NoticeSlot {
    std::mutex mutex;
    // Oldest first; never more than kHostNoticesKept.
    std::vector<HostNotice> notices;
    HostNoticeTimeSource now;
};

NoticeSlot& Slot() {
    static NoticeSlot slot;
    return slot;
}

// Main thread only, as drawing is.
DrawnHostNotices gDrawn;

// "State saved: a.tavrosav" and "State saved: b.tavrosav" are one kind; a text without ": " on its
// first line is a kind of its own. An error and a plain notice are never one kind.
std::string KindOf(const std::string& text, bool isError) {
    const std::string firstLine = text.substr(0, text.find('\n'));
    return (isError ? "!" : "-") + firstLine.substr(0, firstLine.find(": "));
}

// The slot's mutex is held.
void Expire(std::vector<HostNotice>& notices, HostNoticeClock::time_point now) {
    std::erase_if(notices, [now](const HostNotice& notice) { return !(now < notice.expiry); });
}

std::string Reads(const HostNotice& notice) {
    if (notice.count < 2) return notice.text;
    const std::size_t lineEnd = std::min(notice.text.find('\n'), notice.text.size());
    std::string text = notice.text;
    text.insert(lineEnd, " (" + std::to_string(notice.count) + " times)");
    return text;
}

constexpr ImGuiWindowFlags kNoticeFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs |
    ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus |
    // Drawn in the layer above every other window: a click that raises another window at the end of
    // the frame cannot hide it for that frame.
    ImGuiWindowFlags_Tooltip;

// The corner notice stands this far from the work area's top-left corner and keeps as far from its
// right edge.
constexpr float kNoticeMargin = 16.0f;
// Its longest line in font sizes: a long message breaks into a few lines near the corner.
constexpr float kNoticeLineFontSizes = 36.0f;

// How wide the text of a window at most `maxWidth` wide may run before it wraps.
float WrapWidth(float maxWidth) {
    const ImGuiStyle& style = ImGui::GetStyle();
    return std::max(ImGui::GetFontSize(), maxWidth - 2.0f * style.WindowPadding.x - 2.0f * style.WindowBorderSize);
}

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
    std::vector<HostNotice>& notices = slot.notices;
    Expire(notices, now);
    HostNotice posted{KindOf(text, isError), std::move(text), isError,
                      now + (isError ? std::chrono::seconds(8) : std::chrono::seconds(3)), 1};
    const auto same = std::find_if(notices.begin(), notices.end(),
                                   [&](const HostNotice& notice) { return notice.kind == posted.kind; });
    if (same != notices.end()) {
        posted.count = same->count + 1;
        notices.erase(same);
    } else if (notices.size() >= kHostNoticesKept) {
        const auto plain =
            std::find_if(notices.begin(), notices.end(), [](const HostNotice& notice) { return !notice.isError; });
        notices.erase(plain != notices.end() ? plain : notices.begin());
    }
    notices.push_back(std::move(posted));
}

bool HostNoticeActive() { return HostNoticeActive(NoticeNow()); }

bool HostNoticeActive(HostNoticeClock::time_point now) {
    NoticeSlot& slot = Slot();
    const std::lock_guard lock(slot.mutex);
    Expire(slot.notices, now);
    return !slot.notices.empty();
}

void ClearHostNotices() {
    {
        NoticeSlot& slot = Slot();
        const std::lock_guard lock(slot.mutex);
        slot.notices.clear();
    }
    gDrawn = {};
}

const DrawnHostNotices& LastDrawnHostNotices() { return gDrawn; }

std::vector<HostNoticeLine> ShownHostNotices() { return ShownHostNotices(NoticeNow()); }

std::vector<HostNoticeLine> ShownHostNotices(HostNoticeClock::time_point now) {
    NoticeSlot& slot = Slot();
    const std::lock_guard lock(slot.mutex);
    Expire(slot.notices, now);
    std::vector<HostNoticeLine> lines;
    lines.reserve(slot.notices.size());
    for (const HostNotice& notice : slot.notices) lines.push_back({Reads(notice), notice.isError});
    return lines;
}

HostNoticeSize MeasureHostNotices(const std::vector<HostNoticeLine>& notices, float maxWidth, float maxHeight) {
    if (notices.empty()) return {};
    const ImGuiStyle& style = ImGui::GetStyle();
    const float wrap = WrapWidth(maxWidth);
    float width = 0.0f;
    float height = 0.0f;
    for (const HostNoticeLine& notice : notices) {
        const ImVec2 text = ImGui::CalcTextSize(notice.text.c_str(), nullptr, false, wrap);
        width = std::max(width, text.x);
        height += text.y;
    }
    height += style.ItemSpacing.y * static_cast<float>(notices.size() - 1);
    // Whole pixels: a window's size is, and the room kept for it must be the same.
    return {std::ceil(width + 2.0f * style.WindowPadding.x + 2.0f * style.WindowBorderSize),
            std::min(std::floor(maxHeight),
                     std::ceil(height + 2.0f * style.WindowPadding.y + 2.0f * style.WindowBorderSize))};
}

std::vector<HostNoticeLine> FoldHostNotices(const std::vector<HostNoticeLine>& notices, float maxWidth,
                                            float maxHeight) {
    if (MeasureHostNotices(notices, maxWidth).height <= maxHeight) return notices;
    for (std::size_t folded = 1; folded < notices.size(); ++folded) {
        std::vector<HostNoticeLine> shown;
        shown.push_back({"+" + std::to_string(folded) + (folded == 1 ? " earlier notice" : " earlier notices"), false});
        shown.insert(shown.end(), notices.begin() + static_cast<std::ptrdiff_t>(folded), notices.end());
        if (folded + 1 == notices.size() || MeasureHostNotices(shown, maxWidth).height <= maxHeight) return shown;
    }
    return notices;
}

void DrawHostNotices(const std::vector<HostNoticeLine>& notices, float x, float y, float maxWidth, float maxHeight) {
    if (notices.empty()) {
        gDrawn = {};
        return;
    }
    const HostNoticeSize size = MeasureHostNotices(notices, maxWidth, maxHeight);
    // A window stands on whole pixels.
    x = std::floor(x);
    y = std::floor(y);
    gDrawn = {ImGui::GetFrameCount(), x, y, size, notices};
    ImGui::SetNextWindowPos(ImVec2(x, y), ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(size.width, size.height), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.75f);
    if (ImGui::Begin("##CorvaneHostNotice", nullptr, kNoticeFlags)) {
        // Wrapped where they were measured: the window is no wider than its longest line.
        ImGui::PushTextWrapPos(ImGui::GetStyle().WindowPadding.x + WrapWidth(maxWidth));
        for (const HostNoticeLine& notice : notices) {
            if (notice.isError) {
                ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.45f, 0.4f, 1.0f));
                ImGui::TextUnformatted(notice.text.c_str());
                ImGui::PopStyleColor();
            } else {
                ImGui::TextUnformatted(notice.text.c_str());
            }
        }
        ImGui::PopTextWrapPos();
    }
    ImGui::End();
}

void DrawHostNotice() { DrawHostNotice(NoticeNow()); }

void DrawHostNotice(HostNoticeClock::time_point now) {
    const std::vector<HostNoticeLine> notices = ShownHostNotices(now);
    if (notices.empty()) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float maxWidth =
        std::min(ImGui::GetFontSize() * kNoticeLineFontSizes, viewport->WorkSize.x - 2.0f * kNoticeMargin);
    DrawHostNotices(notices, viewport->WorkPos.x + kNoticeMargin, viewport->WorkPos.y + kNoticeMargin, maxWidth);
}

}  // namespace Fast::Tavro
