// Reading an embedded SPIR-V pack of 300 pass shaders (once per table, on first use) and looking a
// shader up in the table made from it (once per shader resolution).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fast/spirv/pass_shader_artifacts.h"
#include "fast/spirv/spirv_pack.h"

namespace {

using namespace Fast::Renderer;

// Assembles a pack by hand in memory and times reading it and finding a shader in it. The pack is
// a 16-byte header, a table of 64-byte entries, then names, texts, define records and modules,
// linked by byte offsets from its start. Both benchmarks build it before their timed loop; the
// lookup one also reads it there and turns the entries into artifacts. Each checks its result
// inside the loop, so a failed read or wrong lookup is reported as an error instead of a time.
constexpr std::uint32_t kEntries = 300;
constexpr std::uint32_t kWords = 256;

// The offset is in bytes although the vector holds words; the caller keeps all four bytes inside
// the pack.
void Put(std::vector<std::uint32_t>& pack, std::size_t byte, std::uint32_t value) {
    std::memcpy(reinterpret_cast<std::uint8_t*>(pack.data()) + byte, &value, 4);
}

std::string Text(std::uint32_t i) {
    // Texts of one length that differ only near their end: every compare runs the whole text.
    char number[8];
    // Three digits hold for 0 to 300, which keeps the length equal even for the index one past the
    // last entry.
    std::snprintf(number, sizeof(number), "%03u", i);
    return "#version 450\nlayout(location = 0) in vec2 uv;\nlayout(location = 0) out vec4 color;\n" +
           std::string(1500, ' ') + "void main() { color = vec4(" + number + ".0); }\n";
}

// 300 kind-2 entries, each with its own text, two define records and its own module.
std::vector<std::uint32_t> MakePack() {
    const std::string names = "PASS_TAPSPASS_MODE";  // two names, 9 bytes each
    std::vector<std::string> texts;
    std::size_t textBytes = 0;
    for (std::uint32_t i = 0; i < kEntries; ++i) {
        texts.push_back(Text(i));
        // Rounds up to a whole word, so 1621 bytes would take 1624. The advance of textAt below
        // must round the same way, or the texts would no longer fit the space reserved here.
        textBytes += (texts.back().size() + 3) & ~std::size_t{3};
    }
    const std::size_t tableEnd = 16 + 64 * kEntries;
    const std::size_t namesAt = tableEnd;
    // The 20 bytes are 18 of names and one character for each of the two define values.
    const std::size_t textsAt = namesAt + 20;
    const std::size_t definesAt = textsAt + textBytes;
    const std::size_t payloadsAt = definesAt + 32;
    const std::size_t size = payloadsAt + std::size_t{4} * kWords * kEntries;

    // Each section is a multiple of four bytes, so the division is exact and the modules start on
    // word boundaries. The vector starts zeroed, and bytes not written below stay zero.
    std::vector<std::uint32_t> pack(size / 4);
    auto* bytes = reinterpret_cast<std::uint8_t*>(pack.data());
    std::memcpy(bytes, "SPVK", 4);
    Put(pack, 4, 1);
    Put(pack, 8, kEntries);
    Put(pack, 12, static_cast<std::uint32_t>(size));
    std::memcpy(bytes + namesAt, names.data(), names.size());
    // Each record is name offset, name length, value offset, value length: PASS_TAPS is 4 and
    // PASS_MODE is 1.
    const std::uint32_t records[] = {
        static_cast<std::uint32_t>(namesAt),     9, static_cast<std::uint32_t>(namesAt + 18), 1,
        static_cast<std::uint32_t>(namesAt + 9), 9, static_cast<std::uint32_t>(namesAt + 19), 1};
    std::memcpy(bytes + definesAt, records, sizeof(records));
    bytes[namesAt + 18] = '4';
    bytes[namesAt + 19] = '1';
    std::size_t textAt = textsAt;
    for (std::uint32_t i = 0; i < kEntries; ++i) {
        const std::size_t entry = 16 + 64 * std::size_t{i};
        const std::size_t payload = payloadsAt + std::size_t{4} * kWords * i;
        const std::uint32_t fields[] = {2, 2, 2, 0};
        std::memcpy(bytes + entry, fields, sizeof(fields));
        Put(pack, entry + 40, static_cast<std::uint32_t>(textAt));
        Put(pack, entry + 44, static_cast<std::uint32_t>(texts[i].size()));
        // The entries share one pair of define records, so their texts alone tell them apart in a
        // lookup.
        Put(pack, entry + 48, static_cast<std::uint32_t>(definesAt));
        Put(pack, entry + 52, 2);
        Put(pack, entry + 56, static_cast<std::uint32_t>(payload));
        Put(pack, entry + 60, kWords);
        // The SPIR-V magic number; the other 255 words of the module stay zero.
        Put(pack, payload, 0x07230203);
        std::memcpy(bytes + textAt, texts[i].data(), texts[i].size());
        textAt += (texts[i].size() + 3) & ~std::size_t{3};
    }
    return pack;
}

std::span<const std::uint8_t> Bytes(const std::vector<std::uint32_t>& pack) {
    // A view of the vector's storage, so the pack must outlive it and not be resized meanwhile.
    return {reinterpret_cast<const std::uint8_t*>(pack.data()), pack.size() * 4};
}

void BM_ReadSpirvPack300(benchmark::State& state) {
    const std::vector<std::uint32_t> pack = MakePack();
    for (auto _ : state) {
        std::vector<SpirvPackEntry> entries = ReadSpirvPack(Bytes(pack), nullptr);
        if (entries.size() != kEntries) state.SkipWithError("the pack did not read");
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(BM_ReadSpirvPack300)->Unit(benchmark::kMicrosecond);

// Looks up entry `state.range(0)` of the table (kEntries: a text that is in none).
void BM_FindPassShaderArtifact(benchmark::State& state) {
    const std::vector<std::uint32_t> pack = MakePack();
    const std::vector<SpirvPackEntry> entries = ReadSpirvPack(Bytes(pack), nullptr);
    std::vector<PassShaderArtifact> artifacts;
    for (const SpirvPackEntry& entry : entries) {
        artifacts.push_back({entry.stage, entry.source, entry.defines, entry.words, entry.variant});
    }
    const auto index = static_cast<std::uint32_t>(state.range(0));
    const std::string text = Text(index);
    // Same names, values and order as the records in MakePack, so a lookup that misses does so
    // because of its text.
    const ShaderDefines defines = {{"PASS_TAPS", "4"}, {"PASS_MODE", "1"}};
    for (auto _ : state) {
        const std::span<const std::uint32_t> words =
            FindPassShaderArtifact(artifacts, text, SpirvStage::Fragment, defines, kRenderPassShaderVariant);
        // An empty result is right just for index 300, whose text is in no entry.
        if (words.empty() != (index == kEntries)) state.SkipWithError("the lookup gave the wrong result");
        benchmark::DoNotOptimize(words.data());
    }
}
// First, middle and last entry show how the cost depends on position; the fourth is a miss.
BENCHMARK(BM_FindPassShaderArtifact)->Arg(0)->Arg(kEntries / 2)->Arg(kEntries - 1)->Arg(kEntries)->ArgName("entry");

}  // namespace
