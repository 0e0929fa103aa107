/*
 * Reads and writes the light data of one binding: three source slots, an optional matrix, and
 * references to shared point and directional light snapshots. Both directions apply the same value
 * rules, so the writer refuses what the reader would not accept. A snapshot's record is stored
 * inline at its first use and later uses store only its index. Those indices come from the
 * dictionaries kept in the Reader and Writer, so one cursor must serve the whole blob and
 * references must be read in the order they were written.
 */
#include "tavro_native/trace/tavro_pica_visual_replay_scene_lights.h"

#include <cmath>

namespace TavroNativeGame::VisualReplay {

namespace {

using Fast::Renderer3ds::PicaNativeLightBinding;
using Fast::Renderer3ds::PicaNativeLightSource;
using Fast::Renderer3ds::PicaSceneDirectionalLights;
using Fast::Renderer3ds::PicaScenePointLights;

constexpr std::uint8_t kMaxLightKind = 2;
constexpr std::uint8_t kPositionalKind = 2;
constexpr std::uint32_t kMaxPointLights = 32;
constexpr std::uint32_t kMaxDirectionalLights = 2;
// A point light's group and shadow flag share one word: the group in the low 31 bits, and the top
// bit set when the light has no shadow. Group 2 without shadow is 0x80000002.
constexpr std::uint32_t kGroupMask = 0x7FFFFFFFu;
constexpr std::uint32_t kNoShadowBit = 0x80000000u;
constexpr std::uint32_t kMaxGroup = 3;

bool Finite(float value) { return std::isfinite(value); }
// NaN and infinities fail in Finite, so the range test only sees ordinary numbers.
bool Unit(float value) { return Finite(value) && value >= 0.0f && value <= 1.0f; }
// -0.0 compares equal to 0 and passes.
bool NonNegative(float value) { return Finite(value) && value >= 0.0f; }

// Stops at the first bad value, by which time earlier elements of `values` may have been
// overwritten. Callers therefore read into an object they drop on failure.
template <typename Check>
bool ReadChecked(Reader& reader, std::array<float, 3>& values, Check check) {
    for (float& value : values) {
        if (!reader.Float(value) || !check(value)) return false;
    }
    return true;
}

template <typename Check>
bool AllOf(const std::array<float, 3>& values, Check check) {
    return check(values[0]) && check(values[1]) && check(values[2]);
}

void WriteFloats(Writer& writer, const std::array<float, 3>& values) {
    for (const float value : values) writer.Float(value);
}

bool FailLights(std::string* error, const char* message) {
    if (error != nullptr) *error = message;
    return false;
}

// The writer's copy of the rules in ReadLightSources; change both together. A radius of zero is
// accepted except for the positional kind, where -0.0 is refused too because it compares equal to
// 0.
bool SourceReadable(const PicaNativeLightSource& s) {
    return s.kind <= kMaxLightKind && AllOf(s.position, Finite) && AllOf(s.colour, Unit) &&
           AllOf(s.slotColour, Unit) && NonNegative(s.radius) && !(s.kind == kPositionalKind && s.radius == 0.0f);
}

// Indexes `lights` up to `count`, so the caller must have checked `count` against kMaxPointLights
// first.
bool PointSnapshotReadable(const PicaScenePointLights& snapshot) {
    for (std::uint32_t i = 0; i < snapshot.count; ++i) {
        const auto& light = snapshot.lights[i];
        if (light.id == 0 || light.group > kMaxGroup || !AllOf(light.position, Finite) ||
            !AllOf(light.colour, Unit) || !NonNegative(light.radius)) {
            return false;
        }
    }
    return true;
}

// Needs `count` checked by the caller, like the point-light version. `up` and `strength` are
// tested even though only the newest form of the record stores them.
bool DirectionalSnapshotReadable(const PicaSceneDirectionalLights& snapshot) {
    for (std::uint32_t i = 0; i < snapshot.count; ++i) {
        const auto& light = snapshot.lights[i];
        if (light.source == 0 || !AllOf(light.direction, Finite) || !AllOf(light.colour, Unit)) return false;
    }
    return AllOf(snapshot.up, Finite) && NonNegative(snapshot.strength) && snapshot.strength <= 1.0f;
}

bool ReadPointSnapshot(Reader& reader, PicaScenePointLights& snapshot) {
    // 8 for the id, 4 for the packed group, 12 each for position and colour, 4 for the radius.
    constexpr std::size_t kLightBytes = 40;
    std::uint32_t count = 0;
    // An empty snapshot is refused because the writer stores it as reference 0 and never as a
    // record.
    if (!reader.Count(count, kMaxPointLights, kLightBytes) || count == 0) return false;
    snapshot.count = count;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto& light = snapshot.lights[i];
        std::uint32_t packed = 0;
        // The mask drops the shadow bit before the range test, so 0x80000003 passes as group 3
        // while 4 is refused.
        if (!reader.U64(light.id) || light.id == 0 || !reader.U32(packed) || (packed & kGroupMask) > kMaxGroup ||
            !ReadChecked(reader, light.position, Finite) || !ReadChecked(reader, light.colour, Unit) ||
            !reader.Float(light.radius) || !NonNegative(light.radius)) {
            return false;
        }
        light.group = packed & kGroupMask;
        light.shadow = (packed & kNoShadowBit) == 0;
    }
    return true;
}

bool ReadDirectionalSnapshot(Reader& reader, PicaSceneDirectionalLights& snapshot) {
    const bool newest = reader.Letter(Letter::K);
    // 8 for the source, 12 each for direction and colour, plus one byte for `sky` from letter K
    // on.
    const std::size_t light_bytes = newest ? 33 : 32;
    std::uint32_t count = 0;
    if (!reader.Count(count, kMaxDirectionalLights, light_bytes) || count == 0) return false;
    snapshot.count = count;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto& light = snapshot.lights[i];
        if (!reader.U64(light.source) || light.source == 0 || !ReadChecked(reader, light.direction, Finite) ||
            !ReadChecked(reader, light.colour, Unit)) {
            return false;
        }
        if (newest && !reader.Bool(light.sky)) return false;
    }
    // Older records end after the lights, so `sky`, `up`, `epoch`, `caster` and `strength` keep
    // the values the snapshot was constructed with.
    if (!newest) return true;
    return ReadChecked(reader, snapshot.up, Finite) && reader.U64(snapshot.epoch) && reader.U64(snapshot.caster) &&
           reader.Float(snapshot.strength) && NonNegative(snapshot.strength) && snapshot.strength <= 1.0f;
}

// Shared by both snapshot kinds: index 0 is none, 1..n an earlier entry, n + 1 a new record.
template <typename Snapshot, typename ReadRecord>
bool ReadReference(Reader& reader, std::vector<std::shared_ptr<const Snapshot>>& dictionary,
                   std::shared_ptr<const Snapshot>& handle, ReadRecord read_record) {
    std::uint32_t index = 0;
    // With two entries in the dictionary, 0 means none, 1 and 2 reuse an entry, 3 introduces a new
    // record and 4 is refused as a gap.
    if (!reader.U32(index) || index > kMaxSnapshotReference || index > dictionary.size() + 1) return false;
    if (index == dictionary.size() + 1) {
        auto snapshot = std::make_shared<Snapshot>();
        if (!read_record(reader, *snapshot)) return false;
        // Added only after the whole record has been read, so a failed one never takes an index.
        dictionary.push_back(std::move(snapshot));
    }
    // Bindings with the same index share one snapshot object. Index 0 leaves `handle` as the
    // caller had it.
    if (index != 0) handle = dictionary[index - 1];
    return true;
}

}  // namespace

bool ReadLightSources(Reader& reader, PicaNativeLightBinding& binding) {
    // Slots are gathered locally and stored together, so a bad third slot leaves the binding
    // unchanged.
    std::array<PicaNativeLightSource, 3> slots{};
    for (auto& slot : slots) {
        PicaNativeLightSource s;
        if (!reader.U8(s.kind) || s.kind > kMaxLightKind || !reader.U64(s.address) ||
            !ReadChecked(reader, s.position, Finite) || !ReadChecked(reader, s.colour, Unit) ||
            !ReadChecked(reader, s.slotColour, Unit) || !reader.Float(s.radius) || !NonNegative(s.radius) ||
            (s.kind == kPositionalKind && s.radius == 0.0f)) {
            return false;
        }
        slot = s;
    }
    binding.slots = slots;
    return true;
}

bool ReadWorldToView(Reader& reader, PicaNativeLightBinding& binding) {
    bool present = false;
    if (!reader.Bool(present)) return false;
    // An absent matrix is a success and does not clear one already in the binding.
    if (!present) return true;
    Fast::Renderer3ds::PicaNativeLightMatrix matrix{};
    for (float& element : matrix) {
        if (!reader.Float(element) || !Finite(element)) return false;
    }
    // Assigned only once every element has proved finite.
    binding.worldToView = matrix;
    return true;
}

// The dictionary grows as records arrive, so skipping a reference that is present in the blob
// would shift the meaning of later indices.
bool ReadPointLightReference(Reader& reader, PicaNativeLightBinding& binding) {
    return ReadReference(reader, reader.point_lights, binding.pointLights, ReadPointSnapshot);
}

bool ReadDirectionalLightReference(Reader& reader, PicaNativeLightBinding& binding) {
    return ReadReference(reader, reader.directional_lights, binding.directionalLights, ReadDirectionalSnapshot);
}

bool WriteLightSources(Writer& writer, const PicaNativeLightBinding& binding, std::string* error) {
    // All slots are checked before the first byte goes out, so a refusal adds nothing to the
    // output.
    for (const auto& s : binding.slots) {
        if (!SourceReadable(s)) return FailLights(error, "invalid native light source");
    }
    for (const auto& s : binding.slots) {
        writer.U8(s.kind);
        writer.U64(s.address);
        WriteFloats(writer, s.position);
        WriteFloats(writer, s.colour);
        WriteFloats(writer, s.slotColour);
        writer.Float(s.radius);
    }
    return true;
}

bool WriteWorldToView(Writer& writer, const PicaNativeLightBinding& binding, std::string* error) {
    // Checked ahead of the presence flag, for otherwise a bad element would leave a partial matrix
    // in the output.
    if (binding.worldToView) {
        for (const float element : *binding.worldToView) {
            if (!Finite(element)) return FailLights(error, "invalid native light world-to-view matrix");
        }
    }
    writer.Bool(binding.worldToView.has_value());
    if (binding.worldToView) {
        for (const float element : *binding.worldToView) writer.Float(element);
    }
    return true;
}

bool WritePointLightReference(Writer& writer, const PicaNativeLightBinding& binding, std::string* error) {
    const PicaScenePointLights* snapshot = binding.pointLights.get();
    // A missing snapshot and an empty one both become reference 0, so an empty one does not come
    // back as an object.
    if (snapshot == nullptr || snapshot->count == 0) {
        writer.U32(0);
        return true;
    }
    // The count test must stay first, since the check after it walks the array by that count.
    if (snapshot->count > kMaxPointLights || !PointSnapshotReadable(*snapshot)) {
        return FailLights(error, "invalid scene point-light snapshot");
    }
    // Snapshots are matched by address and not by content: two equal copies get two records. A
    // snapshot must stay alive and unchanged while the writer is in use, or its address could
    // stand for other data.
    if (const auto found = writer.point_lights.find(snapshot); found != writer.point_lights.end()) {
        writer.U32(found->second);
        return true;
    }
    // One past the entries so far, which is the value ReadReference takes as a new record. The
    // first snapshot gets 1 because 0 means none.
    const auto index = static_cast<std::uint32_t>(writer.point_lights.size() + 1);
    if (index > kMaxSnapshotReference) return FailLights(error, "more than 4096 scene point-light snapshots");
    writer.point_lights.emplace(snapshot, index);
    writer.U32(index);
    writer.Count(snapshot->count);
    for (std::uint32_t i = 0; i < snapshot->count; ++i) {
        const auto& light = snapshot->lights[i];
        writer.U64(light.id);
        // The group was checked to be at most 3, so it cannot run into the shadow bit.
        writer.U32(light.group | (light.shadow ? 0u : kNoShadowBit));
        WriteFloats(writer, light.position);
        WriteFloats(writer, light.colour);
        writer.Float(light.radius);
    }
    return true;
}

// Follows the same steps as the point-light writer but numbers its snapshots separately, so index
// 1 can exist in both dictionaries.
bool WriteDirectionalLightReference(Writer& writer, const PicaNativeLightBinding& binding, std::string* error) {
    const PicaSceneDirectionalLights* snapshot = binding.directionalLights.get();
    if (snapshot == nullptr || snapshot->count == 0) {
        writer.U32(0);
        return true;
    }
    if (snapshot->count > kMaxDirectionalLights || !DirectionalSnapshotReadable(*snapshot)) {
        return FailLights(error, "invalid scene directional-light snapshot");
    }
    if (const auto found = writer.directional_lights.find(snapshot); found != writer.directional_lights.end()) {
        writer.U32(found->second);
        return true;
    }
    const auto index = static_cast<std::uint32_t>(writer.directional_lights.size() + 1);
    if (index > kMaxSnapshotReference) return FailLights(error, "more than 4096 scene directional-light snapshots");
    writer.directional_lights.emplace(snapshot, index);
    writer.U32(index);
    writer.Count(snapshot->count);
    for (std::uint32_t i = 0; i < snapshot->count; ++i) {
        const auto& light = snapshot->lights[i];
        writer.U64(light.source);
        WriteFloats(writer, light.direction);
        WriteFloats(writer, light.colour);
        // `sky` and the fields after the loop are written unconditionally, which matches the
        // reader only under letter K, the version Writer::Header stores. A new snapshot with two
        // lights takes 4 + 4 + 2 * 33 + 32 = 106 bytes, index included.
        writer.Bool(light.sky);
    }
    WriteFloats(writer, snapshot->up);
    writer.U64(snapshot->epoch);
    writer.U64(snapshot->caster);
    writer.Float(snapshot->strength);
    return true;
}

}  // namespace TavroNativeGame::VisualReplay
