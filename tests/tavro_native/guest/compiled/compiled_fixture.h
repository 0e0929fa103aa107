/*
 * Turns a JSON record of reference runs into typed cases and builds the guest memory they start
 * from. LoadCompiledFixture decodes the hex images and fills one CompiledCase per run; MakeMemory
 * then maps a fresh set of regions from the loaded images. A user makes a new memory and copies
 * the initial state for each case, because a run changes both. Loading and mapping errors are
 * thrown as exceptions.
 */
#pragma once

// The golden runs of tests/fixtures/compiled (functions.c under qemu-arm, see generate.py): the
// function text, the initial images and each case's inputs and outputs, and the guest memory and
// registers a case starts from. Shared by the end-to-end test and the executor benchmark.

#include <cstdint>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace tavro_test {

// One run: the state to start from and everything to compare once control reaches return_address.
// The out_ fields are expectations and play no part in setting up the run.
struct CompiledCase {
    std::string function;
    std::uint32_t entry = 0;
    std::uint32_t return_address = 0;
    tavro::recomp::a32::GuestState initial;
    std::vector<std::uint32_t> out_registers;  // r0-r14
    std::uint32_t out_cpsr = 0;                 // N Z C V Q
    std::uint32_t out_fpscr = 0;
    std::vector<std::uint32_t> out_s;
    std::vector<std::uint8_t> out_scratch;
    std::vector<std::uint8_t> out_stack;
};

struct CompiledFixture {
    std::uint32_t text_base = 0;
    std::vector<std::uint32_t> text;
    // Maps each function name to its guest entry address.
    std::map<std::string, std::uint32_t> functions;
    std::uint32_t scratch_base = 0;
    std::vector<std::uint8_t> scratch;
    std::uint32_t stack_base = 0;
    std::uint32_t stack_size = 0;
    std::vector<CompiledCase> cases;

    // Text (read-only, executable), scratch image and a zeroed stack, as the harness had them.
    TavroNativeGame::NativeA32Memory MakeMemory() const {
        TavroNativeGame::NativeA32Memory memory;
        // The words are exposed as the bytes they occupy in host memory, which on a little-endian
        // host is the order the guest expects.
        const auto* text_bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const std::vector<TavroNativeGame::NativeA32MemoryRegionConfig> regions = {
            {"text", text_base, 4 * text.size(), false, true, {text_bytes, 4 * text.size()}},
            {"scratch", scratch_base, scratch.size(), true, false, scratch},
            {"stack", stack_base, stack_size, true, false, {}},
        };
        std::string error;
        for (const auto& region : regions) {
            if (!memory.MapRegion(region, &error)) throw std::runtime_error("compiled fixture memory: " + error);
        }
        return memory;
    }
};

// Reads two digits per byte, so "0aff" gives 0x0A and 0xFF. An empty string gives no bytes, a last
// unpaired digit is dropped, and std::stoul throws if a pair does not start with a number.
inline std::vector<std::uint8_t> FromHex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Throws if the file cannot be opened, the JSON cannot be parsed or a key is absent, since at()
// never supplies a default. A returned fixture therefore has every field filled from the file.
inline CompiledFixture LoadCompiledFixture(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("compiled fixture not found: " + path);
    const nlohmann::json golden = nlohmann::json::parse(in);
    CompiledFixture fixture;
    fixture.text_base = golden.at("text_base");
    const std::vector<std::uint8_t> text = FromHex(golden.at("text"));
    // The division rounds down, so only whole instruction words are kept, and the copy below uses
    // that same size to stay inside both buffers.
    fixture.text.resize(text.size() / 4);
    std::memcpy(fixture.text.data(), text.data(), fixture.text.size() * 4);
    fixture.functions = golden.at("functions").get<std::map<std::string, std::uint32_t>>();
    fixture.scratch_base = golden.at("scratch_base");
    fixture.scratch = FromHex(golden.at("scratch"));
    fixture.stack_base = golden.at("stack_base");
    fixture.stack_size = golden.at("stack_size");
    for (const nlohmann::json& c : golden.at("cases")) {
        // The JSON supplies no starting FPSCR or floating-point registers, so those keep the
        // defaults of GuestState.
        CompiledCase item;
        item.function = c.at("function");
        item.entry = c.at("entry");
        item.return_address = c.at("return_address");
        const std::vector<std::uint32_t> registers = c.at("registers");
        for (std::size_t r = 0; r < registers.size(); ++r) item.initial.r[r] = registers[r];
        // The stack pointer, link register and program counter are set after the general list, so
        // they win if the list also covers them.
        item.initial.r[13] = c.at("sp");
        // With the return address in the link register, the function's final return leads to the
        // address where the run is expected to end.
        item.initial.r[14] = item.return_address;
        item.initial.r[15] = item.entry;
        item.initial.cpsr = c.at("cpsr").get<std::uint32_t>() | 0x10;  // user mode, as under qemu-arm
        item.out_registers = c.at("out_registers").get<std::vector<std::uint32_t>>();
        item.out_cpsr = c.at("out_cpsr");
        item.out_fpscr = c.at("out_fpscr");
        item.out_s = c.at("out_s").get<std::vector<std::uint32_t>>();
        item.out_scratch = FromHex(c.at("out_scratch"));
        item.out_stack = FromHex(c.at("out_stack"));
        fixture.cases.push_back(std::move(item));
    }
    return fixture;
}

}  // namespace tavro_test
