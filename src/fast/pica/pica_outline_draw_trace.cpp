/*
 * Prints one line of a draw's render state to standard error when its frame lies in a range taken
 * from two environment variables. The range is read on the first call and kept, so later changes
 * to the environment have no effect.
 */
#include "fast/pica/pica_outline_draw_trace.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace Fast::Tavro {
namespace {

// Unset: the fallback; anything but a whole unsigned decimal number: 0.
std::uint64_t ReadBound(const char* name, std::uint64_t unset) {
    const char* text = std::getenv(name);
    if (!text) return unset;
    const std::string_view digits(text);
    std::uint64_t value = 0;
    // from_chars accepts neither a sign nor leading blanks and reports overflow, and the end test
    // rejects trailing text, so "-1", " 5" and "12x" all give 0.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc{} && end == digits.data() + digits.size() ? value : 0;
}

// With neither variable set, the range starts at the largest value and ends at 0, so no frame
// passes. Setting just the first leaves the end at 0, which shuts out every frame after frame 0.
struct TraceRange {
    std::uint64_t first = ReadBound("CORVANE_OUTLINE_TRACE_FIRST", std::numeric_limits<std::uint64_t>::max());
    std::uint64_t last = ReadBound("CORVANE_OUTLINE_TRACE_LAST", 0);
};

// Narrows to the type that %u and %x expect; higher bits are dropped.
unsigned U(std::uint64_t value) { return static_cast<unsigned>(value); }

}  // namespace

void TraceOutlineDraw(std::uint64_t frame, const Fast::Renderer3ds::PicaDrawView& view, bool perspective,
                      bool guide) {
    // A local static is initialised once, even when several threads make the first call together.
    static const TraceRange range;
    // Both ends belong to the range, so equal values trace a single frame.
    if (frame < range.first || frame > range.last) return;
    std::fprintf(stderr,
                 "OUTLINE_DRAW frame=%llu id=%llu target=%08x/%08x domain=%u layer=%u depth=%u/%u/%u "
                 "blend=%u/%u/%u alpha=%u/%u/%u rgb=%u perspective=%u guide=%u vertices=%u "
                 "viewport=%.1f,%.1f,%.1f,%.1f scissor=%u,%u,%u,%u shader=%llx\n",
                 static_cast<unsigned long long>(frame), static_cast<unsigned long long>(view.submission_id),
                 U(view.color_physical_address), U(view.depth_physical_address), U(view.composition_domain),
                 U(view.composition_layer), U(view.depth_test_enabled), U(view.depth_write_enabled),
                 U(view.depth_compare), U(view.blend_enabled), U(view.blend_color_equation),
                 U(view.blend_alpha_equation), U(view.alpha_test_enabled), U(view.alpha_test_function),
                 U(view.alpha_test_reference), U(view.color_write_mask), U(perspective), U(guide),
                 U(view.vertex_count), static_cast<double>(view.viewport_corner[0]),
                 static_cast<double>(view.viewport_corner[1]), static_cast<double>(view.viewport_extent[0]),
                 static_cast<double>(view.viewport_extent[1]), U(view.scissor_x1), U(view.scissor_y1),
                 U(view.scissor_x2), U(view.scissor_y2), static_cast<unsigned long long>(view.fragment_shader_key));
}

}  // namespace Fast::Tavro
