#pragma once

// The guest's DSP audio firmware, at high level. Once per audio frame it copies both DSP
// shared-memory regions out of guest memory, runs the 24 voices and the mixer stage over the one the
// guest wrote last, writes statuses and final samples back and appends the frame's 160 stereo
// samples to the caller's vector. Voices name their sample buffers by DSP physical address, which
// the physical region list turns into guest bytes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace TavroNativeGame {

class NativeA32Memory;
struct NativeA32ProcessImageManifest;

struct NativeA32DspPhysicalRegion {
    std::uint32_t physical_address = 0;
    std::uint32_t virtual_address = 0;
    std::uint64_t size = 0;
};

// Main memory at the linear heap, then video memory at the first "ctr_vram" system region if any.
std::vector<NativeA32DspPhysicalRegion> BuildNativeA32DspPhysicalRegions(const NativeA32ProcessImageManifest& manifest);

// The guest address of a DSP physical range, as the frame over guest memory resolves it: in the
// first region holding the whole range (the sum taken modulo 2^32). An address at or past a
// region's end is never served there, a count of 0 inside it is.
std::optional<std::uint32_t> NativeA32DspGuestAddress(std::span<const NativeA32DspPhysicalRegion> regions,
                                                      std::uint32_t address, std::uint64_t size);

// What one frame reads and writes guest memory through.
struct NativeDspMemoryAccess {
    std::function<bool(std::uint32_t address, std::span<std::uint8_t> out)> read;
    std::function<bool(std::uint32_t address, std::span<const std::uint8_t> bytes)> write;
    // DSP physical address and byte count to guest bytes, or null when not mapped.
    std::function<const std::uint8_t*(std::uint32_t address, std::uint64_t size)> physical_view;
};

class NativeA32DspHle {
public:
    static constexpr std::size_t kFrameSamples = 160;  // stereo samples per frame, at 32728 Hz
    static constexpr const char* kSchema = "tavro_native_dsp_hle_v1";

    explicit NativeA32DspHle(std::vector<NativeA32DspPhysicalRegion> regions);
    ~NativeA32DspHle();
    NativeA32DspHle(const NativeA32DspHle&) = delete;
    NativeA32DspHle& operator=(const NativeA32DspHle&) = delete;

    std::span<const NativeA32DspPhysicalRegion> PhysicalRegions() const;

    // One frame. Fails with "native DSP memory contract is incomplete", "native DSP shared memory is
    // not mapped" or "native DSP shared memory is not writable"; the samples are appended before the
    // write-back, so a failed write-back still appends them.
    bool ProcessFrame(NativeA32Memory& memory, std::vector<std::int16_t>& samples, std::string* error);
    bool ProcessFrame(const NativeDspMemoryAccess& access, std::vector<std::int16_t>& samples, std::string* error);

    nlohmann::json CaptureState() const;
    // All or nothing; a document saved with other physical regions is refused.
    bool RestoreState(const nlohmann::json& document, std::string* error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace TavroNativeGame
