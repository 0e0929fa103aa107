// Nanoseconds per consuming draw plan build with a warm shader source cache (programs repeat) and a
// cold one (programs generated), and per full-register hash with 0, 1 and 24 changed blocks.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tavro_native/pica/decode/tavro_pica_canonical_draw_identity.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/planning/tavro_pica_draw_plan_builder.h"

namespace {

using namespace TavroNativeGame;

constexpr std::uint32_t kDp4 = 0x02, kEnd = 0x22;
constexpr std::size_t kPoolSize = 256;

std::uint32_t Dp4(std::uint32_t dest, std::uint32_t uniform, std::uint32_t source, std::uint32_t row) {
    // Shifts bind tighter than the bitwise or, so each argument lands in its own bits: Dp4(0, 2,
    // 0, 2) is 0x08000000 | 0x22000 | 2 = 0x08022002. Nothing is masked, so a source of 32 or more
    // would spill into the uniform's bits.
    return kDp4 << 26 | dest << 21 | (0x20 + uniform) << 12 | source << 7 | row;
}

std::shared_ptr<const std::vector<std::uint8_t>> SharedBytes(std::size_t size) {
    // Parentheses select the constructor taking a count and a fill value. The vector is const, so
    // submissions holding the same pointer cannot change each other's bytes.
    return std::make_shared<const std::vector<std::uint8_t>>(size, std::uint8_t{0x3C});
}

// An indexed model draw: a 4 x 4 transform into o0, position and texture coordinate loaders, one
// 64 x 64 texture whose hashes the texture snapshot cache delivered.
TavroPicaDrawSubmission ModelDraw() {
    TavroPicaDrawSubmission submission;
    submission.submission_id = 1;
    TavroPicaDrawPacket& packet = submission.packet;
    // Each row gets its own low bit, giving 0x6C368, 0x6C364, 0x6C362 and 0x6C361. The
    // instructions below refer to these entries by row number, so the two loops belong together.
    for (std::uint32_t row = 0; row < 4; ++row) packet.vertex_shader.swizzles[row] = 0x6C360 | (8u >> row);
    for (std::uint32_t row = 0; row < 4; ++row) packet.vertex_shader.program[row] = Dp4(0x00, row, 0x00, row);
    packet.vertex_shader.program[4] = kEnd << 26;
    // Four Dp4 words plus the end word. The count has to follow the program if instructions are
    // added.
    packet.vertex_shader.program_word_count = 5;
    packet.vertex_shader.swizzle_word_count = 4;
    packet.registers[0x2BD] = 1;
    packet.registers[0x50] = 0x03020100;
    for (const std::size_t base : {0x0C0, 0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8}) packet.registers[base] = 0x000F000Fu;
    // Must come after the loop, which has just written the common value to this register too.
    packet.registers[0x0C0] = 0x00030003u;
    packet.registers[0x080] = 1;

    TavroPicaDecodedDrawState& state = submission.draw_state;
    state.vertex_shader_output_mask = 1;
    state.attribute_count = 2;
    state.attributes[0] = {3, 3, false};
    state.attributes[1] = {3, 2, false};
    state.vertex_shader_input_permutation[1] = 1;
    // The strides 12 and 8 match the buffer sizes built below, 4,800 and 3,200 bytes, so both
    // loaders hold 400 vertices.
    state.loaders[0] = {0, 0x18000000u, 12, 1, {0}};
    state.loaders[1] = {0, 0x18010000u, 8, 1, {1}};
    state.indexed = true;
    state.indices_are_16_bit = true;
    state.vertex_count = 600;
    state.textures[0] = {true, 64, 64, 0x18100000u, 0};

    std::uint8_t loader = 0;
    // The sizes are listed in loader order, because the slot number simply counts up with the
    // loop. Each snapshot is filled before the next one is appended, so no reference is used after
    // the container has grown.
    for (const std::size_t size : {12 * 400, 8 * 400}) {
        TavroPicaResourceSnapshot& snapshot = submission.resources.emplace_back();
        snapshot.kind = TavroPicaResourceKind::VertexLoader;
        snapshot.slot = loader++;
        snapshot.shared_bytes = SharedBytes(size);
        snapshot.content_version = 5;
    }
    TavroPicaResourceSnapshot& index = submission.resources.emplace_back();
    index.kind = TavroPicaResourceKind::IndexBuffer;
    // Two bytes for each of the 600 indices, agreeing with vertex_count and indices_are_16_bit
    // above.
    index.shared_bytes = SharedBytes(2 * 600);
    index.content_version = 6;
    TavroPicaResourceSnapshot& texture = submission.resources.emplace_back();
    texture.kind = TavroPicaResourceKind::Texture;
    texture.shared_bytes = SharedBytes(64 * 64 * 4);
    texture.content_hash = 7;
    texture.content_identity = 7;
    return submission;
}

void Build(benchmark::State& state, TavroPicaDrawSubmission& submission, TavroPicaVulkanDrawPlan& plan,
           TavroPicaVulkanShaderSourceCache& cache) {
    std::string error;
    // The build uses up the submission's resources, so callers pass a submission that has not been
    // built before. The cache belongs to the caller, and its lifetime decides whether a build is
    // warm or cold.
    if (!BuildTavroPicaVulkanDrawPlanAndConsumeResources(submission, plan, &error, &cache)) {
        state.SkipWithError(error.c_str());
    }
    benchmark::DoNotOptimize(plan.geometry_identity);
}

void ConsumingBuildWarmCache(benchmark::State& state) {
    const TavroPicaDrawSubmission model = ModelDraw();
    TavroPicaVulkanShaderSourceCache cache;
    std::vector<TavroPicaDrawSubmission> pool(kPoolSize, model);
    TavroPicaVulkanDrawPlan plan;
    // One untimed build fills the cache with the model's programs. It uses up entry 0, so the
    // timed loop starts at entry 1 and gets 255 builds before the first refill, then 256 per
    // refill.
    Build(state, pool[0], plan, cache);
    std::size_t next = 1;
    for (auto _ : state) {
        if (next == pool.size()) {
            state.PauseTiming();
            // Overwrites the used entries with fresh copies of the model while the clock is
            // stopped. The cache is left alone and stays warm.
            pool.assign(kPoolSize, model);
            next = 0;
            state.ResumeTiming();
        }
        Build(state, pool[next++], plan, cache);
    }
}
BENCHMARK(ConsumingBuildWarmCache)->Unit(benchmark::kNanosecond);

void ConsumingBuildColdCache(benchmark::State& state) {
    const TavroPicaDrawSubmission model = ModelDraw();
    TavroPicaVulkanDrawPlan plan;
    for (auto _ : state) {
        state.PauseTiming();
        TavroPicaDrawSubmission submission = model;
        // A new, empty cache per iteration, so the shader sources have to be generated again each
        // time. It is made with the clock stopped, as is the copy of the model.
        TavroPicaVulkanShaderSourceCache cache;
        state.ResumeTiming();
        Build(state, submission, plan, cache);
    }
}
BENCHMARK(ConsumingBuildColdCache)->Unit(benchmark::kNanosecond);

// Alternates two register files that differ in the last `range(0)` blocks.
void FullRegisterHash(benchmark::State& state) {
    const auto changed_blocks = static_cast<std::size_t>(state.range(0));
    std::array<std::array<std::uint32_t, 0x300>, 2> files{};
    // The product is cut to 32 bits. The multiplier is odd, so the 768 registers still get
    // distinct values, the same in both files.
    for (std::size_t i = 0; i < 0x300; ++i) files[0][i] = files[1][i] = static_cast<std::uint32_t>(i * 2654435761u);
    // Flips one bit in the last word of a 32-word block, counting back from the end: block 0
    // changes register 767, block 1 register 735 and block 23 register 31. The 0x300 registers
    // make 24 blocks, so an argument above 24 would index outside the array.
    for (std::size_t block = 0; block < changed_blocks; ++block) files[1][(23 - block) * 32 + 31] ^= 1;
    TavroPicaLightingLutState luts;
    luts.content_hash_valid = true;
    std::size_t turn = 0;
    for (auto _ : state) {
        // The index flips before each use, so the calls read file 1, file 0, file 1 and so on, and
        // two neighbouring calls differ in exactly the chosen blocks.
        benchmark::DoNotOptimize(HashTavroPicaFullRegisterState(files[turn ^= 1], &luts));
    }
}
BENCHMARK(FullRegisterHash)->Arg(0)->Arg(1)->Arg(24)->Unit(benchmark::kNanosecond);

}  // namespace
