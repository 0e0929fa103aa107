/*
 * Replays recorded instruction cases against an emulator operation and reports each difference as
 * text. Data flows from a fixture line through LoadGoldenVectors into a GoldenVector, whose inputs
 * Apply writes into a new register state and scratch bus. RunGoldenVector executes the words and
 * compares the outcome with a second state and bus that started from the same inputs and then took
 * the expected outputs. RunGoldenFile does this for a whole file, swapping in known differences by
 * key, and on a mismatch runs the vector again through ActualOutputs.
 */
#pragma once

// Reader and runner of the recorded A32 golden vectors (tests/fixtures/a32/*.txt, written by
// generate.py there). A line is "<word>[,<word>] [pc=<hex>] <field>=<hex>... > <field>=<hex>...";
// fields not listed as inputs start at 0 and the scratch memory at the generator's pattern.

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tavro_native/guest/guest_state.h"
#include "support/tavro_test/temp_dir.h"  // the support library exports tests/, not tests/support/
#include "test_bus.h"

namespace tavro_test {

// Memory fields are offsets from this address, and the scratch bus maps 64 bytes from here.
inline constexpr std::uint32_t kScratchBase = 0x00080000;
inline constexpr std::uint32_t kDefaultVectorPc = 0x00010000;

using FieldMap = std::map<std::string, std::uint32_t>;

struct GoldenVector {
    // Known differences are matched against this text exactly, so spacing, word list and pc all
    // count.
    std::string key;  // everything before " >": identifies the case
    std::vector<std::uint32_t> words;
    std::uint32_t pc = kDefaultVectorPc;
    // Holds no "pc" entry after loading, because Apply could not map that name to a register.
    FieldMap inputs;
    FieldMap outputs;
};

// A case where the reference differs from this system's defined behaviour; `outputs` replaces the
// recorded ones.
struct KnownDifference {
    const char* key;
    // Replaces the recorded outputs as a whole and is not merged with them, so a changed field
    // left out here is expected to keep its input value.
    const char* outputs;
    const char* why;
};

// Consumes the ">" separator as well, so a second call on the same stream carries on with the
// outputs. A field given twice keeps its last value.
inline FieldMap ParseFields(std::istringstream& in) {
    FieldMap fields;
    std::string token;
    while (in >> token && token != ">") {
        const auto eq = token.find('=');
        // Values are hexadecimal without a prefix: "r0=1F" stores 31 under "r0".
        fields[token.substr(0, eq)] = static_cast<std::uint32_t>(std::stoul(token.substr(eq + 1), nullptr, 16));
    }
    return fields;
}

// A file that cannot be opened gives an empty list and no error, so callers have to check the
// number of vectors.
inline std::vector<GoldenVector> LoadGoldenVectors(const std::string& name) {
    std::ifstream file(FixturesDir() / "a32" / name);
    std::vector<GoldenVector> vectors;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty()) {
            continue;
        }
        GoldenVector v;
        v.key = line.substr(0, line.find(" >"));
        std::istringstream in(line);
        std::string words;
        in >> words;
        std::istringstream wordList(words);
        std::string word;
        // Words run in list order at consecutive addresses, the first at pc and the next at pc +
        // 4.
        while (std::getline(wordList, word, ',')) {
            v.words.push_back(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
        }
        v.inputs = ParseFields(in);
        if (auto pc = v.inputs.find("pc"); pc != v.inputs.end()) {
            v.pc = pc->second;
            v.inputs.erase(pc);
        }
        v.outputs = ParseFields(in);
        vectors.push_back(std::move(v));
    }
    return vectors;
}

// Returns a pointer into the given state. The two status registers are matched first because the
// code below expects a decimal register number after the first letter: "r13" gives r[13] and "s5"
// gives vfp[5].
inline std::uint32_t* FieldOf(tavro::recomp::a32::GuestState& state, const std::string& name) {
    if (name == "cpsr") {
        return &state.cpsr;
    }
    if (name == "fpscr") {
        return &state.fpscr;
    }
    const int index = std::stoi(name.substr(1));
    return name[0] == 'r' ? &state.r[index] : &state.vfp[index];
}

// The odd multiplier makes all 64 bytes distinct modulo 256 (0x41, 0x5E, 0x7B and so on), so an
// access at the wrong offset shows up in the comparison.
inline std::vector<std::uint8_t> ScratchPattern() {
    std::vector<std::uint8_t> bytes(64);
    for (unsigned i = 0; i < 64; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 0x1D + 0x41);
    }
    return bytes;
}

// Touches just the named fields, which lets it lay inputs over a fresh state and outputs over a
// copy of the inputs.
inline void Apply(const FieldMap& fields, tavro::recomp::a32::GuestState& state, TestBus& bus) {
    for (const auto& [name, value] : fields) {
        // The offset is hexadecimal and the value is stored low byte first: m10=11223344 puts 44
        // at offset 0x10 and 11 at 0x13. The largest offset that fits the scratch memory is 3C.
        if (name[0] == 'm') {
            const auto offset = std::stoul(name.substr(1), nullptr, 16);
            for (unsigned i = 0; i < 4; ++i) {
                bus.bytes()[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
            }
        } else {
            *FieldOf(state, name) = value;
        }
    }
}

// The fields come out in a fixed order, so two descriptions can be compared token by token. r15 is
// left out because RunGoldenVector checks it after each word.
inline std::string Describe(const tavro::recomp::a32::GuestState& s, TestBus& bus) {
    std::ostringstream out;
    out << std::hex;
    for (int i = 0; i < 15; ++i) {
        out << " r" << i << "=" << s.r[i];
    }
    // Keeps the N, Z, C, V and Q bits of cpsr, while fpscr is compared in full.
    out << " cpsr=" << (s.cpsr & 0xF8000000u) << " fpscr=" << s.fpscr;
    for (int i = 0; i < 32; ++i) {
        out << " s" << i << "=" << s.vfp[i];
    }
    for (unsigned i = 0; i < 64; i += 4) {
        out << " m" << i << "=" << bus.Peek(kScratchBase + i, 4);
    }
    return out.str();
}

using Operation = std::function<tavro::recomp::a32::ExecutionResult(
    std::uint32_t, std::uint32_t, tavro::recomp::a32::GuestState&, tavro::recomp::a32::MemoryBus&)>;

// Runs one vector; returns an empty string when it matches, else a description of the mismatch.
inline std::string RunGoldenVector(const GoldenVector& v, const Operation& op, const FieldMap& expectedOutputs) {
    using namespace tavro::recomp::a32;
    TestBus bus(kScratchBase, 64);
    bus.bytes() = ScratchPattern();
    GuestState state;
    Apply(v.inputs, state, bus);
    // Starting from the inputs makes every compared field that the outputs do not name a check
    // that it stayed unchanged, scratch memory included.
    TestBus expectedBus(kScratchBase, 64);
    expectedBus.bytes() = bus.bytes();
    GuestState expected = state;
    Apply(expectedOutputs, expected, expectedBus);
    std::uint32_t pc = v.pc;
    for (std::uint32_t word : v.words) {
        const ExecutionResult result = op(word, pc, state, bus);
        // Vectors are straight-line code: each word has to fall through with both the result's pc
        // and r15 at the next word. Anything else ends the run here, before registers are
        // compared.
        if (result.kind != kExitFellThrough || result.pc != pc + 4 || state.r[15] != pc + 4) {
            std::ostringstream out;
            out << std::hex << "word " << word << " ended with kind " << int(result.kind) << " pc " << result.pc
                << " reason " << int(result.reason);
            return out.str();
        }
        pc += 4;
    }
    state.cpsr &= 0xF8000000u;
    expected.cpsr &= 0xF8000000u;
    const std::string got = Describe(state, bus);
    const std::string want = Describe(expected, expectedBus);
    if (got == want) {
        return {};
    }
    std::istringstream gotIn(got);
    std::istringstream wantIn(want);
    std::string a;
    std::string b;
    std::string diff;
    // Both texts name the same fields in the same order, so the name is printed once, as in "got
    // r0=5 want 7;".
    while (gotIn >> a && wantIn >> b) {
        if (a != b) {
            diff += " got " + a + " want " + b.substr(b.find('=') + 1) + ";";
        }
    }
    return diff;
}

// This system's outputs for a vector, in the fixture's output syntax (for writing known differences).
inline std::string ActualOutputs(const GoldenVector& v, const Operation& op) {
    TestBus bus(kScratchBase, 64);
    bus.bytes() = ScratchPattern();
    tavro::recomp::a32::GuestState state;
    Apply(v.inputs, state, bus);
    TestBus beforeBus(kScratchBase, 64);
    beforeBus.bytes() = bus.bytes();
    const tavro::recomp::a32::GuestState before = state;
    std::uint32_t pc = v.pc;
    for (std::uint32_t word : v.words) {
        // The result is ignored, so later words still run after one that did not fall through.
        op(word, pc, state, bus);
        pc += 4;
    }
    std::istringstream a(Describe(before, beforeBus));
    std::istringstream b(Describe(state, bus));
    std::string x;
    std::string y;
    std::string out;
    while (a >> x && b >> y) {
        // Fields that kept their value are omitted, which RunGoldenVector in turn reads as "must
        // not change".
        if (x != y) {
            out += (out.empty() ? "" : " ") + y;
        }
    }
    return out;
}

// Runs every vector of a file, with the known differences replacing the recorded outputs; each
// known difference must name a vector of the file.
inline std::vector<std::string> RunGoldenFile(const std::string& name, const Operation& op,
                                              const std::vector<KnownDifference>& known, std::size_t* count) {
    std::vector<std::string> failures;
    std::map<std::string, FieldMap> overrides;
    for (const KnownDifference& k : known) {
        std::istringstream in(k.outputs);
        overrides[k.key] = ParseFields(in);
    }
    const auto vectors = LoadGoldenVectors(name);
    *count = vectors.size();
    std::size_t used = 0;
    for (const GoldenVector& v : vectors) {
        const auto it = overrides.find(v.key);
        // With unique keys in the file, a known difference whose key matches no vector leaves this
        // count below the number of overrides, which is reported after the loop.
        used += it != overrides.end() ? 1 : 0;
        const std::string diff = RunGoldenVector(v, op, it != overrides.end() ? it->second : v.outputs);
        if (!diff.empty()) {
            failures.push_back(v.key + ":" + diff + " | outputs: " + ActualOutputs(v, op));
        }
    }
    if (used != overrides.size()) {
        failures.push_back("a known difference names no vector of " + name);
    }
    return failures;
}

}  // namespace tavro_test
