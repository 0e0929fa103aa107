/*
 * Turns a combine mode and its option bits into the two 64-bit words that name a shader, and keeps
 * the result per key. A request tries the last combiner used, then the pool; a miss flushes,
 * decodes the mode cycle by cycle into 4-bit input codes, notes which source feeds which numbered
 * shader input, and then finds or builds the program for the resulting words. The pool owns the
 * combiners, and the last-used pointer refers to an entry inside it, so removing that entry has to
 * reset the pointer too. The two name functions stand apart and are plain table lookups.
 */
#include "fast/interpreter/color_combiner.h"

#include <cstdio>

#include "fast/interpreter/cc_features.h"
#include "fast/interpreter/interpreter.h"
#include "fast/rendering/gfx_rendering_api.h"

// Colour combiners: the rasteriser's combine mode decoded into the shader identifiers the rendering
// APIs build programs from.

namespace Fast {

namespace {

// Colour sources that take a shader input, by their codes after b's and c's renumbering.
constexpr bool IsColorInputSource(std::uint32_t code) {
    // Codes 20 to 23 do not occur in a combine mode as such; GenerateCC assigns them to b codes 6
    // and 7 and c codes 6 and 15.
    return code == 3 || code == 4 || code == 5 || code == 10 || code == 12 || code == 13 || code == 14 ||
           (code >= 20 && code <= 23);
}

// The largest value of the 5-bit c field, and clear of the renumbered codes 20 to 23, so it can
// stand for zero in all four slots.
constexpr std::uint32_t kColorZero = 31;

// Hands out shader inputs 1 to 7 in order of first use and writes the source codes straight into
// the combiner's own array. Sources 3, 4, 3 give inputs 1, 2, 1, because a repeated source shares
// its input.
struct InputAllocator {
    std::uint8_t* sources;
    int used = 0;

    std::int32_t Take(std::uint8_t source) {
        for (int i = 0; i < used; ++i) {
            if (sources[i] == source) return SHADER_INPUT_1 + i;
        }
        // The source array has seven places, so an eighth distinct source reads as zero instead of
        // being written past the end.
        if (used == 7) return SHADER_0;
        sources[used] = source;
        return SHADER_INPUT_1 + used++;
    }
};

}  // namespace

// Code 16 and everything above it get the zero name.
const char* CCMUXtoStr(std::uint32_t code) {
    static constexpr const char* kNames[] = {
        "G_CCMUX_COMBINED",     "G_CCMUX_TEXEL0",       "G_CCMUX_TEXEL1",       "G_CCMUX_PRIMITIVE",
        "G_CCMUX_SHADE",        "G_CCMUX_ENVIRONMENT",  "G_CCMUX_1",            "G_CCMUX_NOISE",
        "G_CCMUX_TEXEL0_ALPHA", "G_CCMUX_TEXEL1_ALPHA", "G_CCMUX_PRIMITIVE_ALPHA", "G_CCMUX_SHADE_ALPHA",
        "G_CCMUX_ENV_ALPHA",    "G_CCMUX_LOD_FRACTION", "G_CCMUX_PRIM_LOD_FRAC", "G_CCMUX_K5",
        "G_CCMUX_0"};
    return code < 17 ? kNames[code] : "G_CCMUX_0";
}

const char* ACMUXtoStr(std::uint32_t code) {
    static constexpr const char* kNames[] = {"G_ACMUX_COMBINED or G_ACMUX_LOD_FRACTION",
                                             "G_ACMUX_TEXEL0",
                                             "G_ACMUX_TEXEL1",
                                             "G_ACMUX_PRIMITIVE",
                                             "G_ACMUX_SHADE",
                                             "G_ACMUX_ENVIRONMENT",
                                             "G_ACMUX_1 or G_ACMUX_PRIM_LOD_FRAC",
                                             "G_ACMUX_0"};
    // The mask keeps the index inside the eight names, so code 8 wraps to the first.
    return kNames[code & 7];
}

ColorCombiner* Interpreter::LookupOrCreateColorCombiner(const ColorCombinerKey& key) {
    // Consecutive requests with the same key skip the map search. The pointer stays valid while
    // other combiners are added, because std::map nodes do not move on insertion.
    if (mLastColorCombiner != nullptr && mLastColorCombiner->first == key) return &mLastColorCombiner->second;
    if (const auto found = mColorCombinerPool.find(key); found != mColorCombinerPool.end()) {
        mLastColorCombiner = &*found;
        return &found->second;
    }
    // The flush has to come before GenerateCC, which may unload the current shader and load
    // another while building the new combiner.
    Flush();
    auto& entry = *mColorCombinerPool.emplace(key, ColorCombiner{}).first;
    GenerateCC(&entry.second, key);
    mLastColorCombiner = &entry;
    return &entry.second;
}

void Interpreter::GenerateCC(ColorCombiner* combiner, const ColorCombinerKey& key) {
    const std::uint64_t mode = key.combine_mode;
    const bool twoCycle = (key.options & CombinerOption::kTwoCycle) != 0;
    std::uint32_t shaderCodes[2][2][4] = {};
    // The allocators keep pointers into the combiner. The reset below assigns in place, so the
    // pointers stay good, and it runs before the first Take, so no recorded source is wiped.
    InputAllocator colorInputs{combiner->input_sources[0]};
    InputAllocator alphaInputs{combiner->input_sources[1]};
    *combiner = ColorCombiner{};

    for (int cycle = 0; cycle < 2; ++cycle) {
        // With one cycle the second cycle's codes stay 0 in the shader word.
        if (cycle == 1 && !twoCycle) break;
        // A cycle takes 28 bits, 16 for colour and 12 for alpha, hence the offsets 0 and 16, then
        // 28 and 44.
        const std::uint64_t colour = mode >> (cycle == 0 ? 0 : 28);
        const std::uint64_t alpha = mode >> (cycle == 0 ? 16 : 44);
        std::uint32_t c[4] = {static_cast<std::uint32_t>(colour & 0xF), static_cast<std::uint32_t>((colour >> 4) & 0xF),
                              static_cast<std::uint32_t>((colour >> 8) & 0x1F), static_cast<std::uint32_t>((colour >> 13) & 7)};
        std::uint32_t a[4] = {static_cast<std::uint32_t>(alpha & 7), static_cast<std::uint32_t>((alpha >> 3) & 7),
                              static_cast<std::uint32_t>((alpha >> 6) & 7), static_cast<std::uint32_t>((alpha >> 9) & 7)};
        // Colour: a and b codes 8 and up are zero; a vanishing product zeroes a, b and c; d 7 is zero.
        for (int k = 0; k < 2; ++k) {
            if (c[k] >= 8) c[k] = kColorZero;
        }
        // This runs after a and b were folded, so a 9 and b 12 are both 31 by now and count as
        // equal. Folding vanished products lets equivalent modes end in the same shader word.
        if (c[2] >= 16 || c[0] == c[1]) c[0] = c[1] = c[2] = kColorZero;
        if (c[3] == 7) c[3] = kColorZero;
        // b's centre and K4 and c's scale and K5 keep meanings of their own.
        if (c[1] == 6) c[1] = 20;
        if (c[1] == 7) c[1] = 22;
        // The renumbering must follow the test for c of 16 and above, which would otherwise turn
        // 21 and 23 into zero.
        if (c[2] == 6) c[2] = 21;
        if (c[2] == 15) c[2] = 23;
        // Alpha, where 7 is zero.
        if (a[0] == a[1] || a[2] == 7) {
            // Whichever factor vanishes, a, b and c all end as 7, the zero code.
            if (a[0] == a[1]) a[2] = 7;
            a[0] = a[1] = 7;
        }

        for (int k = 0; k < 4; ++k) {
            std::uint32_t code = c[k];
            std::int32_t out = SHADER_0;
            // One cycle reads texture 1 as texture 0; the second cycle's TEXEL0 is the next texture.
            if (!twoCycle) {
                if (code == 2) code = 1;
                if (code == 9) code = 8;
            }
            const bool second = cycle == 1;
            if (code == 0) {
                out = SHADER_COMBINED;
            } else if (code == 1) {
                out = second ? SHADER_TEXEL1 : SHADER_TEXEL0;
            } else if (code == 2) {
                out = second ? SHADER_TEXEL0 : SHADER_TEXEL1;
            } else if (code == 8 && k == 2) {
                out = second ? SHADER_TEXEL1A : SHADER_TEXEL0A;
            } else if (code == 9 && k == 2) {
                out = second ? SHADER_TEXEL0A : SHADER_TEXEL1A;
            } else if (code == 6 && (k == 0 || k == 3)) {
                out = SHADER_1;
            } else if (code == 7 && k == 0) {
                out = SHADER_NOISE;
            } else if (code == kColorZero) {
                out = SHADER_0;
            } else if (IsColorInputSource(code)) {
                out = colorInputs.Take(static_cast<std::uint8_t>(code));
            } else {
                std::fprintf(stderr, "Unsupported ccmux: %d\n", static_cast<int>(code));
                out = SHADER_0;
            }
            shaderCodes[cycle][0][k] = static_cast<std::uint32_t>(out);
        }
        for (int k = 0; k < 4; ++k) {
            std::uint32_t code = a[k];
            if (!twoCycle && code == 2) code = 1;
            const bool second = cycle == 1;
            std::int32_t out = SHADER_0;
            if (code == 0) {
                // In the c slot code 0 is the LOD fraction and not the combined value, so it takes
                // an input, recorded as 13 like the colour code of that name.
                out = k == 2 ? alphaInputs.Take(13) : SHADER_COMBINED;
            } else if (code == 1) {
                out = second ? SHADER_TEXEL1 : SHADER_TEXEL0;
            } else if (code == 2) {
                out = second ? SHADER_TEXEL0 : SHADER_TEXEL1;
            } else if (code >= 3 && code <= 5) {
                out = alphaInputs.Take(static_cast<std::uint8_t>(code));
            } else if (code == 6) {
                out = SHADER_1;
            }
            shaderCodes[cycle][1][k] = static_cast<std::uint32_t>(out);
        }
    }

    std::uint64_t word = 0;
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int channel = 0; channel < 2; ++channel) {
            for (int k = 0; k < 4; ++k) {
                // The shift puts cycle, channel and slot in order: second cycle, colour, c is 16 *
                // 2 + 4 * 2 = 40. A one-cycle texel times shade in both channels gives codes 8, 0,
                // 1, 0 twice, so the word is 0x01080108.
                word |= std::uint64_t{shaderCodes[cycle][channel][k] & 0xF} << (16 * (2 * cycle + channel) + 4 * k);
            }
        }
    }
    CCFeatures features;
    // Decoding the finished word again tells which textures the shader reads, so this record and
    // the rendering API judge by the same rule.
    gfx_cc_get_features(word, key.options, &features);
    combiner->combiner_word = word;
    combiner->option_word = key.options;
    combiner->used_textures[0] = features.used_textures[0];
    combiner->used_textures[1] = features.used_textures[1];
    combiner->program = LookupOrCreateShaderProgram(word, key.options);
}

ShaderProgram* Interpreter::LookupOrCreateShaderProgram(std::uint64_t id0, std::uint64_t id1) {
    // A program that is found is returned without being loaded, and the rendering state is left
    // alone. Just the creating path below changes the loaded shader and therefore records it.
    ShaderProgram* program = mRenderingApi->LookupShader(id0, id1);
    if (program == nullptr) {
        mRenderingApi->UnloadShader(mRenderingState.shader_program);
        program = mRenderingApi->CreateAndLoadNewShader(id0, id1);
        mRenderingState.shader_program = program;
    }
    return program;
}

}  // namespace Fast
