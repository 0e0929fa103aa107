/*
 * Packs display list commands into their two words and runs them on an interpreter whose rendering
 * API records what it is given. Tests bind vectors to segments with Executor::Segment, build a
 * list from the command helpers and Seg addresses, and pass it to Executor::Run. They then read
 * the draws, uploads and calls from api_, which keep adding up until a test clears them. The
 * helpers do not check their arguments, so a value too large for its field spills into its
 * neighbours.
 */
#pragma once

// Display lists built in test code, and an interpreter on the recording rendering API that keeps
// what it drew and uploaded.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fast/interpreter/display_list.h"
#include "fast/interpreter/gfx_functions.h"
#include "fast/interpreter/interpreter.h"
#include "tavro_test/recording_gfx_rendering_api.h"
#include "tavro_test/recording_gfx_window_backend.h"

namespace dl_test {

// Keeps the floats of every draw and the texels of every upload.
class DrawRecordingApi : public tavro_test::RecordingGfxRenderingAPI {
public:
    // One flush of the vertex buffer. Dividing the floats by three times the triangles gives the
    // floats per vertex.
    struct Draw {
        std::vector<float> floats;
        std::uint64_t triangles;
    };
    struct Upload {
        std::vector<std::uint8_t> rgba;
        std::uint32_t width;
        std::uint32_t height;
    };
    // Not emptied by ClearCalls, which belongs to the base class. A test that looks at one run
    // alone has to clear these two vectors itself.
    std::vector<Draw> draws;
    std::vector<Upload> uploads;

    // Calls the base first so that the draw also appears in the call log, then copies the floats
    // so that the record does not depend on the caller's buffer after the call.
    void DrawTriangles(float* vertices, std::uint64_t floatCount, std::uint64_t triangleCount) override {
        RecordingGfxRenderingAPI::DrawTriangles(vertices, floatCount, triangleCount);
        draws.push_back({std::vector<float>(vertices, vertices + floatCount), triangleCount});
    }
    void UploadTexture(const std::uint8_t* rgba8, std::uint32_t width, std::uint32_t height) override {
        RecordingGfxRenderingAPI::UploadTexture(rgba8, width, height);
        // Four bytes a texel. The width is widened to size_t first so that the product is not
        // computed in 32 bits.
        uploads.push_back({std::vector<std::uint8_t>(rgba8, rgba8 + std::size_t{width} * height * 4), width, height});
    }
    std::uint64_t Triangles() const {
        std::uint64_t total = 0;
        for (const Draw& draw : draws) total += draw.triangles;
        return total;
    }
    // Compares the whole name and ignores the arguments. Calls made before the last ClearCalls are
    // not counted.
    std::size_t Count(const std::string& name) const {
        std::size_t count = 0;
        for (const auto& call : Calls()) count += call.name == name ? 1 : 0;
        return count;
    }
};

// The opcode fills bits 24 to 31 and rest is ORed in below it, so rest must stay under bit 24:
// Op(0xDA, 3) is 0xDA000003.
constexpr std::uint64_t Op(std::uint8_t opcode, std::uint64_t rest = 0) { return (std::uint64_t{opcode} << 24) | rest; }
// A segmented address: segment, byte offset, bit 0 set.
constexpr std::uint64_t Seg(std::uint32_t segment, std::uint32_t offset) {
    return (std::uint64_t{segment} << 24) | offset | 1;
}

// F3DEX2 commands.
inline Fast::F3DGfx Mtx(std::uint8_t rawFlags, std::uint64_t address) { return {Op(0xDA, rawFlags), address}; }
// 4 selects the projection matrix, and 2 replaces the current matrix instead of multiplying with
// it.
inline constexpr std::uint8_t kProjectionLoad = 4 | 2 | 1;  // the push bit is inverted: 1 is no push
inline constexpr std::uint8_t kModelviewLoad = 2 | 1;
// With bit 0 clear the current modelview is saved first, and PopMtx can bring it back.
inline constexpr std::uint8_t kModelviewPushLoad = 2;
// Stores the count and the index after the last vertex, not the first index, which the reader has
// to get back by subtracting. Vtx(3, 0, address) has the first word 0x01003006.
inline Fast::F3DGfx Vtx(std::uint32_t count, std::uint32_t first, std::uint64_t address) {
    return {Op(0x01, (std::uint64_t{count} << 12) | (std::uint64_t{first + count} << 1)), address};
}
// Indices are stored doubled, one to a byte, so Tri1(0, 1, 2) gives 0x05000204 and an index above
// 127 does not fit.
inline Fast::F3DGfx Tri1(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return {Op(0x05, (std::uint64_t{a * 2} << 16) | (std::uint64_t{b * 2} << 8) | (c * 2)), 0};
}
inline Fast::F3DGfx Dl(std::uint64_t address, bool branch = false) { return {Op(0xDE, branch ? 1u << 16 : 0), address}; }
// The operand is in bytes, at 64 to a matrix, hence the shift by 6.
inline Fast::F3DGfx PopMtx(std::uint32_t count) { return {Op(0xD8), std::uint64_t{count} << 6}; }
// keep is a mask of the mode bits that survive; set is then ORed in. Cutting keep to 24 bits lets
// a caller pass an inverted mask without disturbing the opcode.
inline Fast::F3DGfx GeometryMode(std::uint32_t keep, std::uint32_t set) { return {Op(0xD9, keep & 0xFFFFFF), set}; }
inline Fast::F3DGfx EndDl() { return {Op(0xDF), 0}; }
inline Fast::F3DGfx LoadUcode(std::uint32_t family) { return {Op(0xDD, family), 0}; }
inline Fast::F3DGfx OtherMode(std::uint32_t high, std::uint32_t low) { return {Op(0xEF, high & 0xFFFFFF), low}; }
inline Fast::F3DGfx Moveword(std::uint8_t index, std::uint16_t offset, std::uint64_t data) {
    return {Op(0xDB, (std::uint64_t{index} << 16) | offset), data};
}
// The combine mode whose colour and alpha are TEXEL0 in the first cycle (d = 1, the rest zero).
inline Fast::F3DGfx CombineTexel0() { return {Op(0xFC), (1u << 15) | (1u << 9)}; }
// width must be at least 1: it is stored less one, and 0 would wrap round and set every bit of the
// low word.
inline Fast::F3DGfx SetTimg(std::uint8_t fmt, std::uint8_t siz, std::uint32_t width, std::uint64_t address) {
    return {Op(0xFD, (std::uint64_t{fmt} << 21) | (std::uint64_t{siz} << 19) | (width - 1)), address};
}
// The two constant 2s ask for clamping on both axes, so tiles made here never repeat or mirror.
inline Fast::F3DGfx SetTile(std::uint8_t fmt, std::uint8_t siz, std::uint32_t lineWords, std::uint32_t tmem,
                            std::uint8_t tile, std::uint8_t palette = 0) {
    return {Op(0xF5, (std::uint64_t{fmt} << 21) | (std::uint64_t{siz} << 19) | (std::uint64_t{lineWords} << 9) | tmem),
            (std::uint64_t{tile} << 24) | (std::uint64_t{palette} << 20) | (2u << 18) | (2u << 8)};
}
// Unlike SetTimg and SetTileSize, this takes the count already reduced by one: four texels are
// LoadBlock(7, 3).
inline Fast::F3DGfx LoadBlock(std::uint8_t tile, std::uint32_t texelsMinusOne) {
    return {Op(0xF3), (std::uint64_t{tile} << 24) | (std::uint64_t{texelsMinusOne} << 12)};
}
// The upper left corner stays at 0. The lower right one is inclusive and in quarter texels, so a
// width of 4 is stored as 3 * 4 = 12.
inline Fast::F3DGfx SetTileSize(std::uint8_t tile, std::uint32_t width, std::uint32_t height) {
    return {Op(0xF2), (std::uint64_t{tile} << 24) | (std::uint64_t{(width - 1) * 4} << 12) | ((height - 1) * 4)};
}

// A 16.16 matrix record from a row-major float matrix.
inline Fast::MtxS Fixed(const float (&m)[16]) {
    Fast::MtxS out{};
    for (int i = 0; i < 16; ++i) {
        const auto value = static_cast<std::int32_t>(m[i] * 65536.0f);
        out.integer[i] = static_cast<std::int16_t>(value >> 16);
        out.fraction[i] = static_cast<std::uint16_t>(value & 0xFFFF);
    }
    return out;
}
inline Fast::MtxS Identity() {
    return Fixed({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}
// The offsets sit in the last row, because vertices are multiplied as row vectors.
inline Fast::MtxS Translate(float x, float y, float z) {
    return Fixed({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
}

inline Fast::F3DVtx Vertex(std::int16_t x, std::int16_t y, std::int16_t z, std::uint8_t alpha = 255) {
    return {{x, y, z}, 0, {0, 0}, {255, 255, 255, alpha}};
}

// An interpreter at 320 x 240 whose lists reach their data through segments 1 to 3.
class Executor {
public:
    // The backend's size is set before Init, which receives the backend. Clearing the calls comes
    // last, so tests count only what their own lists cause and not the setup.
    Executor() {
        backend_.width = 320;
        backend_.height = 240;
        interpreter_->Init(&backend_, &api_, "Game", false, 320, 240, 0, 0);
        interpreter_->mGameWindowViewport = {0, 0, 320, 240};
        interpreter_->SetGfxDebugger(debugger_);
        Fast::gfx_set_target_ucode(Fast::UcodeHandlers::F3dex2);
        interpreter_->StartFrame();
        api_.ClearCalls();
    }
    // A test may have registered this interpreter as the global instance. That is undone here,
    // before the API and the backend it points to are destroyed.
    ~Executor() { Fast::GfxSetInstance(nullptr); }

    template <typename T>
    void Segment(std::uint32_t segment, std::vector<T>& data) {
        interpreter_->SetSegment(segment, data.data(), data.size() * sizeof(T));
    }
    void Run(std::vector<Fast::F3DGfx>& list,
             const std::unordered_map<Fast::MtxS*, Fast::MtxF>& replacements = {}) {
        // The outermost list has to be a known buffer too, and its size lets the walk notice a
        // list without an end.
        interpreter_->RegisterBuffer(list.data(), list.size() * sizeof(Fast::F3DGfx));
        interpreter_->Run(list.data(), replacements);
    }

    // The order of these members matters: backend_ takes the address of api_, and interpreter_
    // holds pointers to both, so it is declared after them and released before them.
    DrawRecordingApi api_;
    tavro_test::RecordingGfxWindowBackend backend_{&api_};
    std::shared_ptr<Fast::Interpreter> interpreter_ = std::make_shared<Fast::Interpreter>();
    std::shared_ptr<Fast::GfxDebugger> debugger_ = std::make_shared<Fast::GfxDebugger>();
};

}  // namespace dl_test
