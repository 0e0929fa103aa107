// The converter's commands over its settings record.

#include <algorithm>
#include <optional>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/y2r/y2r_conversion.h"
#include "tavro_native/host/y2r/y2r_service.h"

namespace TavroNativeGame::CtrServices {
namespace {

// Upper limit for widths and lines. StoreLines also treats this value as "keep the current
// height", and Initialize uses it as the starting width.
constexpr std::uint32_t kMaxCommandDimension = 1024;

Y2rReply Reply(std::initializer_list<std::uint32_t> words) {
    Y2rReply reply;
    reply.handled = true;
    reply.words = words;
    return reply;
}

// A refusal carries the result word alone, so a caller must not expect a value word after it.
Y2rReply Invalid() {
    return Reply({kY2rInvalidResult});
}
Y2rReply Ok() {
    return Reply({0});
}
Y2rReply Value(std::uint32_t value) {
    return Reply({0, value});
}

// The lower bound is needed because 0 also divides by 8. So 8, 16 and 1024 pass, while 0, 12 and
// 1032 are refused.
bool ValidWidth(std::uint32_t width) {
    return width >= 1 && width <= kMaxCommandDimension && width % 8 == 0;
}
bool ValidLines(std::uint32_t lines) {
    return lines >= 1 && lines <= kMaxCommandDimension;
}

// Lines of 1024 are accepted but keep the height the converter already has.
void StoreLines(Y2rState& state, std::uint32_t lines) {
    if (lines != kMaxCommandDimension) {
        state.height = lines;
    }
}

// A setting written from the first parameter when it is at most `max`.
Y2rReply SetAtMost(std::uint32_t& field, std::span<const std::uint32_t> parameters, std::uint32_t max) {
    // The empty test must come first, since reading element 0 of an empty span is undefined. A
    // refusal leaves the field as it was.
    if (parameters.empty() || parameters[0] > max) {
        return Invalid();
    }
    field = parameters[0];
    return Ok();
}

Y2rReply SetBuffer(Y2rBuffer& buffer, std::span<const std::uint32_t> parameters) {
    if (parameters.size() < 4) {
        return Invalid();
    }
    // The last two words keep their low 16 bits: 0x00012345 is stored as 0x2345.
    buffer = {parameters[0], parameters[1], parameters[2] & 0xFFFF, parameters[3] & 0xFFFF};
    return Ok();
}

// Packs the eight coefficients into four words after the result word, the even index in the low
// half and the odd one in the high half. Command 30 unpacks the same layout.
Y2rReply CoefficientWords(const std::array<std::int16_t, 8>& c) {
    Y2rReply reply = Ok();
    for (std::size_t i = 0; i < 4; ++i) {
        // Going through uint16_t stops a negative value from spreading its sign into the upper
        // half: -1 and 2 give 0x0002FFFF.
        reply.words.push_back(static_cast<std::uint16_t>(c[2 * i]) |
                              (static_cast<std::uint32_t>(static_cast<std::uint16_t>(c[2 * i + 1])) << 16));
    }
    return reply;
}

// Applies several settings in one command. The checks come before the first write, so a refused
// package changes nothing.
Y2rReply SetPackage(Y2rState& state, std::span<const std::uint32_t> p) {
    if (p.size() < 3) {
        return Invalid();
    }
    // One byte per setting, lowest first: 0x01020103 means input 3, output 1, rotation 2, tiled 1.
    // In the next word 0x00F00190 means width 400 and 240 lines.
    const std::uint32_t input = p[0] & 0xFF, output = (p[0] >> 8) & 0xFF;
    const std::uint32_t rotation = (p[0] >> 16) & 0xFF, tiled = p[0] >> 24;
    const std::uint32_t width = p[1] & 0xFFFF, lines = p[1] >> 16;
    // Bits 8 to 15 of this word are ignored.
    const std::uint32_t standard = p[2] & 0xFF, alpha = p[2] >> 16;
    // These limits match the single-setting commands, and the one on standard also keeps the table
    // index below in bounds.
    if (input >= 5 || output > 3 || rotation > 3 || tiled > 1 || !ValidWidth(width) || !ValidLines(lines) ||
        standard > 3) {
        return Invalid();
    }
    state.input = input;
    state.output = output;
    state.rotation = rotation;
    state.tiled = tiled;
    state.width = width;
    StoreLines(state, lines);
    state.coefficients = Y2rCoefficients[standard];
    state.alpha = alpha;
    return Ok();
}

// Height, both dither settings, interrupt and weights are not touched here and keep their values
// across command 43.
void Initialize(Y2rState& state) {
    state.input = state.output = state.rotation = state.tiled = 0;
    state.width = kMaxCommandDimension;
    state.alpha = 0;
    state.coefficients = {};
    state.buffers = {};
}

}  // namespace

template <typename Memory>
Y2rReply DispatchY2r(Y2rState& state, std::uint16_t command, std::span<const std::uint32_t> parameters,
                     Memory& memory) {
    // Empty when the command came without parameters, so a case must test it before dereferencing.
    const std::optional<std::uint32_t> value =
        parameters.empty() ? std::nullopt : std::optional<std::uint32_t>(parameters[0]);
    switch (command) {
        case 1: return SetAtMost(state.input, parameters, 4);
        case 2: return Value(state.input);
        case 3: return SetAtMost(state.output, parameters, 3);
        case 4: return Value(state.output);
        case 5: return SetAtMost(state.rotation, parameters, 3);
        case 6: return Value(state.rotation);
        case 7: return SetAtMost(state.tiled, parameters, 1);
        case 8: return Value(state.tiled);
        case 9: return SetAtMost(state.spatial_dither, parameters, 1);
        case 10: return Value(state.spatial_dither);
        case 11: return SetAtMost(state.temporal_dither, parameters, 1);
        case 12: return Value(state.temporal_dither);
        case 13: return SetAtMost(state.interrupt, parameters, 1);
        case 14: return Value(state.interrupt);
        // The words hold just the result; the flag asks the caller to supply the event handle.
        case 15: {
            Y2rReply reply = Ok();
            reply.return_event_handle = true;
            return reply;
        }
        case 16:
        case 17:
        case 18:
        // Commands 16 to 19 map to buffers 0 to 3.
        case 19: return SetBuffer(state.buffers[command - 16], parameters);
        case 20:
        case 21:
        case 22:
        case 23:
        case 25: return Value(1);
        case 24: return SetBuffer(state.buffers[kY2rBufferOutput], parameters);
        case 26:
            if (!value.has_value() || !ValidWidth(*value)) {
                return Invalid();
            }
            state.width = *value;
            return Ok();
        case 27: return Value(state.width);
        case 28:
            if (!value.has_value() || !ValidLines(*value)) {
                return Invalid();
            }
            StoreLines(state, *value);
            return Ok();
        case 29: return Value(state.height);
        case 30:
            if (parameters.size() < 4) {
                return Invalid();
            }
            // Low half to the even index, high half to the odd one: 0x0002FFFF stores -1 and then
            // 2.
            for (std::size_t i = 0; i < 4; ++i) {
                state.coefficients[2 * i] = static_cast<std::int16_t>(parameters[i] & 0xFFFF);
                state.coefficients[2 * i + 1] = static_cast<std::int16_t>(parameters[i] >> 16);
            }
            return Ok();
        case 31: return CoefficientWords(state.coefficients);
        case 32:
            if (!value.has_value() || *value > 3) {
                return Invalid();
            }
            state.coefficients = Y2rCoefficients[*value];
            return Ok();
        case 33:
            if (!value.has_value() || *value > 3) {
                return Invalid();
            }
            // Reads the table entry without selecting it, unlike command 32, which copies it into
            // the state.
            return CoefficientWords(Y2rCoefficients[*value]);
        case 34: return SetAtMost(state.alpha, parameters, 0xFFFF);
        case 35: return Value(state.alpha);
        case 36:
            if (parameters.size() < 8) {
                return Invalid();
            }
            // The size test above is what keeps this copy inside the parameters.
            std::copy_n(parameters.begin(), 8, state.weights.begin());
            return Ok();
        case 37: {
            Y2rReply reply = Ok();
            reply.words.insert(reply.words.end(), state.weights.begin(), state.weights.end());
            return reply;
        }
        case 38: {
            // The conversion runs within this call, and completion is signalled only when it
            // succeeds.
            if (!ConvertY2r(state, memory)) {
                return Invalid();
            }
            Y2rReply reply = Ok();
            reply.signal_completion = true;
            return reply;
        }
        case 39: return Ok();
        case 40: return Value(0);
        case 41: return SetPackage(state, parameters);
        case 42: return Value(0);
        case 43: {
            Initialize(state);
            Y2rReply reply = Ok();
            reply.clear_completion = true;
            return reply;
        }
        case 44: return Ok();
        // An unknown command returns a reply that never went through Reply, so handled is not set
        // here.
        default: return {};
    }
}

// The template body lives in this source file, so another memory type needs its own instantiation
// here to link.
template Y2rReply DispatchY2r<NativeA32Memory>(Y2rState&, std::uint16_t, std::span<const std::uint32_t>,
                                               NativeA32Memory&);

}  // namespace TavroNativeGame::CtrServices
