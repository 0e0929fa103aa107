// The wide Items page's draw sequence: the page's models drawn in ranges shifted for the wide
// layout, the assignment groups and cursors, each group under the projection of its column.

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/topscreen_item_description_runtime.h"
#include "tavro_native/hooks/topscreen_wide_items_internal.h"
#include "tavro_native/hooks/topscreen_wide_items_runtime.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kMatrixContext = 0x5C58D8;
using wide_items::kFirstTabPage;
// A quad or cursor whose x lies below this belongs to the left column and is shifted; at 256 or
// above it stays where it is.
constexpr float kLeftColumnEdge = 256.0f;
constexpr float kScreenEdge = 390.0f;

using Call = TopScreenWideItemsRuntime::Call;

using wide_items::Throw;

Call Routine(std::uint32_t target, std::uint32_t r0 = 0, std::uint32_t r1 = 0, std::uint32_t r2 = 0) {
    Call call;
    call.target = target;
    call.r0 = r0;
    call.r1 = r1;
    call.r2 = r2;
    return call;
}

// first and count are in quads, not indices or vertices: AppendAssignments derives them from the
// index count divided by six.
Call Range(std::uint32_t model, std::uint32_t first, std::uint32_t count, float dx = 0.0f, float dy = 0.0f) {
    Call call;
    call.model = model;
    call.first = first;
    call.count = count;
    call.dx = dx;
    call.dy = dy;
    call.drawRange = true;
    return call;
}

}  // namespace

// An offset of zero selects the identity matrix; any other value goes into word 7, the last term
// of row one when the sixteen words are read row by row.
void TopScreenWideItemsRuntime::WriteProjection(std::uint32_t address, float rowOneOffset) {
    std::array<std::uint32_t, 16> matrix = TopScreenItemDescriptionRuntime::kIdentity;
    if (rowOneOffset != 0.0f) {
        matrix = TopScreenItemDescriptionRuntime::kProjection;
        matrix[7] = std::bit_cast<std::uint32_t>(rowOneOffset);
    }
    for (std::uint32_t i = 0; i < 16; ++i) {
        if (!memory_->Write32(address + 4 * i, matrix[i])) Throw("Unicadre Items matrices cannot be written");
    }
}

// The queued calls carry the two addresses, not the matrices, so the guest words at both must stay
// intact until the sequence has run.
void TopScreenWideItemsRuntime::AppendProjection(Sequence& sequence, std::uint32_t projection,
                                                 std::uint32_t identity) {
    sequence.calls.push_back(Routine(0x32471C, kMatrixContext));
    sequence.calls.push_back(Routine(0x3246EC, kMatrixContext, projection, identity));
    sequence.calls.push_back(Routine(0x3246BC, kMatrixContext, identity));
    sequence.calls.push_back(Routine(0x2F9C74, kMatrixContext));
}

// Returns false for unreadable memory alone. A null or misaligned pointer, or a stream index above
// 3, gives true with a zero address, which callers treat as no positions. A stream index of 2, for
// example, takes the pointer at shape + 0x1A8.
bool TopScreenWideItemsRuntime::ResolveStream(std::uint32_t base, std::uint32_t offset,
                                              std::uint32_t* address) const {
    *address = 0;
    std::uint32_t model = 0, shape = 0, stream = 0, positions = 0;
    if (!memory_->Read32(base + offset, &model)) return false;
    if (model == 0 || model % 4 != 0) return true;
    if (!memory_->Read32(model + 4, &shape)) return false;
    if (shape == 0 || shape % 4 != 0) return true;
    if (!memory_->Read32(shape + 0x124, &stream)) return false;
    if (stream > 3) return true;
    if (!memory_->Read32(shape + 0x1A0 + 4 * stream, &positions)) return false;
    *address = positions % 4 == 0 ? positions : 0;
    return true;
}

// Lowers the guest countdown once per change of the key at play + 248 and repeats the stored
// answer while the key is unchanged. With the word at 2 and a new key on each call, the first two
// calls write 1 and 0 and return false, and the third returns true. Without a play pointer the
// comparison is skipped, so each call counts down.
bool TopScreenWideItemsRuntime::AssignmentGroupVisible() {
    const std::uint32_t play = ReadWord(0x5043E0);
    std::int32_t key = -1;
    if (play != 0) {
        key = static_cast<std::int32_t>(ReadWord(play + 248));
        if (key == assignmentKey_) return assignmentCountdown_ == 0;
    }
    // A new play state (or none) restarts the countdown from the title's word.
    assignmentKey_ = key;
    const auto countdown = static_cast<std::int32_t>(ReadWord(0x50677C));
    assignmentCountdown_ = countdown;
    if (countdown >= 1 && !memory_->Write32(0x50677C, static_cast<std::uint32_t>(countdown - 1))) {
        Throw("Unicadre Items cannot update assignment countdown");
    }
    return countdown == 0;
}

void TopScreenWideItemsRuntime::AppendAssignments(Sequence& sequence, std::uint32_t group) {
    if (group == 0) return;
    const std::uint32_t model = ReadWord(group + 8);
    const std::uint32_t kind = ReadWord(group + 1064);
    std::uint32_t positions = 0;
    if (!ResolveStream(group, 8, &positions)) Throw("Unicadre Items cannot read assignment positions");
    // Without usable positions the group can't be split by column, so the guest routine draws it
    // whole and unshifted.
    if (kind == 7 || model == 0 || positions == 0) {
        sequence.calls.push_back(Routine(0x2F780C, group));
        return;
    }
    // Six indices make a quad, so the limit of 0x60005 allows at most 65536 quads.
    const std::uint32_t indices = ReadWord(model + 0x174);
    if (indices > 0x60005) Throw("Unicadre Items assignment index count is invalid");
    const std::uint32_t quads = indices / 6;
    if (indices > 5) {
        // Runs of quads on one side of the column edge, the left ones shifted into the wide column.
        std::uint32_t start = 0;
        bool left = ReadFloat(positions) < kLeftColumnEdge;
        // Position data advances 48 bytes per quad: four vertices of three floats. Quads starting
        // at x 10, 60 and 300 give one range of two shifted by 4 and one range of one unshifted.
        // The extra pass with quad equal to quads flushes the last run without reading past the
        // data.
        for (std::uint32_t quad = 1; quad <= quads; ++quad) {
            const bool next = quad < quads && ReadFloat(positions + 48 * quad) < kLeftColumnEdge;
            if (quad < quads && next == left) continue;
            sequence.calls.push_back(Range(model, start, quad - start, left ? 4.0f : 0.0f));
            start = quad;
            left = next;
        }
    }
    if (kind > 1) return;
    // The slot pointers start at group + 12, so 134 of them end exactly at group + 548, where this
    // count is stored. A larger count would read the count itself as a pointer.
    const std::uint32_t slots = ReadWord(group + 548);
    if (slots > 134) Throw("Unicadre Items assignment slot count is invalid");
    for (std::uint32_t i = 0; i < slots; ++i) {
        const std::uint32_t item = ReadWord(group + 12 + 4 * i);
        std::uint8_t visible = 0;
        if (!memory_->Read8(group + 1076 + i, &visible)) Throw("Unicadre Items cannot read assignment visibility");
        if (item == 0 || visible == 0) continue;
        Call call = Routine(0x2F78A0, item);
        if (item % 4 == 0) {
            const std::uint32_t sub = ReadWord(item + 16);
            const std::uint32_t record = ReadWord(item + 8);
            const std::uint32_t stream = record != 0 ? ReadWord(record + 12) : 0;
            if (sub != 0 && record != 0 && stream != 0) {
                // For the first slots, up to 32, the group's own quad decides the column, so an
                // item moves together with the quad of the same index. Later slots fall back on
                // the first x of the item's own stream.
                const float x = i < std::min<std::uint32_t>(quads, 32) ? ReadFloat(positions + 48 * i)
                                                                        : ReadFloat(stream);
                if (x < kLeftColumnEdge) {
                    call.model = sub;
                    call.dx = 4.0f;
                }
            }
        }
        sequence.calls.push_back(call);
    }
}

// Returns true for the left column. With selectionStream, the float at cursor + 24 decides if it
// lies in 0 to 390; otherwise the first of four quads starting below 390 does. If cursor + 24
// holds 400 and the quads start at 500 and 120, then 120 is taken and the answer is true.
bool TopScreenWideItemsRuntime::ResolveCursorProjection(std::uint32_t cursor, bool selectionStream) {
    std::uint32_t stream = 0;
    if (!selectionStream) {
        if (!ResolveStream(cursor, 4, &stream)) Throw("Unicadre Items cannot read icon positions");
        return stream != 0 && ReadFloat(stream) < kLeftColumnEdge;
    }
    const float x = ReadFloat(cursor + 24);
    if (x >= 0.0f && x < kScreenEdge) return x < kLeftColumnEdge;
    if (!ResolveStream(cursor, 4, &stream)) Throw("Unicadre Items cannot read selection positions");
    if (stream == 0) return false;
    float candidate = 0.0f;
    for (std::uint32_t i = 0; i < 4; ++i) {
        candidate = ReadFloat(stream + 48 * i);
        if (candidate < kScreenEdge) break;
    }
    return candidate >= 0.0f && candidate < kLeftColumnEdge;
}

// A left-column cursor is drawn under its own projection, and the normal one is queued again right
// after it, or the calls that follow would be shifted too. cursorDraws counts these shifted
// cursors alone.
void TopScreenWideItemsRuntime::AppendCursor(Sequence& sequence, std::uint32_t cursor, bool selectionStream,
                                             std::uint32_t left, std::uint32_t normal, std::uint32_t identity) {
    if (cursor == 0) return;
    const bool leftColumn = ResolveCursorProjection(cursor, selectionStream);
    if (leftColumn) AppendProjection(sequence, left, identity);
    sequence.calls.push_back(Routine(0x2FB934, cursor));
    if (leftColumn) {
        AppendProjection(sequence, normal, identity);
        ++cursorDraws;
    }
}

void TopScreenWideItemsRuntime::BuildItemsSequence(Sequence& sequence, std::uint32_t reserve) {
    // Four matrices of 64 bytes lie back to back from reserve + 32 to reserve + 288, inside the
    // stack area set aside by kDrawReserve.
    const std::uint32_t p1 = reserve + 32, p2 = reserve + 96, p3 = reserve + 160, identity = reserve + 224;
    WriteProjection(p1, 0.6f);
    WriteProjection(p2, 0.8f);
    WriteProjection(p3, 0.58f);
    WriteProjection(identity, 0.0f);
    AppendProjection(sequence, p1, identity);

    const std::uint32_t grid = ReadWord(0x506718);
    if (grid != 0) sequence.calls.push_back(Range(grid, 0, 2, 4.0f));
    const std::uint32_t frame = ReadWord(0x506714);
    if (frame != 0) {
        const std::uint32_t stream = ReadWord(frame + 0x124);
        const std::uint32_t positions = stream <= 3 ? ReadWord(frame + 0x1A0 + 4 * stream) : 0;
        if (positions != 0 && ReadFloat(positions + 108) - ReadFloat(positions + 96) > 1.0f && grid != 0) {
            // Moves the grid's quad 2 so that it starts 44 left of the frame's first quad and
            // level with it. With the first quad at x 20 and the third at 100, dx is -124.
            const float dx = ReadFloat(positions) + 4.0f - 48.0f - ReadFloat(positions + 96);
            const float dy = ReadFloat(positions + 4) - ReadFloat(positions + 100);
            sequence.calls.push_back(Range(grid, 2, 1, dx, dy));
        }
    }
    if (grid != 0) {
        // The ranges leave out quads 3 to 5 and 25 to 27; quad 2 is drawn above when the frame's
        // third quad is wider than 1.
        sequence.calls.push_back(Range(grid, 6, 6, -40.0f));
        sequence.calls.push_back(Range(grid, 12, 13));
        sequence.calls.push_back(Range(grid, 28, 9, -40.0f));
    }
    if (ReadWord(0x506758) != 0) {  // an overlay covers the page
        AppendProjection(sequence, p2, identity);
        return;
    }
    // The visibility test comes first so that the countdown advances even when the group pointer
    // is zero.
    if (AssignmentGroupVisible()) AppendAssignments(sequence, ReadWord(0x506734));
    AppendCursor(sequence, ReadWord(0x5067A8), false, p3, p1, identity);
    AppendCursor(sequence, ReadWord(0x5067AC), false, p3, p1, identity);
    sequence.calls.push_back(Routine(0x2FB934, ReadWord(0x506728)));
    sequence.calls.push_back(Routine(0x441FEC, ReadWord(0x506744)));
    sequence.calls.push_back(Routine(0x2F780C, ReadWord(0x506738)));
    AppendAssignments(sequence, ReadWord(0x50673C));
    AppendAssignments(sequence, ReadWord(0x506740));
    // The first flag equal to 1 draws the cursor and ends the loop, so several set flags still
    // give one draw.
    for (std::uint32_t flag : {0x55B62Cu, 0x55B630u, 0x55B634u}) {
        if (ReadWord(flag) == 1) {
            AppendCursor(sequence, ReadWord(0x506724), true, p3, p1, identity);
            break;
        }
    }
    if (static_cast<std::int32_t>(ReadWord(0x506730)) >= 2) {
        sequence.calls.push_back(Routine(0x2FB934, ReadWord(0x506720)));
    }
    // Leaves the 0.8 offset in force, the same value ExecutePageProjection writes, for whatever is
    // drawn after the sequence.
    AppendProjection(sequence, p2, identity);
}

bool TopScreenWideItemsRuntime::ExecuteItemsDraw(HookGuestState& state, HookExecutionResult* result,
                                                 std::uint32_t* blocks) {
    if (!itemsDraw_.InFlight()) {
        // ExecutePageProjection sets this flag and it is used up here, so one projection allows
        // one sequence at most.
        if (!itemsWidePage) return false;
        pageProjected = false;
        itemsWidePage = false;
        if (ReadWord(kFirstTabPage) == 0) return false;
        Begin(itemsDraw_, kItemsDrawPc, state, kDrawReserve);
        try {
            TraceItemsDraw();
            BuildItemsSequence(itemsDraw_, state.r[kTopScreenHookSp] - kDrawReserve);
            ReadShortcutDrawState();
        } catch (...) {
            Clear(itemsDraw_);
            throw;
        }
        ++itemsDraws;
    }
    return Step(itemsDraw_, state, result, blocks);
}

}  // namespace TavroNativeGame
