/*
 * Decodes display-list commands and turns them into operations of the interpreter. A command's top
 * byte selects an entry in one of several 256-way tables: the system's own commands, the
 * rasteriser's commands, and one table per command family, chosen by ucode_handler_index. The
 * handler picks the fields out of the two words, resolves addresses, paths or hashes through the
 * interpreter, and calls the matching operation or sets rasteriser state directly. Control flow
 * goes through the command slot and g_exec_stack: a handler returns true when it has placed the
 * position itself and false when the walk should step on by one command. Commands that span
 * several entries check that these lie inside the list before reading them.
 */
#include "fast/interpreter/gfx_commands.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include <spdlog/spdlog.h>

#include "fast/interpreter/gfx_functions.h"
#include "fast/interpreter/interpreter.h"
#include "fast/rendering/gfx_rendering_api.h"
#include "fast/texture/Texture.h"
#include "vorn/resource/Resource.h"
#include "vorn/resource/ResourceManager.h"

// The command tables and their handlers. Handlers decode a command's fields and call the
// interpreter's operations; every reference a command carries resolves through the interpreter.

namespace Fast {

namespace {

// Shifting happens on the full 64 bits, so fields above bit 31 can be read too. For example
// Bits(0xDE010000, 16, 8) is 1. The result is 32 bits wide, so width must not exceed 32.
constexpr std::uint32_t Bits(std::uint64_t word, int shift, int width) {
    return static_cast<std::uint32_t>((word >> shift) & ((std::uint64_t{1} << width) - 1));
}

// A signed field of `width` bits.
constexpr std::int32_t SignedBits(std::uint64_t word, int shift, int width) {
    // Flipping the sign bit and subtracting its weight extends the sign without a branch: with 9
    // bits, 0x1FF becomes 0xFF - 0x100 = -1, while 5 becomes 0x105 - 0x100 = 5.
    const std::uint32_t value = Bits(word, shift, width);
    const std::uint32_t sign = 1u << (width - 1);
    return static_cast<std::int32_t>(value ^ sign) - static_cast<std::int32_t>(sign);
}

// Float to integer for coordinates and steps derived from a list: saturating, NaN as 0.
template <typename Int>
Int Saturate(float value) {
    // NaN is the one value that differs from itself. It has to leave here, since it would pass
    // both range tests below and reach a cast whose result is undefined.
    if (!(value == value)) return 0;
    const float low = static_cast<float>(std::numeric_limits<Int>::min());
    const float high = static_cast<float>(std::numeric_limits<Int>::max());
    if (value <= low) return std::numeric_limits<Int>::min();
    // The comparison includes equality because the largest 32-bit integer rounds up to
    // 2147483648.0f as a float, a value the cast could not represent.
    if (value >= high) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

// S2DEX counts as F3DEX2 here because the commands it shares with that family use the same field
// layout. Identifiers above 5 do not count.
bool IsF3dex2() {
    return ucode_handler_index == UcodeHandlers::F3dex2 || ucode_handler_index == UcodeHandlers::S2dex;
}

}  // namespace

// The handlers behind the opcode tables. A handler receives the interpreter and the slot of the
// running list, with slot->cmd at the current command. Returning false lets the walk advance one
// command; returning true means the slot or the execution stack already holds the next position.
class GfxCommandHandlers {
public:
    using I = Interpreter;

    // A command that takes `count` commands needs them inside its list's buffer; otherwise the list
    // ends here.
    static bool HasFollowing(GfxCmdSlot* slot, std::size_t count, const char* name) {
        // Remaining includes the current command, so a command with two followers needs at least
        // three left, which is why the test is strict.
        if (slot->Remaining() > count) return true;
        SPDLOG_ERROR("{}: the list ends inside the command; the list is left", name);
        return false;
    }
    static bool EndList(I& gfx) {
        // The marker ends with whichever list finishes first, including a nested one called after
        // the marker was set.
        gfx.mMarkerOn = false;
        g_exec_stack.ret();
        return true;
    }
    // Skips `count` commands besides the current one.
    static bool Skip(GfxCmdSlot* slot, std::size_t count) {
        // The extra one steps over the command itself, so the result is true and the walk must not
        // advance again.
        slot->cmd += count + 1;
        return true;
    }
    // Handlers call this after a failed HasFollowing. The rest of the command would lie outside
    // the buffer, so the list is left just as an end command would leave it.
    static bool Truncated(I& gfx) { return EndList(gfx); }

    // Enters a list that starts at `ref`: as a call, or a branch replacing the current list.
    static bool EnterList(I& gfx, GfxCmdSlot* slot, const Interpreter::GfxRef& ref, bool branch, const char* name) {
        // Rounds down, so a trailing partial command is not counted: 40 bytes hold two commands of
        // 16 bytes.
        const std::size_t commands = ref.available / sizeof(F3DGfx);
        if (reinterpret_cast<std::uintptr_t>(ref.data) % alignof(F3DGfx) != 0) {
            SPDLOG_ERROR("{}: the target is not aligned to a command; refused", name);
            return false;
        }
        if (commands == 0) {
            SPDLOG_ERROR("{}: the target holds no command; refused", name);
            return false;
        }
        // Lists from resources stay alive while they are walked.
        if (ref.resource != nullptr) gfx.mResolvedReferences[reinterpret_cast<const F3DGfx*>(ref.data)] = ref;
        const auto* target = reinterpret_cast<const F3DGfx*>(ref.data);
        // Saved before the branch overwrites slot->cmd, since the execution stack is told the
        // command that led to the new list.
        const F3DGfx* caller = slot->cmd;
        if (branch) {
            // A branch reuses the caller's slot, including a new end, so HasFollowing measures
            // against the buffer of the new list and the old list is not returned to.
            slot->cmd = target;
            slot->end = target + commands;
            if (!g_exec_stack.branch(caller)) return NestingTooDeep(gfx, name);
            return true;
        }
        if (!g_exec_stack.call(caller, target, target + commands)) return NestingTooDeep(gfx, name);
        // The caller's slot (a deque element, which stays in place) is advanced by the walk.
        return false;
    }
    static bool NestingTooDeep(I& gfx, const char* name) {
        SPDLOG_ERROR("{}: lists nest deeper than {} levels; the frame's walk ends", name, GfxExecStack::kMaxDepth);
        // The abort flag, together with the true result, stops the walk from stepping on from a
        // slot that may already point into the refused target.
        gfx.mRunAborted = true;
        return true;
    }

    static std::optional<Interpreter::GfxRef> ListResource(I& gfx, const std::shared_ptr<Vorn::IResource>& resource) {
        (void)gfx;
        return Interpreter::ResourceBytes(resource);
    }

    // ---- F3D family ----
    static bool SpNoop(I&, GfxCmdSlot*) { return false; }
    static bool Noop(I&, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        const std::uint32_t type = Bits(cmd.w0, 16, 8);
        const int line = static_cast<int>(Bits(cmd.w0, 0, 16));
        if (type == 7) {
            // The file text is kept as a label only and never read: it may name anything.
            g_exec_stack.openDisp(nullptr, line);
        } else if (type == 8) {
            // A close without an open is reported and otherwise ignored, as it has no effect on
            // drawing.
            if (!g_exec_stack.closeDisp()) SPDLOG_WARN("CLOSE_DISPS without matching open {}:{}", type, line);
        }
        return false;
    }
    static bool Mtx(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        // F3DEX2 lists store the push flag inverted, so the exclusive or restores it to the sense
        // the matrix code expects. The older families keep the flags unchanged in bits 16 to 23.
        const std::uint8_t flags = IsF3dex2() ? static_cast<std::uint8_t>((cmd.w0 & 0xFF) ^ f3dex2AttrHandler.mtx_push)
                                              : static_cast<std::uint8_t>(Bits(cmd.w0, 16, 8));
        // A full 64 bytes must be available, because GfxSpMatrix receives a bare pointer with no
        // length.
        const auto ref = gfx.SegAddr(cmd.w1, sizeof(MtxS), "G_MTX");
        if (ref) gfx.GfxSpMatrix(flags, ref->data, ref->data);
        return false;
    }
    static bool Movemem(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        if (IsF3dex2()) {
            const auto index = static_cast<std::uint8_t>(Bits(cmd.w0, 0, 8));
            // The field counts units of 8 bytes: 3 means byte offset 24. The largest value, 255 *
            // 8 = 2040, fits 16 bits.
            const auto offset = static_cast<std::uint16_t>(Bits(cmd.w0, 8, 8) * 8);
            // The index decides how much has to be present: 16 bytes for index 8, and the 12 bytes
            // of one light otherwise. The whole reference is passed on, so the callee also sees
            // how many bytes are available.
            const auto ref = gfx.SegAddr(cmd.w1, index == 8 ? 16 : sizeof(F3DLight), "G_MOVEMEM");
            if (ref) gfx.GfxSpMovememF3dex2(index, offset, *ref);
        } else {
            const auto index = static_cast<std::uint8_t>(Bits(cmd.w0, 16, 8));
            // Here the index sits in bits 16 to 23 and the 16-byte case is 0x80. This encoding
            // carries no offset, so 0 is passed.
            const auto ref = gfx.SegAddr(cmd.w1, index == 0x80 ? 16 : sizeof(F3DLight), "G_MOVEMEM");
            if (ref) gfx.GfxSpMovememF3d(index, 0, *ref);
        }
        return false;
    }
    static void Vertices(I& gfx, std::uint64_t address, std::size_t count, std::int64_t first, const char* name) {
        // The size check covers the entire run of vertices, since GfxSpVertex gets a count and a
        // pointer but no length. A refused address loads nothing.
        const auto ref = gfx.SegAddr(address, count * sizeof(F3DVtx), name);
        if (ref) gfx.GfxSpVertex(count, first, reinterpret_cast<const F3DVtx*>(ref->data));
    }
    static bool Vtx(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        switch (ucode_handler_index) {
            case UcodeHandlers::F3d:
            case UcodeHandlers::F3dAlternate:
                // The low 16 bits hold a byte length and a vertex is 16 bytes, so dropping four
                // bits yields the count: 0x0040 means 4 vertices. The destination is the 4-bit
                // field above it.
                Vertices(gfx, cmd.w1, Bits(cmd.w0, 4, 12), Bits(cmd.w0, 16, 4), "G_VTX");
                break;
            case UcodeHandlers::F3dex:
            case UcodeHandlers::F3dexAlternate:
                // The destination index is stored doubled, so reading from bit 17 instead of 16
                // halves it. The count has 6 bits, for at most 63 vertices.
                Vertices(gfx, cmd.w1, Bits(cmd.w0, 10, 6), Bits(cmd.w0, 17, 7), "G_VTX");
                break;
            default: {
                const std::uint32_t count = Bits(cmd.w0, 12, 8);
                // This layout names the end of the destination range, not its start: end 5 with
                // count 3 gives first 2. The subtraction is done in 64 signed bits because a list
                // can state an end below its count, for example end 2 with count 5 gives -3.
                Vertices(gfx, cmd.w1, count, std::int64_t{Bits(cmd.w0, 1, 7)} - count, "G_VTX");
                break;
            }
        }
        return false;
    }
    static bool Dl(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        const auto ref = gfx.SegAddr(cmd.w1, sizeof(F3DGfx), "G_DL");
        if (!ref) return false;
        // Bit 16 set means a branch, which does not come back; clear means a call.
        return EnterList(gfx, slot, *ref, Bits(cmd.w0, 16, 1) != 0, "G_DL");
    }
    static void Triangle(I& gfx, std::uint64_t word) {
        // Indices in these words are stored doubled, so bytes 0, 2, 4 name vertices 0, 1, 2.
        gfx.GfxSpTri1(Bits(word, 16, 8) / 2, Bits(word, 8, 8) / 2, Bits(word, 0, 8) / 2, false);
    }
    static bool Tri2(I& gfx, GfxCmdSlot* slot) {
        // The first triangle is in the low 24 bits of w0 and the second in those of w1. Quads use
        // this handler as well, since their two halves are encoded the same way.
        Triangle(gfx, slot->cmd->w0);
        Triangle(gfx, slot->cmd->w1);
        return false;
    }
    static bool ModifyVtx(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        // The vertex index is doubled in the low 16 bits, and bits 16 to 23 say which part of the
        // vertex the value in w1 replaces.
        gfx.GfxSpModifyVertex(static_cast<std::uint16_t>(Bits(cmd.w0, 0, 16) / 2), Bits(cmd.w0, 16, 8),
                              static_cast<std::uint32_t>(cmd.w1));
        return false;
    }
    static bool ClearGeometryMode(I& gfx, GfxCmdSlot* slot) {
        // The first argument is the set of bits to clear and the second the set to turn on; the
        // three mode handlers differ just in how they fill them.
        gfx.GfxSpGeometryMode(static_cast<std::uint32_t>(slot->cmd->w1), 0);
        return false;
    }
    static bool SetGeometryMode(I& gfx, GfxCmdSlot* slot) {
        gfx.GfxSpGeometryMode(0, static_cast<std::uint32_t>(slot->cmd->w1));
        return false;
    }
    static bool GeometryMode(I& gfx, GfxCmdSlot* slot) {
        // The command carries the bits to keep, so the complement gives the bits to clear. Since
        // 24 bits are stored, bits 24 to 31 are among the cleared ones unless w1 sets them again.
        gfx.GfxSpGeometryMode(~Bits(slot->cmd->w0, 0, 24), static_cast<std::uint32_t>(slot->cmd->w1));
        return false;
    }
    static bool EndDl(I& gfx, GfxCmdSlot*) { return EndList(gfx); }
    static void SetOtherMode(I& gfx, GfxCmdSlot* slot, bool high) {
        const F3DGfx& cmd = *slot->cmd;
        std::uint32_t shift = 0;
        std::uint32_t length = 0;
        if (IsF3dex2()) {
            length = Bits(cmd.w0, 0, 8) + 1;
            // F3DEX2 stores length - 1 and 32 - shift - length. A field at shift 4 with length 8
            // arrives as 7 and 20, and 32 - 20 - 8 gives back 4.
            const std::uint32_t field = Bits(cmd.w0, 8, 8);
            // Tested before the subtraction below, which is unsigned and would wrap to a huge
            // shift.
            if (field + length > 32) return;
            shift = 32 - field - length;
        } else {
            shift = Bits(cmd.w0, 8, 8);
            length = Bits(cmd.w0, 0, 8);
        }
        // Refuses a field that is empty or leaves the 32-bit mode word. The shift is tested first
        // so that 32 - shift cannot wrap; a bad command changes nothing and causes no flush.
        if (shift >= 32 || length == 0 || length > 32 - shift) return;
        // Built in 64 bits so that a length of 32 works. Shift 4 with length 8 gives 0xFF0.
        const std::uint64_t mask = ((std::uint64_t{1} << length) - 1) << shift;
        std::uint64_t& mode = high ? gfx.mRdp->other_mode_h : gfx.mRdp->other_mode_l;
        // The flush precedes the write so that pending geometry is handled under the mode it was
        // issued with.
        gfx.Flush();
        mode = (mode & ~mask) | (cmd.w1 & mask);
    }
    static bool SetOtherModeL(I& gfx, GfxCmdSlot* slot) {
        SetOtherMode(gfx, slot, false);
        return false;
    }
    static bool SetOtherModeH(I& gfx, GfxCmdSlot* slot) {
        SetOtherMode(gfx, slot, true);
        return false;
    }
    static bool Texture(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        // w1 carries the two texture scales, s in the upper half and t in the lower. The fields of
        // w0 follow as level, tile and the enabling byte.
        gfx.GfxSpTexture(static_cast<std::uint16_t>(Bits(cmd.w1, 16, 16)), static_cast<std::uint16_t>(Bits(cmd.w1, 0, 16)),
                         static_cast<std::uint8_t>(Bits(cmd.w0, 11, 3)), static_cast<std::uint8_t>(Bits(cmd.w0, 8, 3)),
                         static_cast<std::uint8_t>(Bits(cmd.w0, 0, 8)));
        return false;
    }
    static bool Moveword(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        if (IsF3dex2()) {
            // The two families swap the places of index and offset: here the index is in bits 16
            // to 23 above a 16-bit offset, while the older layout has the index in the low byte
            // and the offset above it.
            gfx.GfxSpMovewordF3dex2(static_cast<std::uint8_t>(Bits(cmd.w0, 16, 8)),
                                    static_cast<std::uint16_t>(Bits(cmd.w0, 0, 16)), cmd.w1);
        } else {
            gfx.GfxSpMovewordF3d(static_cast<std::uint8_t>(Bits(cmd.w0, 0, 8)),
                                 static_cast<std::uint16_t>(Bits(cmd.w0, 8, 16)), cmd.w1);
        }
        return false;
    }
    static bool PopMtx(I& gfx, GfxCmdSlot* slot) {
        // F3DEX2 gives the amount in bytes of 64 per matrix, so 128 pops two. The older command
        // pops one matrix and its operand is not read.
        const std::uint64_t count = IsF3dex2() ? slot->cmd->w1 >> 6 : 1;
        // Limited to the stack size while still 64 bits wide. Narrowing first could turn a very
        // large count into a small one.
        gfx.GfxSpPopMatrix(static_cast<std::uint32_t>(std::min<std::uint64_t>(count, RSP::kModelviewStackSize)));
        return false;
    }
    static bool Tri1(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        switch (ucode_handler_index) {
            case UcodeHandlers::F3d:
            case UcodeHandlers::F3dAlternate:
                // These two families store vertex indices multiplied by 10, so byte 30 names
                // vertex 3.
                gfx.GfxSpTri1(Bits(cmd.w1, 16, 8) / 10, Bits(cmd.w1, 8, 8) / 10, Bits(cmd.w1, 0, 8) / 10, false);
                break;
            case UcodeHandlers::F3dex:
            case UcodeHandlers::F3dexAlternate:
                Triangle(gfx, cmd.w1);
                break;
            default:
                // The indices are doubled, and starting one bit higher with 7 bits halves them,
                // with the same result as the division in Triangle.
                gfx.GfxSpTri1(Bits(cmd.w0, 17, 7), Bits(cmd.w0, 9, 7), Bits(cmd.w0, 1, 7), false);
                break;
        }
        return false;
    }
    static bool Tri1Wide(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        // The F3DEX2 triangle layout whatever the current family is, so lists of an older family
        // can reach indices up to 127.
        gfx.GfxSpTri1(Bits(cmd.w0, 17, 7), Bits(cmd.w0, 9, 7), Bits(cmd.w0, 1, 7), false);
        return false;
    }
    static bool VtxWide(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        const std::uint32_t count = Bits(cmd.w0, 12, 8);
        // Same end-minus-count rule as the F3DEX2 vertex command, again independent of the
        // selected family.
        Vertices(gfx, cmd.w1, count, std::int64_t{Bits(cmd.w0, 1, 7)} - count, "G_VTX_WIDE");
        return false;
    }

    // ---- S2DEX ----
    static bool ObjRectangle(I& gfx, GfxCmdSlot* slot) {
        // While a marker is on, this sprite is passed over; the marker goes off at the next end of
        // a list.
        if (gfx.mMarkerOn) return false;
        // A sprite record: 10.2 position x, y; 5.10 scales x, y; image width, height; tile 0.
        const auto ref = gfx.SegAddr(slot->cmd->w1, 12, "G_OBJ_RECTANGLE");
        if (!ref) return false;
        std::int16_t sprite[6];
        std::memcpy(sprite, ref->data, sizeof(sprite));
        // A zero scale stands for 1, which also keeps the divisions below from dividing by zero.
        const float scaleX = sprite[2] == 0 ? 1.0f : static_cast<float>(sprite[2]) / 1024.0f;
        const float scaleY = sprite[3] == 0 ? 1.0f : static_cast<float>(sprite[3]) / 1024.0f;
        const std::int32_t ulx = sprite[0];
        const std::int32_t uly = sprite[1];
        // Position is in quarter pixels and size in whole ones, hence the factor 4. With x 40,
        // width 32 and scale 2048, the right edge is 40 + 32 * 4 * 2 = 296, or pixel 74.
        const auto lrx = Saturate<std::int32_t>(static_cast<float>(ulx) + static_cast<float>(sprite[4]) * 4.0f * scaleX);
        const auto lry = Saturate<std::int32_t>(static_cast<float>(uly) + static_cast<float>(sprite[5]) * 4.0f * scaleY);
        // The texture step is the inverse of the scale with 1024 for one texel per pixel, so scale
        // 2 gives 512. A scale of 1/1024 would need 1048576, which saturates to 32767 and does not
        // wrap.
        gfx.GfxDpTextureRectangle(ulx, uly, lrx, lry, 0, 0, 0, Saturate<std::int16_t>(1024.0f / scaleX),
                                  Saturate<std::int16_t>(1024.0f / scaleY), false);
        return false;
    }
    static bool Background(I& gfx, GfxCmdSlot* slot, const char* name) {
        // A background record: image (segmented address), width, height, x, y (10.2), scale (5.10),
        // format and size.
        struct Record {
            std::uint64_t image;
            std::uint16_t width;
            std::uint16_t height;
            std::int16_t x;
            std::int16_t y;
            std::uint16_t scale;
            std::uint8_t format;
            std::uint8_t size;
            std::uint8_t pad[2];
        };
        const auto ref = gfx.SegAddr(slot->cmd->w1, sizeof(Record), name);
        if (!ref) return false;
        Record record;
        // Copied out bytewise because the address in a list need not be aligned for the 64-bit
        // image field. sizeof(Record) is 24, including the padding after the last member.
        std::memcpy(&record, ref->data, sizeof(record));
        // Checked before use because the size feeds a shift and both values are passed on as tile
        // settings.
        if (record.size > 3 || record.format > 7) {
            SPDLOG_ERROR("{}: texel size {} or format {} does not exist; refused", name, record.size, record.format);
            return false;
        }
        // Size codes 0 to 3 mean 4, 8, 16 and 32 bits. Code 0 counts as one byte here and is
        // halved where bytes are computed, so a 32 by 32 image of 4-bit texels needs 512 bytes.
        const std::uint32_t bytesPerTexel = record.size >= 2 ? 1u << (record.size - 1) : 1;
        const std::size_t bytes = std::size_t{record.width} * record.height * bytesPerTexel / (record.size == 0 ? 2 : 1);
        // An empty image draws nothing. Leaving here also protects the width - 1 and texel count -
        // 1 further down, the latter being unsigned.
        if (record.width == 0 || record.height == 0) return false;
        // The image has to be set before the tile is loaded from it; if it cannot be resolved, no
        // tile state is touched.
        if (!SetImageFromWord(gfx, record.image, record.format, record.size, record.width, bytes, name)) return false;
        // A row in 64-bit words, rounded up: 20 texels of 4 bits are 10 bytes and take 2 words.
        const std::uint32_t lineWords = static_cast<std::uint32_t>(
            (std::size_t{record.width} * bytesPerTexel / (record.size == 0 ? 2 : 1) + 7) / 8);
        // Tile 7 serves for both the load and the draw, so whatever the list had set up in tile 7
        // is replaced. The value 2 selects clamping on both axes.
        gfx.GfxDpSetTile(record.format, record.size, lineWords, 0, 7, 0, 2, 0, 0, 2, 0, 0);
        // The last argument is the index of the last texel, not a count.
        gfx.GfxDpLoadBlock(7, 0, 0, std::uint64_t{record.width} * record.height - 1);
        const float scale = record.scale == 0 ? 1.0f : static_cast<float>(record.scale) / 1024.0f;
        // Tile bounds are in quarter texels and inclusive: a width of 320 gives 319 * 4 = 1276.
        gfx.GfxDpSetTileSize(7, 0, 0, static_cast<float>(record.width - 1) * 4.0f, static_cast<float>(record.height - 1) * 4.0f);
        // One scale applies to both axes. With 16-bit width and scale the product stays far below
        // the 32-bit limit, so adding the position cannot overflow.
        const std::int32_t lrx = record.x + Saturate<std::int32_t>(static_cast<float>(record.width) * 4.0f * scale);
        const std::int32_t lry = record.y + Saturate<std::int32_t>(static_cast<float>(record.height) * 4.0f * scale);
        gfx.GfxDpTextureRectangle(record.x, record.y, lrx, lry, 7, 0, 0, Saturate<std::int16_t>(1024.0f / scale),
                                  Saturate<std::int16_t>(1024.0f / scale), false);
        return false;
    }
    static bool BgCopy(I& gfx, GfxCmdSlot* slot) {
        // Copied backgrounds respect the marker like sprites do; the one-cycle variant below is
        // drawn regardless of it.
        if (gfx.mMarkerOn) return false;
        return Background(gfx, slot, "G_BG_COPY");
    }
    static bool Bg1Cyc(I& gfx, GfxCmdSlot* slot) { return Background(gfx, slot, "G_BG_1CYC"); }

    // ---- RDP ----
    static bool SetTileSizeInterp(I& gfx, GfxCmdSlot* slot) {
        if (!HasFollowing(slot, 2, "G_SETTILESIZE_INTERP")) return Truncated(gfx);
        // A list can carry one tile size per interpolation step, and the one for the target step
        // takes effect. The others are passed over, but their two extra entries still have to be
        // skipped.
        if (gfx.mInterpolationIndex == gfx.mInterpolationIndexTarget) {
            const F3DGfx& corners = slot->cmd[1];
            const F3DGfx& lower = slot->cmd[2];
            gfx.GfxDpSetTileSize(static_cast<std::uint8_t>(Bits(slot->cmd->w1, 24, 3)),
                                 std::bit_cast<float>(static_cast<std::uint32_t>(corners.w0)),
                                 std::bit_cast<float>(static_cast<std::uint32_t>(corners.w1)),
                                 std::bit_cast<float>(static_cast<std::uint32_t>(lower.w0)),
                                 std::bit_cast<float>(static_cast<std::uint32_t>(lower.w1)));
        }
        return Skip(slot, 2);
    }
    static bool SetTargetInterpIndex(I& gfx, GfxCmdSlot* slot) {
        gfx.mInterpolationIndexTarget = static_cast<std::uint32_t>(slot->cmd->w1);
        return false;
    }
    static bool TexRectCommon(I& gfx, GfxCmdSlot* slot, bool flip, const char* name) {
        if (!HasFollowing(slot, 2, name)) return Truncated(gfx);
        const F3DGfx& cmd = *slot->cmd;
        // The texture start and the steps come in the two entries after the command, in their
        // second words. Their opcodes are not looked at, since Skip jumps over both.
        const std::uint64_t st = slot->cmd[1].w1;
        const std::uint64_t steps = slot->cmd[2].w1;
        // Upper left comes from w1 and lower right from w0, in unsigned quarter pixels: low bits
        // 0x5003C0 of w0 are 1280 and 960, so the corner is pixel 320, 240. Start and step values
        // are signed, which allows mirrored drawing.
        gfx.GfxDpTextureRectangle(static_cast<std::int32_t>(Bits(cmd.w1, 12, 12)), static_cast<std::int32_t>(Bits(cmd.w1, 0, 12)),
                                  static_cast<std::int32_t>(Bits(cmd.w0, 12, 12)), static_cast<std::int32_t>(Bits(cmd.w0, 0, 12)),
                                  static_cast<std::uint8_t>(Bits(cmd.w1, 24, 3)), static_cast<std::int16_t>(Bits(st, 16, 16)),
                                  static_cast<std::int16_t>(Bits(st, 0, 16)), static_cast<std::int16_t>(Bits(steps, 16, 16)),
                                  static_cast<std::int16_t>(Bits(steps, 0, 16)), flip);
        return Skip(slot, 2);
    }
    static bool TexRect(I& gfx, GfxCmdSlot* slot) { return TexRectCommon(gfx, slot, false, "G_TEXRECT"); }
    // The flipped variant has the same layout; just the final argument differs.
    static bool TexRectFlip(I& gfx, GfxCmdSlot* slot) { return TexRectCommon(gfx, slot, true, "G_TEXRECTFLIP"); }
    // 24-bit signed corners: lower right in w0 (x at bit 32, y at bit 0), upper left and tile in w1.
    static bool TexRectWideCommon(I& gfx, GfxCmdSlot* slot, const char* name) {
        if (!HasFollowing(slot, 2, name)) return Truncated(gfx);
        const F3DGfx& cmd = *slot->cmd;
        const std::uint64_t st = slot->cmd[1].w1;
        const std::uint64_t steps = slot->cmd[2].w1;
        // Signed corners let a rectangle begin left of or above the screen, which the 12-bit
        // unsigned form cannot express. The tile moves up to bit 56 to make room.
        gfx.GfxDpTextureRectangle(SignedBits(cmd.w1, 32, 24), SignedBits(cmd.w1, 0, 24), SignedBits(cmd.w0, 32, 24),
                                  SignedBits(cmd.w0, 0, 24), static_cast<std::uint8_t>(Bits(cmd.w1, 56, 3)),
                                  static_cast<std::int16_t>(Bits(st, 16, 16)), static_cast<std::int16_t>(Bits(st, 0, 16)),
                                  static_cast<std::int16_t>(Bits(steps, 16, 16)),
                                  static_cast<std::int16_t>(Bits(steps, 0, 16)), false);
        return Skip(slot, 2);
    }
    static bool TexRectWide(I& gfx, GfxCmdSlot* slot) { return TexRectWideCommon(gfx, slot, "G_TEXRECT_WIDE"); }
    static bool ImageRect(I& gfx, GfxCmdSlot* slot) { return TexRectWideCommon(gfx, slot, "G_IMAGERECT"); }
    // For commands that are recognised and deliberately without effect, such as the sync commands.
    // An entry with this handler differs from an empty one, which counts as an unknown opcode.
    static bool Nothing(I&, GfxCmdSlot*) { return false; }
    static bool SetKeyGb(I& gfx, GfxCmdSlot* slot) {
        // Index 0 is red, 1 green and 2 blue; red has a command of its own below. The centre is
        // the upper byte of a pair and the scale the lower.
        gfx.mRdp->key_center[1] = static_cast<std::uint8_t>(Bits(slot->cmd->w1, 24, 8));
        gfx.mRdp->key_scale[1] = static_cast<std::uint8_t>(Bits(slot->cmd->w1, 16, 8));
        gfx.mRdp->key_center[2] = static_cast<std::uint8_t>(Bits(slot->cmd->w1, 8, 8));
        gfx.mRdp->key_scale[2] = static_cast<std::uint8_t>(Bits(slot->cmd->w1, 0, 8));
        return false;
    }
    static bool SetKeyR(I& gfx, GfxCmdSlot* slot) {
        gfx.mRdp->key_center[0] = static_cast<std::uint8_t>(Bits(slot->cmd->w1, 8, 8));
        gfx.mRdp->key_scale[0] = static_cast<std::uint8_t>(Bits(slot->cmd->w1, 0, 8));
        return false;
    }
    static bool SetConvert(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        auto& k = gfx.mRdp->convert;
        k[0] = static_cast<std::int16_t>(SignedBits(cmd.w0, 13, 9));
        k[1] = static_cast<std::int16_t>(SignedBits(cmd.w0, 4, 9));
        // This coefficient straddles the words, with its upper 4 bits at the bottom of w0 and its
        // lower 5 at the top of w1. A nibble of 0xF and 0x1E below it give 0x1FE, which is -2.
        // Higher bits of w0 fall away in the 9-bit extraction.
        k[2] = static_cast<std::int16_t>(SignedBits((cmd.w0 << 5) | Bits(cmd.w1, 27, 5), 0, 9));
        k[3] = static_cast<std::int16_t>(SignedBits(cmd.w1, 18, 9));
        k[4] = static_cast<std::int16_t>(SignedBits(cmd.w1, 9, 9));
        k[5] = static_cast<std::int16_t>(SignedBits(cmd.w1, 0, 9));
        return false;
    }
    static bool SetScissor(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        // The upper left corner is in w0 and the lower right in w1, the reverse of the rectangle
        // commands.
        gfx.GfxDpSetScissor(Bits(cmd.w1, 24, 2), Bits(cmd.w0, 12, 12), Bits(cmd.w0, 0, 12), Bits(cmd.w1, 12, 12),
                            Bits(cmd.w1, 0, 12));
        return false;
    }
    static bool SetPrimDepth(I& gfx, GfxCmdSlot* slot) {
        // Fifteen bits are taken, so the stored depth lies between 0 and 32767; the lower half of
        // w1 is not read.
        gfx.mRdp->primitive_depth = static_cast<std::uint16_t>(Bits(slot->cmd->w1, 16, 15));
        return false;
    }
    static bool RdpSetOtherMode(I& gfx, GfxCmdSlot* slot) {
        // Replaces both mode words at once, where the two other-mode commands change a bit field,
        // so it needs the same flush first.
        gfx.Flush();
        gfx.mRdp->other_mode_h = Bits(slot->cmd->w0, 0, 24);
        gfx.mRdp->other_mode_l = static_cast<std::uint32_t>(slot->cmd->w1);
        return false;
    }
    static bool LoadTlut(I& gfx, GfxCmdSlot* slot) {
        // The 10-bit field holds the last palette index, so 255 loads 256 entries.
        gfx.GfxDpLoadTlut(static_cast<std::uint8_t>(Bits(slot->cmd->w1, 24, 3)), Bits(slot->cmd->w1, 14, 10));
        return false;
    }
    static bool SetTileSize(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        // Bounds are in quarter texels. They are passed as floats because the interpolated command
        // shares this operation.
        gfx.GfxDpSetTileSize(static_cast<std::uint8_t>(Bits(cmd.w1, 24, 3)), static_cast<float>(Bits(cmd.w0, 12, 12)),
                             static_cast<float>(Bits(cmd.w0, 0, 12)), static_cast<float>(Bits(cmd.w1, 12, 12)),
                             static_cast<float>(Bits(cmd.w1, 0, 12)));
        return false;
    }
    static bool LoadBlock(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        // The last texel index has 12 bits, so one command covers at most 4096 texels. The low 12
        // bits of w1 are not used.
        gfx.GfxDpLoadBlock(static_cast<std::uint8_t>(Bits(cmd.w1, 24, 3)), Bits(cmd.w0, 12, 12), Bits(cmd.w0, 0, 12),
                           Bits(cmd.w1, 12, 12));
        return false;
    }
    static bool LoadBlockWide(I& gfx, GfxCmdSlot* slot) {
        if (!HasFollowing(slot, 1, "G_LOADBLOCK_WIDE")) return Truncated(gfx);
        const F3DGfx& cmd = *slot->cmd;
        // As the ordinary block load, but the last texel index comes from the following entry with
        // 32 bits, for images beyond 4096 texels.
        gfx.GfxDpLoadBlock(static_cast<std::uint8_t>(Bits(cmd.w1, 24, 3)), Bits(cmd.w0, 12, 12), Bits(cmd.w0, 0, 12),
                           static_cast<std::uint32_t>(slot->cmd[1].w1));
        return Skip(slot, 1);
    }
    static bool LoadTile(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        // w0 holds the upper left corner and w1 the lower right, after the tile number.
        gfx.GfxDpLoadTile(static_cast<std::uint8_t>(Bits(cmd.w1, 24, 3)), Bits(cmd.w0, 12, 12), Bits(cmd.w0, 0, 12),
                          Bits(cmd.w1, 12, 12), Bits(cmd.w1, 0, 12));
        return false;
    }
    static bool SetTile(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        // The line length and memory offset are 9-bit counts of 64-bit words. In w1 the fields for
        // t (clamp, mask, shift) come before those for s, and the arguments keep that order.
        gfx.GfxDpSetTile(static_cast<std::uint8_t>(Bits(cmd.w0, 21, 3)), Bits(cmd.w0, 19, 2), Bits(cmd.w0, 9, 9),
                         Bits(cmd.w0, 0, 9), static_cast<std::uint8_t>(Bits(cmd.w1, 24, 3)), Bits(cmd.w1, 20, 4),
                         Bits(cmd.w1, 18, 2), Bits(cmd.w1, 14, 4), Bits(cmd.w1, 10, 4), Bits(cmd.w1, 8, 2),
                         Bits(cmd.w1, 4, 4), Bits(cmd.w1, 0, 4));
        return false;
    }
    static bool FillRect(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        // As with texture rectangles, w1 is the upper left corner and w0 the lower right.
        gfx.GfxDpFillRectangle(static_cast<std::int32_t>(Bits(cmd.w1, 12, 12)), static_cast<std::int32_t>(Bits(cmd.w1, 0, 12)),
                               static_cast<std::int32_t>(Bits(cmd.w0, 12, 12)), static_cast<std::int32_t>(Bits(cmd.w0, 0, 12)));
        return false;
    }
    static bool FillWideRect(I& gfx, GfxCmdSlot* slot) {
        if (!HasFollowing(slot, 1, "G_FILLWIDERECT")) return Truncated(gfx);
        // Both corners sit in second words, the upper left in this command and the lower right in
        // the next, as signed 24-bit values with x above y.
        const std::uint64_t upper = slot->cmd->w1;
        const std::uint64_t lower = slot->cmd[1].w1;
        gfx.GfxDpFillRectangle(SignedBits(upper, 32, 24), SignedBits(upper, 0, 24), SignedBits(lower, 32, 24),
                               SignedBits(lower, 0, 24));
        return Skip(slot, 1);
    }
    static bool SetFillColor(I& gfx, GfxCmdSlot* slot) {
        // The low 16 bits are one pixel with 5 bits per colour and 1 bit of alpha.
        const std::uint32_t c = Bits(slot->cmd->w1, 0, 16);
        // Multiplying before dividing spreads 0 to 31 over the full byte range: 31 becomes 255 and
        // 16 becomes 131.
        gfx.mRdp->fill_color = {static_cast<std::uint8_t>(Bits(c, 11, 5) * 255 / 31),
                                static_cast<std::uint8_t>(Bits(c, 6, 5) * 255 / 31),
                                static_cast<std::uint8_t>(Bits(c, 1, 5) * 255 / 31),
                                static_cast<std::uint8_t>((c & 1) * 255)};
        return false;
    }
    static RGBA Color(std::uint64_t w1) {
        // Red is in the highest byte: 0xFF8000FF is 255, 128, 0 with alpha 255.
        return {static_cast<std::uint8_t>(Bits(w1, 24, 8)), static_cast<std::uint8_t>(Bits(w1, 16, 8)),
                static_cast<std::uint8_t>(Bits(w1, 8, 8)), static_cast<std::uint8_t>(Bits(w1, 0, 8))};
    }
    static bool SetFogColor(I& gfx, GfxCmdSlot* slot) {
        gfx.mRdp->fog_color = Color(slot->cmd->w1);
        return false;
    }
    static bool SetBlendColor(I& gfx, GfxCmdSlot* slot) {
        gfx.mRdp->blend_color = Color(slot->cmd->w1);
        return false;
    }
    static bool SetPrimColor(I& gfx, GfxCmdSlot* slot) {
        gfx.mRdp->prim_color = Color(slot->cmd->w1);
        // The primitive colour command also carries the LOD fraction and the minimum level in the
        // low half of w0, so setting the colour replaces these two as well.
        gfx.mRdp->prim_lod_fraction = static_cast<std::uint8_t>(Bits(slot->cmd->w0, 0, 8));
        gfx.mRdp->prim_min_level = static_cast<std::uint8_t>(Bits(slot->cmd->w0, 8, 8));
        return false;
    }
    static bool SetEnvColor(I& gfx, GfxCmdSlot* slot) {
        gfx.mRdp->env_color = Color(slot->cmd->w1);
        return false;
    }
    static bool SetIntensity(I& gfx, GfxCmdSlot* slot) {
        gfx.mRdp->intensity = Color(slot->cmd->w1);
        return false;
    }
    static bool SetCombine(I& gfx, GfxCmdSlot* slot) {
        gfx.mRdp->combine_mode = CombineModeFromWords(slot->cmd->w0, slot->cmd->w1);
        return false;
    }
    // The texture image a segmented word names: the archive resource whose name it points at, or
    // else the bytes there, at least `bytes` of them. False when neither is usable.
    static bool SetImageFromWord(I& gfx, std::uint64_t word, std::uint8_t fmt, std::uint8_t size, std::uint32_t width,
                                 std::size_t bytes, const char* name) {
        // One byte is enough at first, because it is not yet known whether the word names a path
        // or raw texels.
        const auto ref = gfx.SegAddr(word, 1, name);
        if (!ref) return false;
        // An image named by an archive path, ended within its buffer.
        const auto* text = reinterpret_cast<const char*>(ref->data);
        // The terminator is looked for within the buffer first, so the signature check and the
        // path lookup can treat the bytes as a C string without running past the end.
        const void* end = std::memchr(text, 0, ref->available);
        if (end != nullptr && Vorn::ResourceManager::VkaSignatureCheck(text)) {
            const auto resource = gfx.LoadResourceByPath(text);
            // A signed path that fails to load is a failure; its characters are not taken as
            // texels.
            if (resource == nullptr) return false;
            gfx.SetTextureImageFromResource(resource, size, width);
            return true;
        }
        // Raw texels have to cover what the caller will read, and the reference passed on keeps
        // the number of bytes held.
        if (ref->available < bytes) {
            SPDLOG_ERROR("{}: 0x{:X} reaches past its buffer ({} bytes, {} held); refused", name, word, bytes,
                         ref->available);
            return false;
        }
        gfx.GfxDpSetTextureImage(fmt, size, width, *ref, RawTexMetadata{});
        return true;
    }
    static bool SetTimg(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        // The width is stored minus one, so the field 319 means 320. The command gives no height,
        // so the size of the image is unknown here and one byte is asked for.
        SetImageFromWord(gfx, cmd.w1, static_cast<std::uint8_t>(Bits(cmd.w0, 21, 3)),
                         static_cast<std::uint8_t>(Bits(cmd.w0, 19, 2)), Bits(cmd.w0, 0, 12) + 1, 1, "G_SETTIMG");
        return false;
    }
    static std::uintptr_t ImageIdentity(I& gfx, std::uint64_t word, const char* name) {
        // Just the address matters, so no bytes are demanded. It identifies the buffer, and 0
        // stands for an address that did not resolve.
        const auto ref = gfx.SegAddr(word, 0, name);
        return ref ? reinterpret_cast<std::uintptr_t>(ref->data) : 0;
    }
    static bool SetZimg(I& gfx, GfxCmdSlot* slot) {
        gfx.mRdp->z_buf_address = ImageIdentity(gfx, slot->cmd->w1, "G_SETZIMG");
        return false;
    }
    static bool SetCimg(I& gfx, GfxCmdSlot* slot) {
        gfx.mRdp->color_image_address = ImageIdentity(gfx, slot->cmd->w1, "G_SETCIMG");
        return false;
    }

    // ---- the system's own commands ----
    static bool SetTimgVkaHash(I& gfx, GfxCmdSlot* slot) {
        if (!HasFollowing(slot, 1, "G_SETTIMG_VKA_HASH")) return Truncated(gfx);
        const F3DGfx& cmd = *slot->cmd;
        const auto resource = gfx.LoadResourceByCrc(slot->cmd[1].w1);
        // The cast yields null both for a resource that failed to load and for one of another
        // type, so a single test covers the two cases. The current texture image stays as it was.
        if (std::dynamic_pointer_cast<Fast::Texture>(resource) == nullptr) {
            SPDLOG_ERROR("G_SETTIMG_VKA_HASH: Texture is null");
            return Skip(slot, 1);
        }
        gfx.SetTextureImageFromResource(resource, static_cast<std::uint8_t>(Bits(cmd.w0, 19, 2)), Bits(cmd.w0, 0, 12) + 1);
        return Skip(slot, 1);
    }
    static bool SetFb(I& gfx, GfxCmdSlot* slot) {
        gfx.SetFrameBuffer(static_cast<int>(slot->cmd->w1), 1.0f);
        return false;
    }
    static bool ResetFb(I& gfx, GfxCmdSlot*) {
        gfx.ResetFrameBuffer();
        return false;
    }
    static bool SetTimgFb(I& gfx, GfxCmdSlot* slot) {
        // Flushing comes first because the next call changes the bound texture, which pending
        // geometry may still need.
        gfx.Flush();
        gfx.mRenderingApi->SelectTextureFb(static_cast<int>(slot->cmd->w1));
        // Clearing both flags drops texture changes noted earlier, so they do not count as pending
        // after the frame buffer has been selected as texture.
        gfx.mRdp->textures_changed = {false, false};
        return false;
    }
    static std::optional<std::string> PathText(I& gfx, std::uint64_t word, const char* name) {
        std::optional<std::string> path = gfx.SegString(word, name);
        return path;
    }
    static bool VtxVkaFilepath(I& gfx, GfxCmdSlot* slot) {
        if (!HasFollowing(slot, 1, "G_VTX_VKA_FILEPATH")) return Truncated(gfx);
        const auto path = PathText(gfx, slot->cmd->w1, "G_VTX_VKA_FILEPATH");
        // The second entry holds the vertex count in the low 16 bits of w0, the first destination
        // index above it and the byte offset into the resource in w1.
        const F3DGfx& fields = slot->cmd[1];
        if (path) {
            const auto bytes = Interpreter::ResourceBytes(gfx.LoadResourceByPath(*path));
            const std::size_t count = Bits(fields.w0, 0, 16);
            const std::size_t first = Bits(fields.w0, 16, 16);
            const std::uint64_t offset = fields.w1;
            // The offset is compared before it is subtracted, as the difference would wrap
            // otherwise. With 64 bytes and offset 32 two vertices fit, and a count of 3 is
            // refused.
            if (bytes && offset <= bytes->available && (bytes->available - offset) / sizeof(F3DVtx) >= count) {
                gfx.GfxSpVertex(count, static_cast<std::int64_t>(first),
                                reinterpret_cast<const F3DVtx*>(bytes->data + offset));
            } else if (bytes) {
                SPDLOG_ERROR("G_VTX_VKA_FILEPATH: {} vertices at offset {} reach past {}; refused", count, offset, *path);
            }
        }
        return Skip(slot, 1);
    }
    static bool SetTimgVkaFilepath(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        const auto path = PathText(gfx, cmd.w1, "G_SETTIMG_VKA_FILEPATH");
        if (!path) return false;
        const auto resource = gfx.LoadResourceByPath(*path);
        if (std::dynamic_pointer_cast<Fast::Texture>(resource) == nullptr) {
            SPDLOG_ERROR("G_SETTIMG_VKA_FILEPATH: Texture is null");
            return false;
        }
        // Size and width come from the command; the format field is not read on this path.
        gfx.SetTextureImageFromResource(resource, static_cast<std::uint8_t>(Bits(cmd.w0, 19, 2)), Bits(cmd.w0, 0, 12) + 1);
        return false;
    }
    static bool Tri1Vka(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        // Indices are 16 bits wide and neither doubled nor scaled, unlike those of the family
        // commands.
        gfx.GfxSpTri1(Bits(cmd.w0, 0, 16), Bits(cmd.w1, 16, 16), Bits(cmd.w1, 0, 16), false);
        return false;
    }
    static bool DlVkaFilepath(I& gfx, GfxCmdSlot* slot) {
        const auto path = PathText(gfx, slot->cmd->w1, "G_DL_VKA_FILEPATH");
        if (!path) return false;
        const auto bytes = Interpreter::ResourceBytes(gfx.LoadResourceByPath(*path));
        if (!bytes) return false;
        // The resource bytes give the list its end, and bit 16 chooses between branch and call as
        // in the plain list command.
        return EnterList(gfx, slot, *bytes, Bits(slot->cmd->w0, 16, 1) != 0, "G_DL_VKA_FILEPATH");
    }
    static bool PushCd(I& gfx, GfxCmdSlot* slot) {
        const auto path = PathText(gfx, slot->cmd->w1, "G_PUSHCD");
        if (!path) return false;
        std::string directory = *path;
        static constexpr std::string_view kPrefix = "__VKA__";
        if (directory.starts_with(kPrefix)) directory.erase(0, kPrefix.size());
        const std::size_t slash = directory.find_last_of('/');
        // Keeps the part before the last slash: "__VKA__objects/a/b" pushes "objects/a". A name
        // without a slash pushes an empty directory, so one entry is pushed for each path that
        // resolves.
        gfx.mCurrentDirectories.push_back(slash == std::string::npos ? std::string() : directory.substr(0, slash));
        return false;
    }
    static std::uint8_t MatrixFlags(std::uint64_t w0) {
        // Same rule as in Mtx, for the commands that take their matrix from a resource.
        return IsF3dex2() ? static_cast<std::uint8_t>((w0 & 0xFF) ^ f3dex2AttrHandler.mtx_push)
                          : static_cast<std::uint8_t>(Bits(w0, 16, 8));
    }
    static void MatrixFromResource(I& gfx, const std::shared_ptr<Vorn::IResource>& resource, std::uint64_t w0,
                                   const char* name) {
        const auto bytes = Interpreter::ResourceBytes(resource);
        if (!bytes) return;
        // GfxSpMatrix reads a whole matrix from a bare pointer, so a shorter resource has to be
        // turned away here.
        if (bytes->available < sizeof(MtxS)) {
            SPDLOG_ERROR("{}: the matrix resource holds {} bytes, fewer than a matrix; refused", name, bytes->available);
            return;
        }
        gfx.GfxSpMatrix(MatrixFlags(w0), bytes->data, bytes->data);
    }
    static bool MtxVkaFilepath(I& gfx, GfxCmdSlot* slot) {
        const auto path = PathText(gfx, slot->cmd->w1, "G_MTX_VKA_FILEPATH");
        if (path) MatrixFromResource(gfx, gfx.LoadResourceByPath(*path), slot->cmd->w0, "G_MTX_VKA_FILEPATH");
        return false;
    }
    static bool DlVkaHash(I& gfx, GfxCmdSlot* slot) {
        if (!HasFollowing(slot, 1, "G_DL_VKA_HASH")) return Truncated(gfx);
        // With bit 16 set this is a branch to the address in w1 and the hash is not read. Without
        // it the list is called by the hash in the second entry.
        if (Bits(slot->cmd->w0, 16, 1) != 0) {
            const auto ref = gfx.SegAddr(slot->cmd->w1, sizeof(F3DGfx), "G_DL_VKA_HASH");
            if (!ref) return Skip(slot, 1);
            return EnterList(gfx, slot, *ref, true, "G_DL_VKA_HASH");
        }
        const auto bytes = Interpreter::ResourceBytes(gfx.LoadResourceByCrc(slot->cmd[1].w1));
        if (!bytes) return Skip(slot, 1);
        // The call resumes after both words.
        slot->cmd += 1;
        return EnterList(gfx, slot, *bytes, false, "G_DL_VKA_HASH");
    }
    static bool VtxVkaHash(I& gfx, GfxCmdSlot* slot) {
        if (!HasFollowing(slot, 1, "G_VTX_VKA_HASH")) return Truncated(gfx);
        const F3DGfx& cmd = *slot->cmd;
        const std::uint32_t count = Bits(cmd.w0, 12, 8);
        const std::int64_t first = std::int64_t{Bits(cmd.w0, 1, 7)} - count;
        // Small values of w1 are byte offsets into a resource; from 0x100000 upwards w1 is an
        // address and goes through the ordinary vertex path.
        if (cmd.w1 < 0x100000) {
            // Resolved once per command and kept beside the list; the command's words stay as they are.
            auto resolved = gfx.mResolvedReferences.find(slot->cmd);
            if (resolved == gfx.mResolvedReferences.end()) {
                const auto bytes = Interpreter::ResourceBytes(gfx.LoadResourceByCrc(slot->cmd[1].w1));
                if (!bytes) return Skip(slot, 1);
                resolved = gfx.mResolvedReferences.emplace(slot->cmd, *bytes).first;
            }
            const Interpreter::GfxRef& bytes = resolved->second;
            const std::uint64_t offset = cmd.w1;
            // Both sides are tested without adding offset and size, so a large offset cannot wrap
            // around into the valid range.
            if (offset > bytes.available || (bytes.available - offset) / sizeof(F3DVtx) < count) {
                SPDLOG_ERROR("G_VTX_VKA_HASH: {} vertices at offset {} reach past their resource; refused", count, offset);
            } else {
                gfx.GfxSpVertex(count, first, reinterpret_cast<const F3DVtx*>(bytes.data + offset));
            }
        } else {
            Vertices(gfx, cmd.w1, count, first, "G_VTX_VKA_HASH");
        }
        return Skip(slot, 1);
    }
    static bool Marker(I& gfx, GfxCmdSlot* slot) {
        if (!HasFollowing(slot, 1, "G_MARKER")) return Truncated(gfx);
        // Stays on until a list ends. ObjRectangle and BgCopy test it and draw nothing meanwhile;
        // the second entry is skipped unread.
        gfx.mMarkerOn = true;
        return Skip(slot, 1);
    }
    static bool InvalTexCache(I& gfx, GfxCmdSlot* slot) {
        // A zero operand empties the whole texture cache; otherwise the entry for the resolved
        // address is dropped, and no bytes need to be readable there.
        if (slot->cmd->w1 == 0) {
            gfx.TextureCacheClear();
            return false;
        }
        const auto ref = gfx.SegAddr(slot->cmd->w1, 0, "G_INVALTEXCACHE");
        if (ref) gfx.TextureCacheDelete(ref->data);
        return false;
    }
    static bool BranchZVka(I& gfx, GfxCmdSlot* slot) {
        if (!HasFollowing(slot, 1, "G_BRANCH_Z_VKA")) return Truncated(gfx);
        const std::uint32_t index = Bits(slot->cmd->w0, 0, 8);
        const LoadedVertex& vertex = gfx.mRsp->loaded_vertices[index];
        // Bit 1 of the extra geometry mode makes the branch unconditional, so the depth comparison
        // no longer decides.
        const bool always = (gfx.mRsp->extra_geometry_mode & 2) != 0;
        // The limit passes through a signed 32-bit type so that a negative depth keeps its sign
        // before it becomes a float.
        const float limit = static_cast<float>(static_cast<std::int32_t>(slot->cmd->w1));
        // Vertices at the limit still take the branch. If the depth test fails or the resource
        // cannot be loaded, the walk continues after the second entry.
        if (always || vertex.z <= limit) {
            const auto bytes = Interpreter::ResourceBytes(gfx.LoadResourceByCrc(slot->cmd[1].w1));
            if (bytes) return EnterList(gfx, slot, *bytes, true, "G_BRANCH_Z_VKA");
        }
        return Skip(slot, 1);
    }
    static bool MtxVka(I& gfx, GfxCmdSlot* slot) {
        if (!HasFollowing(slot, 1, "G_MTX_VKA")) return Truncated(gfx);
        MatrixFromResource(gfx, gfx.LoadResourceByCrc(slot->cmd[1].w1), slot->cmd->w0, "G_MTX_VKA");
        return Skip(slot, 1);
    }
    static bool SetGrayscale(I& gfx, GfxCmdSlot* slot) {
        gfx.mRdp->grayscale = slot->cmd->w1 != 0;
        return false;
    }
    static bool ExtraGeometryMode(I& gfx, GfxCmdSlot* slot) {
        // Works like GeometryMode: w0 holds the bits to keep and is complemented, w1 the bits to
        // turn on.
        gfx.GfxSpExtraGeometryMode(~Bits(slot->cmd->w0, 0, 24), static_cast<std::uint32_t>(slot->cmd->w1));
        return false;
    }
    static bool CopyFb(I& gfx, GfxCmdSlot* slot) {
        const F3DGfx& cmd = *slot->cmd;
        // The copied flag of a command lives beside the list.
        bool& copied = gfx.mCopiedFramebufferFlags[slot->cmd];
        // Bits 0 to 10 and 11 to 21 are two frame buffer numbers and bit 22 is a switch. The flag
        // is keyed by the command's address, so two copy commands in a list have separate ones.
        gfx.CopyFrameBuffer(static_cast<int>(Bits(cmd.w0, 0, 11)), static_cast<int>(Bits(cmd.w0, 11, 11)),
                            Bits(cmd.w0, 22, 1) != 0, &copied);
        return false;
    }
    static bool DlIndex(I& gfx, GfxCmdSlot* slot) {
        const std::uint64_t word = slot->cmd->w1;
        // The top byte of the low 32 bits names the segment and the other 24 bits a command index,
        // not a byte offset.
        const std::uint32_t segment = Bits(word, 24, 8);
        const std::uint64_t index = Bits(word, 0, 24);
        if (segment >= Interpreter::kSegmentCount || gfx.mSegmentTable[segment].data == nullptr) {
            SPDLOG_ERROR("G_DL_INDEX: segment {} holds no buffer; refused", segment);
            return false;
        }
        const auto& buffer = gfx.mSegmentTable[segment];
        // Index 10 is byte 160, as a command takes 16 bytes. The product of a 24-bit index and 16
        // cannot overflow in 64 bits.
        const std::uint64_t offset = index * sizeof(F3DGfx);
        // Comparing the offset first keeps the subtraction from wrapping, and at least one whole
        // command has to fit.
        if (offset >= buffer.size || buffer.size - offset < sizeof(F3DGfx)) {
            SPDLOG_ERROR("G_DL_INDEX: command {} lies outside segment {}; refused", index, segment);
            return false;
        }
        // The resource travels with the reference, so EnterList can keep the buffer alive during
        // the walk.
        const Interpreter::GfxRef ref{buffer.data + offset, buffer.size - offset, buffer.resource};
        return EnterList(gfx, slot, ref, Bits(slot->cmd->w0, 16, 1) != 0, "G_DL_INDEX");
    }
    static bool ReadFb(I& gfx, GfxCmdSlot* slot) {
        if (!HasFollowing(slot, 1, "G_READFB")) return Truncated(gfx);
        const F3DGfx& cmd = *slot->cmd;
        const std::uint64_t width = slot->cmd[1].w0 & 0xFFFF;
        const std::uint64_t height = slot->cmd[1].w1 & 0xFFFF;
        // Two bytes per pixel; with 16-bit width and height the product fits in 64 bits.
        const std::size_t bytes = static_cast<std::size_t>(width * height * 2);
        const auto ref = gfx.SegAddr(cmd.w1, bytes, "G_READFB");
        if (!ref) return Skip(slot, 1);
        // Loaded resources are shared data that other users read, so just memory without a
        // resource behind it is accepted as a destination.
        if (ref->resource != nullptr) {
            SPDLOG_ERROR("G_READFB: the destination is a loaded resource, which is never written; refused");
            return Skip(slot, 1);
        }
        // Geometry still pending has to reach the frame buffer before it is read back.
        gfx.Flush();
        // A registered caller buffer is the caller's memory, writable by its contract.
        auto* pixels = reinterpret_cast<std::uint16_t*>(const_cast<std::uint8_t*>(ref->data));
        if (reinterpret_cast<std::uintptr_t>(pixels) % alignof(std::uint16_t) != 0) {
            SPDLOG_ERROR("G_READFB: the destination is not 16-bit aligned; refused");
            return Skip(slot, 1);
        }
        gfx.mRenderingApi->ReadFramebufferToCPU(static_cast<int>(Bits(cmd.w0, 0, 8)), static_cast<std::uint32_t>(width),
                                                static_cast<std::uint32_t>(height), pixels);
        if (Bits(cmd.w0, 8, 1) != 0) {
            // Bit 8 asks for swapped bytes: 0x1234 becomes 0x3412. The cast removes the bits that
            // the left shift pushes above 16.
            for (std::size_t i = 0; i < bytes / 2; ++i) pixels[i] = static_cast<std::uint16_t>((pixels[i] << 8) | (pixels[i] >> 8));
        }
        return Skip(slot, 1);
    }
    static bool RegBlendedTex(I& gfx, GfxCmdSlot* slot) {
        if (!HasFollowing(slot, 1, "G_REGBLENDEDTEX")) return Truncated(gfx);
        const auto name = PathText(gfx, slot->cmd->w1, "G_REGBLENDEDTEX");
        if (!name) return Skip(slot, 1);
        if (!Vorn::ResourceManager::VkaSignatureCheck(name->c_str())) {
            SPDLOG_ERROR("VKA_G_REGBLENDEDTEX: Texture is not a valid VKA resource name, unable to register blended texture");
            return Skip(slot, 1);
        }
        // Drops the seven characters of the archive prefix, so the registration is keyed by the
        // bare path, while loading further down uses the full name.
        const std::string path = name->substr(7);
        // A zero second word removes an earlier registration; the mask word is not looked at in
        // that case.
        if (slot->cmd[1].w1 == 0) {
            gfx.UnregisterBlendedTexture(path);
            return Skip(slot, 1);
        }
        // The mask is one byte per texel of the texture; the replacement a texture resource.
        const auto texture = std::dynamic_pointer_cast<Fast::Texture>(gfx.LoadResourceByPath(*name));
        const auto replacement = gfx.SegString(slot->cmd[1].w1, "G_REGBLENDEDTEX");
        std::shared_ptr<Vorn::IResource> replacementResource =
            replacement ? gfx.LoadResourceByPath(*replacement) : nullptr;
        std::vector<std::uint8_t> mask;
        // The mask size follows from the texture, so without a loaded texture there is no way to
        // bound the read and the mask stays empty.
        if (texture != nullptr && slot->cmd[1].w0 != 0) {
            const std::size_t texels = std::size_t{texture->Width} * texture->Height;
            const auto maskRef = gfx.SegAddr(slot->cmd[1].w0, texels, "G_REGBLENDEDTEX");
            // The bytes are copied, so the registration does not depend on the list's memory
            // afterwards.
            if (maskRef) mask.assign(maskRef->data, maskRef->data + texels);
        }
        // Registration goes ahead even with an empty mask or a null replacement.
        gfx.RegisterBlendedTexture(path, std::move(mask), std::move(replacementResource));
        return Skip(slot, 1);
    }
    static bool MovememHash(I& gfx, GfxCmdSlot* slot) {
        if (!HasFollowing(slot, 1, "VKA_G_MOVEMEM_HASH")) return Truncated(gfx);
        // The data comes from the resource whose hash is in the second entry, so the first entry
        // has w1 free for the index.
        const auto bytes = Interpreter::ResourceBytes(gfx.LoadResourceByCrc(slot->cmd[1].w1));
        if (!bytes) return Skip(slot, 1);
        const auto index = static_cast<std::uint8_t>(Bits(slot->cmd->w1, 24, 8));
        const auto offset = static_cast<std::uint8_t>(Bits(slot->cmd->w1, 16, 8));
        if (ucode_handler_index == UcodeHandlers::F3dex2) {
            gfx.GfxSpMovememF3dex2(index, offset, *bytes);
        } else {
            gfx.GfxSpMovememF3d(index, offset, *bytes);
        }
        return Skip(slot, 1);
    }
    static bool PushShader(I& gfx, GfxCmdSlot* slot) {
        const auto ref = gfx.SegAddr(slot->cmd->w1, 1, "G_PUSH_SHADER");
        const char* text = ref ? reinterpret_cast<const char*>(ref->data) : nullptr;
        // The order matters: a resolved address first, then a terminator inside the buffer, and
        // the signature check last because it reads the text as a C string.
        if (text == nullptr || std::memchr(text, 0, ref->available) == nullptr ||
            !Vorn::ResourceManager::VkaSignatureCheck(text)) {
            SPDLOG_ERROR("G_PUSH_SHADER: Shader is not a valid VKA resource name, unable to register push shader");
            return false;
        }
        // The path is stored without its seven-character prefix and copied into a string, so the
        // list's memory may change later.
        gfx.PushShader(std::string(text + 7));
        return false;
    }
    static bool PopShader(I& gfx, GfxCmdSlot*) {
        gfx.PopShader();
        return false;
    }

    static std::uint64_t CombineModeFromWords(std::uint64_t w0, std::uint64_t w1);
};

// The combine mode packs, from bit 0: cycle 1 colour a (4 bits), b (4), c (5), d (3); cycle 1 alpha
// a, b, c, d (3 each); then cycle 2 the same way.
std::uint64_t GfxCommandHandlers::CombineModeFromWords(std::uint64_t w0, std::uint64_t w1) {
    // The fields of a cycle are scattered over both words, and this gathers them in the order a,
    // b, c, d. Widths 4, 4, 5 and 3 fill 16 bits.
    const std::uint64_t colour0 = Bits(w0, 20, 4) | (Bits(w1, 28, 4) << 4) | (Bits(w0, 15, 5) << 8) | (Bits(w1, 15, 3) << 13);
    const std::uint64_t alpha0 = Bits(w0, 12, 3) | (Bits(w1, 12, 3) << 3) | (Bits(w0, 9, 3) << 6) | (Bits(w1, 9, 3) << 9);
    const std::uint64_t colour1 = Bits(w0, 5, 4) | (Bits(w1, 24, 4) << 4) | (Bits(w0, 0, 5) << 8) | (Bits(w1, 6, 3) << 13);
    // In the second alpha group a and c come from w1 too, whereas the first group takes them from
    // w0.
    const std::uint64_t alpha1 = Bits(w1, 21, 3) | (Bits(w1, 3, 3) << 3) | (Bits(w1, 18, 3) << 6) | (Bits(w1, 0, 3) << 9);
    // The offsets 0, 16, 28 and 44 are the ones GenerateCC uses to take the mode apart, so the two
    // must change together. 56 bits are used in total.
    return colour0 | (alpha0 << 16) | (colour1 << 28) | (alpha1 << 44);
}

namespace {

using H = GfxCommandHandlers;

// The F3D-family commands shared by F3D and F3DEX.
GfxOpcodeTable F3dCommon() {
    // Value initialisation leaves a null handler in entries not named here, and a null handler is
    // what marks an opcode as unknown.
    GfxOpcodeTable t{};
    t[0x00] = {"G_SPNOOP", &H::SpNoop};
    t[0xC0] = {"G_NOOP", &H::Noop};
    t[0x01] = {"G_MTX", &H::Mtx};
    t[0x03] = {"G_MOVEMEM", &H::Movemem};
    t[0x04] = {"G_VTX", &H::Vtx};
    t[0x06] = {"G_DL", &H::Dl};
    t[0xB1] = {"G_TRI2", &H::Tri2};
    t[0xB2] = {"G_MODIFYVTX", &H::ModifyVtx};
    t[0xB4] = {"mRdpHALF_1", &H::Nothing};
    t[0xB6] = {"G_CLEARGEOMETRYMODE", &H::ClearGeometryMode};
    t[0xB7] = {"G_SETGEOMETRYMODE", &H::SetGeometryMode};
    t[0xB8] = {"G_ENDDL", &H::EndDl};
    t[0xB9] = {"G_SETOTHERMODE_L", &H::SetOtherModeL};
    t[0xBA] = {"G_SETOTHERMODE_H", &H::SetOtherModeH};
    t[0xBB] = {"G_TEXTURE", &H::Texture};
    t[0xBC] = {"G_MOVEWORD", &H::Moveword};
    t[0xBD] = {"G_POPMTX", &H::PopMtx};
    // Accepted without culling: the list simply goes on and its geometry is processed.
    t[0xBE] = {"G_CULLDL", &H::Nothing};
    t[0xBF] = {"G_TRI1", &H::Tri1};
    return t;
}

}  // namespace

const GfxOpcodeTable f3dHandlers = F3dCommon();

// Adds the quad command to the shared set. Other differences from F3D, such as index scaling, are
// resolved inside the handlers by the current family.
const GfxOpcodeTable f3dexHandlers = [] {
    GfxOpcodeTable t = F3dCommon();
    t[0xB5] = {"G_QUAD", &H::Tri2};
    return t;
}();

// Built from scratch, since this family assigns different opcodes: 0x01 loads vertices here but is
// the matrix command in the older tables.
const GfxOpcodeTable f3dex2Handlers = [] {
    GfxOpcodeTable t{};
    t[0xE0] = {"G_SPNOOP", &H::Noop};
    t[0x00] = {"G_NOOP", &H::Noop};
    t[0xDA] = {"G_MTX", &H::Mtx};
    t[0xDC] = {"G_MOVEMEM", &H::Movemem};
    t[0x01] = {"G_VTX", &H::Vtx};
    t[0xDE] = {"G_DL", &H::Dl};
    t[0x06] = {"G_TRI2", &H::Tri2};
    t[0x02] = {"G_MODIFYVTX", &H::ModifyVtx};
    t[0x07] = {"G_QUAD", &H::Tri2};
    t[0xD9] = {"G_GEOMETRYMODE", &H::GeometryMode};
    t[0xDF] = {"G_ENDDL", &H::EndDl};
    t[0xE2] = {"G_SETOTHERMODE_L", &H::SetOtherModeL};
    t[0xE3] = {"G_SETOTHERMODE_H", &H::SetOtherModeH};
    t[0xD7] = {"G_TEXTURE", &H::Texture};
    t[0xDB] = {"G_MOVEWORD", &H::Moveword};
    t[0xD8] = {"G_POPMTX", &H::PopMtx};
    t[0x03] = {"G_CULLDL", &H::Nothing};
    t[0x05] = {"G_TRI1", &H::Tri1};
    return t;
}();

// The numbers overlap with F3DEX2, so 0x01 is a sprite here and a vertex load there. Which one
// applies depends on ucode_handler_index at the time of the command.
const GfxOpcodeTable s2dexHandlers = [] {
    GfxOpcodeTable t{};
    t[0x01] = {"G_OBJ_RECTANGLE", &H::ObjRectangle};
    t[0x09] = {"G_BG_1CYC", &H::Bg1Cyc};
    t[0x0A] = {"G_BG_COPY", &H::BgCopy};
    t[0x0B] = {"G_OBJ_RENDERMODE", &H::Nothing};
    t[0xDA] = {"G_OBJ_RECTANGLE_R", &H::Nothing};
    t[0xDE] = {"G_DL", &H::Dl};
    t[0xDF] = {"G_ENDDL", &H::EndDl};
    return t;
}();

// Rasteriser commands do not depend on the family, so one table serves them all. Its opcodes must
// stay clear of the family tables, because name lookup consults this table first.
const GfxOpcodeTable rdpHandlers = [] {
    GfxOpcodeTable t{};
    t[0x45] = {"G_SETTILESIZE_INTERP", &H::SetTileSizeInterp};
    t[0x46] = {"G_SETTARGETINTERPINDEX", &H::SetTargetInterpIndex};
    t[0xE4] = {"G_TEXRECT", &H::TexRect};
    t[0xE5] = {"G_TEXRECTFLIP", &H::TexRectFlip};
    t[0xE6] = {"mRdpLOADSYNC", &H::Nothing};
    t[0xE7] = {"mRdpPIPESYNC", &H::Nothing};
    t[0xE8] = {"mRdpTILESYNC", &H::Nothing};
    t[0xE9] = {"mRdpFULLSYNC", &H::Nothing};
    t[0xEA] = {"G_SETKEYGB", &H::SetKeyGb};
    t[0xEB] = {"G_SETKEYR", &H::SetKeyR};
    t[0xEC] = {"G_SETCONVERT", &H::SetConvert};
    t[0xED] = {"G_SETSCISSOR", &H::SetScissor};
    t[0xEE] = {"G_SETPRIMDEPTH", &H::SetPrimDepth};
    t[0xEF] = {"mRdpSETOTHERMODE", &H::RdpSetOtherMode};
    t[0xF0] = {"G_LOADTLUT", &H::LoadTlut};
    t[0xF2] = {"G_SETTILESIZE", &H::SetTileSize};
    t[0xF3] = {"G_LOADBLOCK", &H::LoadBlock};
    t[0xF4] = {"G_LOADTILE", &H::LoadTile};
    t[0xF5] = {"G_SETTILE", &H::SetTile};
    t[0xF6] = {"G_FILLRECT", &H::FillRect};
    t[0xF7] = {"G_SETFILLCOLOR", &H::SetFillColor};
    t[0xF8] = {"G_SETFOGCOLOR", &H::SetFogColor};
    t[0xF9] = {"G_SETBLENDCOLOR", &H::SetBlendColor};
    t[0xFA] = {"G_SETPRIMCOLOR", &H::SetPrimColor};
    t[0xFB] = {"G_SETENVCOLOR", &H::SetEnvColor};
    t[0xFC] = {"G_SETCOMBINE", &H::SetCombine};
    t[0xFD] = {"G_SETTIMG", &H::SetTimg};
    t[0xFE] = {"G_SETZIMG", &H::SetZimg};
    t[0xFF] = {"G_SETCIMG", &H::SetCimg};
    return t;
}();

// The system's own commands, found before those of the other tables in name lookup. An opcode
// added here would therefore hide the name of a family command with the same number.
const GfxOpcodeTable vkaHandlers = [] {
    GfxOpcodeTable t{};
    t[0x20] = {"G_SETTIMG_VKA_HASH", &H::SetTimgVkaHash};
    t[0x21] = {"G_SETFB", &H::SetFb};
    t[0x22] = {"G_RESETFB", &H::ResetFb};
    t[0x23] = {"G_SETTIMG_FB", &H::SetTimgFb};
    t[0x24] = {"G_VTX_VKA_FILEPATH", &H::VtxVkaFilepath};
    t[0x25] = {"G_SETTIMG_VKA_FILEPATH", &H::SetTimgVkaFilepath};
    t[0x26] = {"G_TRI1_VKA", &H::Tri1Vka};
    t[0x27] = {"G_DL_VKA_FILEPATH", &H::DlVkaFilepath};
    t[0x28] = {"G_PUSHCD", &H::PushCd};
    t[0x29] = {"G_MTX_VKA_FILEPATH", &H::MtxVkaFilepath};
    t[0x31] = {"G_DL_VKA_HASH", &H::DlVkaHash};
    t[0x32] = {"G_VTX_VKA_HASH", &H::VtxVkaHash};
    t[0x33] = {"G_MARKER", &H::Marker};
    t[0x34] = {"G_INVALTEXCACHE", &H::InvalTexCache};
    t[0x35] = {"G_BRANCH_Z_VKA", &H::BranchZVka};
    t[0x36] = {"G_MTX_VKA", &H::MtxVka};
    t[0x37] = {"G_TEXRECT_WIDE", &H::TexRectWide};
    t[0x38] = {"G_FILLWIDERECT", &H::FillWideRect};
    t[0x39] = {"G_SETGRAYSCALE", &H::SetGrayscale};
    t[0x3A] = {"G_EXTRAGEOMETRYMODE", &H::ExtraGeometryMode};
    t[0x3B] = {"G_COPYFB", &H::CopyFb};
    t[0x3C] = {"G_IMAGERECT", &H::ImageRect};
    t[0x3D] = {"G_DL_INDEX", &H::DlIndex};
    t[0x3E] = {"G_READFB", &H::ReadFb};
    t[0x3F] = {"G_REGBLENDEDTEX", &H::RegBlendedTex};
    t[0x40] = {"G_SETINTENSITY", &H::SetIntensity};
    t[0x42] = {"VKA_G_MOVEMEM_HASH", &H::MovememHash};
    t[0x43] = {"G_PUSH_SHADER", &H::PushShader};
    t[0x44] = {"G_POP_SHADER", &H::PopShader};
    t[0x47] = {"G_LOADBLOCK_WIDE", &H::LoadBlockWide};
    t[0x48] = {"G_VTX_WIDE", &H::VtxWide};
    t[0x49] = {"G_TRI1_WIDE", &H::Tri1Wide};
    return t;
}();

// Indexed by the value of UcodeHandlers, so the order has to follow that enumeration. Each
// alternate shares the table of its base family. Identifiers from 6 up must be rejected before
// indexing.
const std::array<const GfxOpcodeTable*, 6> ucode_handlers = {&f3dHandlers,   &f3dHandlers,    &f3dexHandlers,
                                                             &f3dexHandlers, &f3dex2Handlers, &s2dexHandlers};

// The two records describe the same attributes in the older and the F3DEX2 encoding. In both, the
// last value is the union of the two before it, as in 0x1000 | 0x2000 = 0x3000.
const GfxUcodeAttributes f3dexAttrHandler = {1, 2, 4, 0x1000, 0x2000, 0x3000};
const GfxUcodeAttributes f3dex2AttrHandler = {4, 2, 1, 0x200, 0x400, 0x600};
const std::array<const GfxUcodeAttributes*, 6> ucode_attr_handlers = {
    &f3dexAttrHandler, &f3dexAttrHandler, &f3dexAttrHandler, &f3dexAttrHandler, &f3dex2AttrHandler, &f3dex2AttrHandler};

const GfxUcodeAttributes& CurrentUcodeAttributes() {
    const auto index = static_cast<std::uint32_t>(ucode_handler_index);
    // An identifier outside the six families falls back to the F3DEX2 attributes, so callers get a
    // valid reference whatever was loaded.
    return index < ucode_attr_handlers.size() ? *ucode_attr_handlers[index] : f3dex2AttrHandler;
}

const char* GfxGetOpcodeName(std::int8_t opcode) {
    // Opcodes arrive signed, so 0xDE comes in as -34. The conversion turns it back into 222, a
    // valid table index.
    const auto index = static_cast<std::uint8_t>(opcode);
    // Searches the system table, then the rasteriser table, then the current family. The first two
    // do not need a valid family, so their names are found under an unknown one too.
    if (vkaHandlers[index].handler != nullptr) return vkaHandlers[index].name;
    if (rdpHandlers[index].handler != nullptr) return rdpHandlers[index].name;
    const auto family = static_cast<std::uint32_t>(ucode_handler_index);
    // Tested before ucode_handlers is indexed, since it has six entries. The caller gets null and
    // has to cope with a missing name.
    if (family > 5) {
        SPDLOG_CRITICAL("Unhandled OP code: 0x{:X}, invalid ucode: {}", index, family);
        return nullptr;
    }
    const GfxOpcodeEntry& entry = (*ucode_handlers[family])[index];
    if (entry.handler == nullptr) {
        SPDLOG_CRITICAL("Unhandled OP code: 0x{:X}, for loaded ucode: {}", index, family);
        return nullptr;
    }
    return entry.name;
}

}  // namespace Fast
