#include "fast/spirv/spirv_stage_interface.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "fast/spirv/spirv_words.h"

namespace Fast::Renderer {

namespace {

constexpr std::uint32_t kHeaderWords = 5;
constexpr std::uint32_t kVersion14 = 0x00010400;

enum Op : std::uint32_t {
    OpName = 5,
    OpMemberName = 6,
    OpEntryPoint = 15,
    OpTypeInt = 21,
    OpTypeFloat = 22,
    OpTypeVector = 23,
    OpTypeMatrix = 24,
    OpTypeArray = 28,
    OpTypeStruct = 30,
    OpTypePointer = 32,
    OpConstant = 43,
    OpVariable = 59,
    OpLoad = 61,
    OpStore = 62,
    OpAccessChain = 65,
    OpInBoundsAccessChain = 66,
    OpDecorate = 71,
    OpMemberDecorate = 72,
    OpDecorateId = 332,
    OpDecorateString = 5632,
};

constexpr std::uint32_t kDecorationBuiltIn = 11;
constexpr std::uint32_t kDecorationLocation = 30;
constexpr std::uint32_t kStorageInput = 1;
constexpr std::uint32_t kStorageOutput = 3;
constexpr std::uint32_t kStoragePrivate = 6;

struct Instruction {
    std::uint32_t at = 0;  // first word
    std::uint32_t count = 0;
    std::uint32_t opcode = 0;
};

struct Variable {
    std::uint32_t type = 0;  // its pointer type
    std::uint32_t storage = 0;
};

// What both functions need to know of a module.
struct Module {
    std::span<const std::uint32_t> words;
    std::vector<Instruction> instructions;
    std::map<std::uint32_t, std::span<const std::uint32_t>> types;  // id -> its defining instruction
    std::map<std::uint32_t, std::uint32_t> constants;               // id -> low word of its value
    std::map<std::uint32_t, Variable> variables;
    std::map<std::uint32_t, std::uint32_t> locations;  // variable -> location
    std::map<std::uint32_t, std::uint32_t> locationCounts;  // type -> locations a value of it takes
    std::set<std::uint32_t> builtins;
    std::vector<std::uint32_t> interface;  // of the first entry point
    std::uint32_t entryPoints = 0;

    std::span<const std::uint32_t> Words(const Instruction& i) const { return words.subspan(i.at, i.count); }
};

// Counts beyond any location are all alike; the cap keeps products and sums from wrapping.
constexpr std::uint64_t kMaxLocationCount = 1u << 16;

// The location count of every type, each from the counts of the types it is made of, in the
// order of definition: linear in the module's size. A type made of one defined after it (a cycle
// included) makes the module unreadable; scalars and pointers take one location.
bool CountLocations(Module& module) {
    const auto part = [&module](std::uint32_t type, std::uint64_t& count) {
        const auto found = module.types.find(type);
        const std::uint32_t opcode = found != module.types.end() ? found->second[0] & 0xFFFFu : 0;
        if (opcode != OpTypeVector && opcode != OpTypeMatrix && opcode != OpTypeArray && opcode != OpTypeStruct) {
            count = 1;
            return true;
        }
        const auto counted = module.locationCounts.find(type);
        if (counted == module.locationCounts.end()) return false;
        count = counted->second;
        return true;
    };
    for (const Instruction& instruction : module.instructions) {
        const std::span<const std::uint32_t> w = module.Words(instruction);
        if (w.size() < 2) continue;
        std::uint64_t count = 1;
        std::uint64_t element = 1;
        switch (instruction.opcode) {
            case OpTypeVector:
                if (w.size() >= 4) {
                    const auto component = module.types.find(w[2]);
                    const bool wide = component != module.types.end() && component->second.size() >= 3 &&
                                      component->second[2] == 64;
                    count = wide && w[3] > 2 ? 2 : 1;
                }
                break;
            case OpTypeMatrix:
                if (w.size() >= 4) {
                    if (!part(w[2], element)) return false;
                    count = w[3] * element;
                }
                break;
            case OpTypeArray:
                if (w.size() >= 4) {
                    if (!part(w[2], element)) return false;
                    const auto length = module.constants.find(w[3]);
                    count = (length != module.constants.end() ? length->second : 1) * element;
                }
                break;
            case OpTypeStruct:
                count = 0;
                for (std::size_t i = 2; i < w.size(); ++i) {
                    if (!part(w[i], element)) return false;
                    count = std::min(count + element, kMaxLocationCount);
                }
                count = std::max<std::uint64_t>(count, 1);
                break;
            default:
                continue;
        }
        module.locationCounts[w[1]] = static_cast<std::uint32_t>(std::min(count, kMaxLocationCount));
    }
    return true;
}

bool Parse(std::span<const std::uint32_t> words, Module& module) {
    if (!IsStructurallyValidSpirv(words) || words.size() <= kHeaderWords) return false;
    module.words = words;
    bool entry = false;
    std::set<std::uint32_t> defined;  // one result id names one thing
    for (std::uint32_t at = kHeaderWords; at < words.size();) {
        const std::uint32_t count = words[at] >> 16;
        const Instruction instruction{at, count, words[at] & 0xFFFFu};
        module.instructions.push_back(instruction);
        const std::span<const std::uint32_t> w = module.Words(instruction);
        switch (instruction.opcode) {
            case OpEntryPoint: {
                ++module.entryPoints;
                if (entry || count < 3) break;
                entry = true;
                // The name is a nul-terminated string packed four bytes a word.
                std::uint32_t i = 3;
                while (i < count && (w[i] >> 24) != 0 && (w[i] & 0xFF) != 0 && ((w[i] >> 8) & 0xFF) != 0 &&
                       ((w[i] >> 16) & 0xFF) != 0) {
                    ++i;
                }
                module.interface.assign(w.begin() + std::min(i + 1, count), w.end());
                break;
            }
            case OpTypeInt:
            case OpTypeFloat:
            case OpTypeVector:
            case OpTypeMatrix:
            case OpTypeArray:
            case OpTypeStruct:
            case OpTypePointer:
                if (count >= 2 && !defined.insert(w[1]).second) return false;
                if (count >= 2) module.types[w[1]] = w;
                break;
            case OpConstant:
                if (count >= 4 && !defined.insert(w[2]).second) return false;
                if (count >= 4) module.constants[w[2]] = w[3];
                break;
            case OpVariable:
                if (count >= 4 && !defined.insert(w[2]).second) return false;
                if (count >= 4) module.variables[w[2]] = {w[1], w[3]};
                break;
            case OpDecorate:
                if (count >= 4 && w[2] == kDecorationLocation) module.locations[w[1]] = w[3];
                if (count >= 3 && w[2] == kDecorationBuiltIn) module.builtins.insert(w[1]);
                break;
            case OpMemberDecorate:
                if (count >= 4 && w[3] == kDecorationBuiltIn) module.builtins.insert(w[1]);
                break;
            default:
                break;
        }
        at += count;
    }
    return entry && CountLocations(module);
}

// How many locations a value of the type takes (one when the type is not understood).
std::uint32_t LocationCount(const Module& module, std::uint32_t type) {
    const auto found = module.locationCounts.find(type);
    return found != module.locationCounts.end() ? found->second : 1;
}

// The locations of a variable, as a mask (zero for built-ins and variables without a location).
std::uint64_t VariableLocations(const Module& module, std::uint32_t id, const Variable& variable) {
    const auto location = module.locations.find(id);
    if (location == module.locations.end() || module.builtins.contains(id)) return 0;
    const auto pointer = module.types.find(variable.type);
    if (pointer == module.types.end() || pointer->second.size() < 4) return 0;
    const std::uint32_t count = LocationCount(module, pointer->second[3]);
    std::uint64_t mask = 0;
    for (std::uint64_t l = location->second; l < std::uint64_t{location->second} + count && l < 64; ++l) {
        mask |= 1ull << l;
    }
    return mask;
}

bool IsDecoration(std::uint32_t opcode) {
    return opcode == OpDecorate || opcode == OpMemberDecorate || opcode == OpDecorateId ||
           opcode == OpDecorateString;
}

// Instructions whose operands hold literals or strings that could be mistaken for ids; none of them can
// take a pointer.
bool TakesNoPointer(std::uint32_t opcode) {
    switch (opcode) {
        case 3: case 4: case 7: case 8: case 10: case 11: case 14: case 16: case 17:  // debug, mode, capability
        case OpName: case OpMemberName: case OpTypeInt: case OpTypeFloat: case OpTypeVector: case OpTypeMatrix:
        case OpConstant: case 50: case 25: case 330:  // spec constant, image type, processed
            return true;
        default:
            return false;
    }
}

// A dropped variable, or an access chain into one: both get the Private twin of their pointer type.
bool IsRewritten(std::uint32_t op, std::span<const std::uint32_t> w, const std::set<std::uint32_t>& dropped,
                 const std::set<std::uint32_t>& pointers) {
    if (op == OpVariable) return w.size() >= 4 && dropped.contains(w[2]);
    return (op == OpAccessChain || op == OpInBoundsAccessChain) && w.size() >= 4 && pointers.contains(w[2]);
}

}  // namespace

SpirvStageInterface ReadSpirvStageInterface(std::span<const std::uint32_t> words) {
    Module module;
    if (!Parse(words, module)) return {};
    SpirvStageInterface result;
    result.valid = true;
    for (const std::uint32_t id : module.interface) {
        const auto variable = module.variables.find(id);
        if (variable == module.variables.end()) continue;
        const std::uint64_t mask = VariableLocations(module, id, variable->second);
        if (variable->second.storage == kStorageInput) result.inputs |= mask;
        if (variable->second.storage == kStorageOutput) result.outputs |= mask;
    }
    return result;
}

std::vector<std::uint32_t> DropUnconsumedSpirvOutputs(std::span<const std::uint32_t> words, std::uint64_t consumed) {
    const std::vector<std::uint32_t> unchanged(words.begin(), words.end());
    Module module;
    if (!Parse(words, module) || module.entryPoints != 1) return unchanged;

    std::set<std::uint32_t> dropped;
    for (const std::uint32_t id : module.interface) {
        const auto variable = module.variables.find(id);
        if (variable == module.variables.end() || variable->second.storage != kStorageOutput) continue;
        const std::uint64_t mask = VariableLocations(module, id, variable->second);
        if (mask != 0 && (mask & consumed) == 0) dropped.insert(id);
    }
    if (dropped.empty()) return unchanged;

    // Every pointer into a dropped variable, and the Output pointer types that must get Private twins.
    std::set<std::uint32_t> pointers = dropped;
    std::set<std::uint32_t> outputPointerTypes;
    for (const std::uint32_t id : dropped) outputPointerTypes.insert(module.variables.at(id).type);
    for (const Instruction& instruction : module.instructions) {
        const std::span<const std::uint32_t> w = module.Words(instruction);
        const bool chain = instruction.opcode == OpAccessChain || instruction.opcode == OpInBoundsAccessChain;
        if (chain && w.size() >= 4 && pointers.contains(w[3])) {
            pointers.insert(w[2]);
            outputPointerTypes.insert(w[1]);
        }
    }
    for (const Instruction& instruction : module.instructions) {
        const std::span<const std::uint32_t> w = module.Words(instruction);
        const std::uint32_t op = instruction.opcode;
        if (op == OpEntryPoint || IsDecoration(op) || TakesNoPointer(op) || op == OpLoad || op == OpStore) continue;
        if (IsRewritten(op, w, dropped, pointers)) continue;
        // Any other use (a call, a copy, a phi) is not followed: keep the module as it is.
        for (std::size_t i = 1; i < w.size(); ++i) {
            if (pointers.contains(w[i])) return unchanged;
        }
    }

    // A new Private twin of each Output pointer type, declared right after it (so before every use;
    // pointer types may repeat).
    std::uint32_t bound = words[3];
    // New ids must stay below a bound that still fits the header word.
    if (outputPointerTypes.size() > std::numeric_limits<std::uint32_t>::max() - bound) return unchanged;
    std::map<std::uint32_t, std::uint32_t> twins;  // Output pointer type -> Private pointer type
    for (const std::uint32_t type : outputPointerTypes) {
        const auto found = module.types.find(type);
        if (found == module.types.end() || found->second.size() < 4 || (found->second[0] & 0xFFFFu) != OpTypePointer ||
            found->second[2] != kStorageOutput) {
            return unchanged;
        }
        twins[type] = bound++;
    }

    const bool listsEveryGlobal = words[1] >= kVersion14;
    std::vector<std::uint32_t> out(words.begin(), words.begin() + kHeaderWords);
    out[3] = bound;
    out.reserve(words.size() + 4 * twins.size());
    for (const Instruction& instruction : module.instructions) {
        const std::span<const std::uint32_t> w = module.Words(instruction);
        const std::uint32_t op = instruction.opcode;
        if (IsDecoration(op) && w.size() >= 2 && dropped.contains(w[1])) continue;
        const std::size_t start = out.size();
        if (op == OpEntryPoint && !listsEveryGlobal) {
            const std::size_t fixed = w.size() - module.interface.size();
            out.insert(out.end(), w.begin(), w.begin() + static_cast<std::ptrdiff_t>(fixed));
            for (const std::uint32_t id : module.interface) {
                if (!dropped.contains(id)) out.push_back(id);
            }
            out[start] = (static_cast<std::uint32_t>(out.size() - start) << 16) | op;
            continue;
        }
        out.insert(out.end(), w.begin(), w.end());
        if (IsRewritten(op, w, dropped, pointers)) {
            const auto twin = twins.find(w[1]);
            if (twin == twins.end()) return unchanged;
            out[start + 1] = twin->second;
            if (op == OpVariable) out[start + 3] = kStoragePrivate;
        } else if (op == OpTypePointer && w.size() >= 4) {
            if (const auto twin = twins.find(w[1]); twin != twins.end()) {
                out.insert(out.end(), {(4u << 16) | OpTypePointer, twin->second, kStoragePrivate, w[3]});
            }
        }
    }
    return out;
}

}  // namespace Fast::Renderer
