/*
 * Builds guest memory from JSON descriptions and binary images in a fixture directory. Loading
 * maps the interface regions and the heap first, then writes small values over them, and last
 * collects named addresses for callers to look up. Failures are reported as exceptions, so the
 * code works in programs without a test framework.
 */
#pragma once

// Guest memory holding the interface-state images and the lifecycle bridge's further state, both
// written by tests/fixtures/ui_state/make_ui_state_images.py. Free of the test framework, so the
// benchmark maps the same image.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame::test {

// Works on memory it owns or on memory passed in. In the second case owned_ stays null and the
// caller must keep that memory alive as long as this object is used.
class LifecycleBridgeImage {
public:
    explicit LifecycleBridgeImage(const std::string& dir) : owned_(std::make_unique<NativeA32Memory>()) {
        // Must be set before Load, which maps and writes through memory_.
        memory_ = owned_.get();
        Load(dir);
    }
    // Maps the image into memory that already holds other regions.
    LifecycleBridgeImage(const std::string& dir, NativeA32Memory& memory) : memory_(&memory) { Load(dir); }

    NativeA32Memory& Memory() { return *memory_; }
    // An unknown name throws std::out_of_range instead of yielding address 0.
    std::uint32_t Name(const std::string& name) const { return names_.at(name); }

    template <typename T>
    void Put(std::uint32_t address, T value) {
        std::uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        // The address range must lie in memory that is already mapped; otherwise the write is
        // refused and this throws.
        if (!memory_->WriteHostBytes(address, std::span<const std::uint8_t>(bytes, sizeof(T)))) {
            throw std::runtime_error("put outside the image");
        }
    }

    void MapZeroed(const std::string& name, std::uint32_t base, std::uint64_t size) {
        NativeA32MemoryRegionConfig config;
        config.name = name;
        config.base = base;
        config.size = size;
        config.writable = true;
        std::string error;
        if (!memory_->MapRegion(config, &error)) throw std::runtime_error(error);
    }

private:
    void Load(const std::string& dir) {
        const nlohmann::json ui = Parse(dir + "/ui_state.json");
        for (const auto& r : ui.at("regions")) {
            MapFile(r.at("name").get<std::string>(), r.at("base").get<std::uint32_t>(),
                    dir + "/" + r.at("file").get<std::string>());
        }
        const nlohmann::json bridge = Parse(dir + "/bridge_state.json");
        const auto& heap = bridge.at("heap");
        MapFile("bridge_heap", heap.at("base").get<std::uint32_t>(), dir + "/" + heap.at("file").get<std::string>());
        // Runs after all regions are mapped, because a put patches bytes inside them and cannot
        // create memory.
        for (const auto& put : bridge.at("puts")) {
            const auto address = put.at("address").get<std::uint32_t>();
            const auto size = put.at("size").get<std::uint32_t>();
            const auto value = put.at("value").get<std::uint64_t>();
            std::vector<std::uint8_t> bytes(size);
            // Lays the value out with its low byte first: 0x1234 with size 2 becomes 34 12. A size
            // may be at most 8, since the shift is on a 64-bit value.
            for (std::uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
            if (!memory_->WriteHostBytes(address, bytes)) throw std::runtime_error("fixture put outside the image");
        }
        for (const auto& [name, address] : bridge.at("names").items()) names_[name] = address.get<std::uint32_t>();
    }

    static nlohmann::json Parse(const std::string& path) {
        std::ifstream in(path);
        if (!in) throw std::runtime_error("missing fixture " + path);
        return nlohmann::json::parse(in);
    }

    void MapFile(const std::string& name, std::uint32_t base, const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        // Growing images_ moves the inner vectors without moving their buffers, so a view of an
        // earlier image stays valid as more files are loaded.
        images_.push_back(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {}));
        NativeA32MemoryRegionConfig config;
        config.name = name;
        config.base = base;
        // The region is exactly as long as its file, which also sets how far puts may reach.
        config.size = images_.back().size();
        config.writable = true;
        config.initial_image = images_.back();
        std::string error;
        if (!memory_->MapRegion(config, &error)) throw std::runtime_error(name + ": " + error);
    }

    std::unique_ptr<NativeA32Memory> owned_;
    NativeA32Memory* memory_ = nullptr;
    std::vector<std::vector<std::uint8_t>> images_;
    std::map<std::string, std::uint32_t> names_;
};

}  // namespace TavroNativeGame::test
