// ns per CPU evaluation of a combiner program and per generated fragment-lighting source.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_native/shader/fragment/pica_tev_program.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_lighting_source.h"

namespace {

using namespace Fast::Renderer3ds;

// Decodable programs of all-random valid fields.
std::vector<PicaTevProgram> RandomPrograms(std::size_t count) {
    // The modulus used for each table below has to equal its length: 10 for sources and modifiers,
    // 8 for alpha operations.
    static constexpr std::uint32_t kSources[] = {0, 1, 2, 3, 4, 5, 6, 13, 14, 15};
    static constexpr std::uint32_t kModifiers[] = {0, 1, 2, 3, 4, 5, 8, 9, 12, 13};
    static constexpr std::uint32_t kAlphaOperations[] = {0, 1, 2, 3, 4, 5, 8, 9};
    std::mt19937 random(11);
    std::vector<PicaTevProgram> programs;
    std::vector<std::uint32_t> registers(768);
    // Counts accepted programs, not attempts. A register set that DecodePicaTevProgram answers
    // with a non-zero result is dropped and new values are drawn, so the returned vector has
    // exactly the requested size.
    while (programs.size() < count) {
        for (const std::uint32_t base : kPicaTevStageBases) {
            std::uint32_t sources = 0;
            std::uint32_t operands = 0;
            for (unsigned input = 0; input < 3; ++input) {
                // Each input fills one 4-bit field in the low half and one in the high half: input
                // 2 uses bits 8 to 11 and 24 to 27.
                sources |= kSources[random() % 10] << (4 * input) | kSources[random() % 10] << (16 + 4 * input);
                // The modifiers occupy bits 0 to 11. The second value stays below 8, so it fits
                // the 4-bit steps that start at bit 12.
                operands |= kModifiers[random() % 10] << (4 * input) | (random() % 8) << (12 + 4 * input);
            }
            registers[base] = sources;
            registers[base + 1] = operands;
            registers[base + 2] = (random() % 10) | kAlphaOperations[random() % 8] << 16;
            registers[base + 4] = (random() % 4) | (random() % 4) << 16;
        }
        // Only bits 8 to 15 are random; the mask keeps the rest of the register at zero.
        registers[0x0E0] = random() & 0xFF00u;
        PicaTevProgram program;
        if (DecodePicaTevProgram(registers, program) == 0) programs.push_back(program);
    }
    return programs;
}

void BM_EvaluatePicaTevProgram(benchmark::State& state) {
    const std::vector<PicaTevProgram> programs = RandomPrograms(64);
    // Filled once with values from 0 up to 1 and then left unchanged, so timing differences come
    // from the programs, not from the inputs. The seed 12 repeats the same values on each run.
    PicaTevInputs inputs;
    std::mt19937 random(12);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (auto* color : {&inputs.primary, &inputs.primary_fragment, &inputs.secondary_fragment, &inputs.buffer_color}) {
        for (float& c : *color) c = unit(random);
    }
    for (auto& texture : inputs.textures) {
        for (float& c : texture) c = unit(random);
    }
    for (auto& constant : inputs.constants) {
        for (float& c : constant) c = unit(random);
    }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EvaluatePicaTevProgram(programs[next], inputs));
        // Steps through the 64 programs in turn, so the result averages over many stage settings
        // and no single program is evaluated repeatedly. The remainder needs a non-empty list.
        next = (next + 1) % programs.size();
    }
}
BENCHMARK(BM_EvaluatePicaTevProgram);

// Lighting with every table in use; range(0) selects parametric text.
void BM_GenerateFragmentLightingSource(benchmark::State& state) {
    auto packet = std::make_unique<TavroNativeGame::TavroPicaDrawPacket>();
    packet->registers[0x08F] = 1;
    packet->registers[0x1C2] = 7;
    packet->registers[0x1C3] = 8u << 4;
    // Arg(0) generates the non-parametric text and Arg(1) the parametric one, from the same
    // registers, so the two rows can be compared directly.
    const bool parametric = state.range(0) != 0;
    std::string declarations;
    std::string body;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TavroNativeGame::GenerateTavroPicaFragmentLightingSource(
            *packet, "pica_bump", "pica_shadow", declarations, body, nullptr,
            TavroNativeGame::TavroPicaShaderBuildPurpose::OfflineRegisterOnly, parametric));
    }
    // Read after the loop, so it gives the combined length of both texts as the last call left
    // them.
    state.counters["bytes"] = static_cast<double>(declarations.size() + body.size());
}
BENCHMARK(BM_GenerateFragmentLightingSource)->Arg(0)->Arg(1);

}  // namespace
