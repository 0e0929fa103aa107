#include "pica_shader_corpus_recorder.h"

#include <algorithm>
#include <utility>

namespace tavro_test {
namespace {

// Register ranges no generated text reads: addresses and sizes of guest buffers, the upload ports
// whose data reaches the draw through its tables and uniforms instead, and the triggers whose
// left-over values only say where in its command list a draw falls.
struct Range {
    std::uint16_t first;
    std::uint16_t last;
};
constexpr Range kUnread[] = {
    {0x010, 0x010},  // interrupt request
    {0x0AF, 0x0B7},  // procedural texture table ports
    {0x0E8, 0x0EF},  // fog table ports
    {0x111, 0x111},  // framebuffer flush
    {0x1C5, 0x1C5},  // lighting table select
    {0x1C8, 0x1CF},  // lighting table ports
    {0x200, 0x200},  // vertex buffer base address
    {0x227, 0x227},  // index buffer address
    {0x22A, 0x22A},  // first vertex index
    {0x231, 0x231},  // vertex cache clear after a draw
    {0x2C0, 0x2C8},  // vertex float uniform ports
    {0x2CB, 0x2D3},  // vertex program ports
    {0x2D5, 0x2DD},  // vertex operand descriptor ports
    {0x290, 0x298},  // geometry uniform ports
    {0x29B, 0x2A3},  // geometry program ports
    {0x2A5, 0x2AD},  // geometry operand descriptor ports
};

bool Unread(std::size_t index) {
    // The twelve loaders' buffer offsets.
    if (index >= 0x203 && index <= 0x224 && (index - 0x203) % 3 == 0) return true;
    return std::any_of(std::begin(kUnread), std::end(kUnread),
                       [index](const Range& range) { return index >= range.first && index <= range.last; });
}

}  // namespace

PicaShaderCorpusRecorder::PicaShaderCorpusRecorder(std::string prefix, std::string origin)
    : prefix_(std::move(prefix)), origin_(std::move(origin)) {}

Fast::Tavro::PicaShaderCorpusEntry PicaShaderCorpusRecorder::Entry(const TavroNativeGame::TavroPicaDrawPacket& packet,
                                                                   bool surface_lighting) {
    Fast::Tavro::PicaShaderCorpusEntry entry;
    for (std::size_t i = 0; i < packet.registers.size(); ++i) {
        if (packet.registers[i] != 0 && !Unread(i)) {
            entry.registers.emplace_back(static_cast<std::uint16_t>(i), packet.registers[i]);
        }
    }
    const auto& vertex = packet.vertex_shader;
    const std::size_t words = std::min<std::uint64_t>(vertex.program_word_count, TavroNativeGame::kTavroPicaShaderWordCount);
    const std::size_t swizzles =
        std::min<std::uint64_t>(vertex.swizzle_word_count, TavroNativeGame::kTavroPicaShaderWordCount);
    for (std::size_t i = 0; i < words; ++i) entry.vertex_program.push_back(vertex.program[i]);
    for (std::size_t i = 0; i < swizzles; ++i) entry.vertex_swizzles.push_back(vertex.swizzles[i]);
    entry.composition_domain = static_cast<std::uint8_t>(packet.composition_domain);
    entry.composition_layer = packet.composition_layer;
    entry.lighting_luts = packet.lighting_luts != nullptr;
    entry.surface_lighting = surface_lighting;
    return entry;
}

void PicaShaderCorpusRecorder::Observe(const TavroNativeGame::TavroPicaDrawPacket& packet, bool surface_lighting) {
    Fast::Tavro::PicaShaderCorpusEntry entry = Entry(packet, surface_lighting);
    for (const auto& known : corpus_.entries) {
        if (known.registers == entry.registers && known.vertex_program == entry.vertex_program &&
            known.vertex_swizzles == entry.vertex_swizzles && known.composition_domain == entry.composition_domain &&
            known.composition_layer == entry.composition_layer && known.lighting_luts == entry.lighting_luts &&
            known.surface_lighting == entry.surface_lighting) {
            return;
        }
    }
    entry.name = prefix_ + "." + std::to_string(corpus_.entries.size());
    entry.origin = origin_;
    corpus_.entries.push_back(std::move(entry));
}

}  // namespace tavro_test
