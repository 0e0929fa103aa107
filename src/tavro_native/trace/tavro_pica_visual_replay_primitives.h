#pragma once

// The cursors every record of the visual replay blob is read and written with: little-endian
// primitives, no padding, a bounds check on every byte read. Internal to the replay codec.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tavro_native/pica/pica_native_light_binding.h"

namespace TavroNativeGame::VisualReplay {

inline constexpr std::uint32_t kMaxStringBytes = 0x400000u;

// Version letters 'A' to 'K' each gate fields of the records.
inline constexpr std::size_t kLetterFlagCount = 11;

enum class Letter : std::uint8_t { A = 0, B, C, D, E, F, G, H, I, J, K };

// What the header's version turns on, in the order the record readers take them.
struct FeatureFlags {
    bool level2 = false;  // texture-state tail, second part of the fragment uniforms
    bool level3 = false;  // plan fragment feature set
    bool level4 = false;  // composition domain
    bool level5 = false;  // fragment-lighting uniforms
    bool level6 = false;  // lighting-LUT dictionary and reference
    bool level7 = false;  // shadow parameters
    bool level8 = false;  // fragment-lighting layout
    bool level9 = false;  // composition layer, provenance, source address, native value
    bool copy_references = false;  // texture copy references ('E' on)
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> input) : input_(input) {}

    // Reads "PVR" and the version, setting the letter flags; false when the header is not one
    // this reader knows.
    bool Header(FeatureFlags& flags);

    bool Letter(VisualReplay::Letter letter) const { return letters_[static_cast<std::size_t>(letter)]; }
    void SetLetters(const std::array<bool, kLetterFlagCount>& letters) { letters_ = letters; }

    bool U8(std::uint8_t& value);
    bool Bool(bool& value);
    bool U16(std::uint16_t& value);
    bool I16(std::int16_t& value);
    bool U32(std::uint32_t& value);
    bool I32(std::int32_t& value);
    bool U64(std::uint64_t& value);
    bool Float(float& value);
    bool Double(double& value);
    // Fails on a length above `bound` or above the bytes left, leaving `bytes` as it was.
    bool Bytes(std::vector<std::uint8_t>& bytes, std::uint32_t bound);
    bool String(std::string& text, std::uint32_t bound = kMaxStringBytes);
    // A U32 element count no larger than `bound` and no larger than the bytes left could hold at
    // `smallest_element` bytes each, so a short input never makes a caller allocate.
    bool Count(std::uint32_t& count, std::uint32_t bound, std::size_t smallest_element);

    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return input_.size() - position_; }
    bool AtEnd() const { return position_ == input_.size(); }

    std::vector<std::shared_ptr<const Fast::Renderer3ds::PicaScenePointLights>> point_lights;
    std::vector<std::shared_ptr<const Fast::Renderer3ds::PicaSceneDirectionalLights>> directional_lights;

private:
    bool Take(std::size_t width, std::uint64_t& value);

    std::array<bool, kLetterFlagCount> letters_{};
    std::span<const std::uint8_t> input_;
    std::size_t position_ = 0;
};

// Always writes the newest version.
class Writer {
public:
    void Header();

    void U8(std::uint8_t value) { output_.push_back(value); }
    void Bool(bool value) { output_.push_back(value ? 1 : 0); }
    void U16(std::uint16_t value) { Put(value, 2); }
    void I16(std::int16_t value) { Put(static_cast<std::uint16_t>(value), 2); }
    void U32(std::uint32_t value) { Put(value, 4); }
    void I32(std::int32_t value) { Put(static_cast<std::uint32_t>(value), 4); }
    void U64(std::uint64_t value) { Put(value, 8); }
    void Float(float value);
    void Double(double value);
    void Bytes(std::span<const std::uint8_t> bytes);
    void String(const std::string& text);
    void Count(std::uint32_t count) { U32(count); }

    const std::vector<std::uint8_t>& Output() const { return output_; }
    std::vector<std::uint8_t> TakeOutput() { return std::move(output_); }

    std::map<const Fast::Renderer3ds::PicaScenePointLights*, std::uint32_t> point_lights;
    std::map<const Fast::Renderer3ds::PicaSceneDirectionalLights*, std::uint32_t> directional_lights;

private:
    void Put(std::uint64_t value, unsigned width);

    std::vector<std::uint8_t> output_;
};

}  // namespace TavroNativeGame::VisualReplay
