/*
 * Turns the flames and glows of certain actors into point light candidates, read from guest
 * memory. CaptureNativeFireEmitters checks the id, has ReadCommon load the fields these actors
 * share, and then branches by id to a small inline case or to a helper. Reader makes each guest
 * read optional, so a missing value ends that actor's light, skips one part of it or falls back to
 * a default. The lights all end in Emitter::Add, which drops those with no reach or brightness and
 * appends the rest to the caller's vector.
 */
#include "tavro_native/scene/native_fire_emitters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <optional>

#include "tavro_native/guest/memory_bus.h"

namespace TavroNativeGame {

namespace {

using Fast::Renderer3ds::PicaScenePointLight;
using Vec3 = std::array<float, 3>;

constexpr Vec3 kFire{1.0f, 0.6f, 0.25f};
constexpr Vec3 kBlueFire{0.35f, 0.7f, 1.0f};
constexpr Vec3 kWarpCrystal{0.5f, 0.8f, 1.0f};
constexpr Vec3 kLightRing{0.6f, 0.9f, 1.0f};

constexpr std::uint32_t kFlameGroup = 2;
// Guest angles span a full turn in 65536 units, so 0x4000 becomes a quarter turn, pi / 2.
constexpr float kAngleScale = std::numbers::pi_v<float> / 32768.0f;

// Has to agree with the switch in CaptureNativeFireEmitters: an id found in only one of the two
// gives no light.
constexpr std::array<std::uint16_t, 21> kFireActors = {0,   12,  18,  19,  56,  68,  69,  70,  73,  74, 93,
                                                       139, 141, 153, 159, 163, 181, 225, 266, 284, 374};

// Guest reads at base + offset; an address past the 32-bit guest space or a failed read gives nothing.
class Reader {
public:
    Reader(tavro::recomp::a32::MemoryBus& memory, std::uint32_t base) : memory_(memory), base_(base) {}

    std::optional<std::uint8_t> U8(std::int64_t offset) const {
        const std::optional<std::uint32_t> address = At(offset, 1);
        std::uint8_t value = 0;
        if (!address || !memory_.Read8(*address, &value)) return std::nullopt;
        return value;
    }
    std::optional<std::uint16_t> U16(std::int64_t offset) const {
        const std::optional<std::uint32_t> address = At(offset, 2);
        std::uint16_t value = 0;
        if (!address || !memory_.Read16(*address, &value)) return std::nullopt;
        return value;
    }
    std::optional<std::int16_t> S16(std::int64_t offset) const {
        const std::optional<std::uint16_t> value = U16(offset);
        if (!value) return std::nullopt;
        return static_cast<std::int16_t>(*value);
    }
    std::optional<std::uint32_t> U32(std::int64_t offset) const {
        const std::optional<std::uint32_t> address = At(offset, 4);
        std::uint32_t value = 0;
        if (!address || !memory_.Read32(*address, &value)) return std::nullopt;
        return value;
    }
    // A finite float.
    std::optional<float> F(std::int64_t offset) const {
        const std::optional<std::uint32_t> bits = U32(offset);
        if (!bits) return std::nullopt;
        const float value = std::bit_cast<float>(*bits);
        if (!std::isfinite(value)) return std::nullopt;
        return value;
    }
    // A failed read can leave out partly written, so it counts only after a true result.
    bool V(std::int64_t offset, Vec3& out) const {
        for (int i = 0; i < 3; ++i) {
            const std::optional<float> value = F(offset + 4 * i);
            if (!value) return false;
            out[i] = *value;
        }
        return true;
    }

private:
    std::optional<std::uint32_t> At(std::int64_t offset, std::int64_t size) const {
        // Worked out in 64 bits so that neither a negative offset nor a high base wraps. The whole
        // value must fit: a 4-byte read at 0xFFFFFFFC is allowed, at 0xFFFFFFFD it is not.
        const std::int64_t address = std::int64_t{base_} + offset;
        if (address < 0 || address + size > std::int64_t{1} << 32) return std::nullopt;
        return static_cast<std::uint32_t>(address);
    }

    tavro::recomp::a32::MemoryBus& memory_;
    std::uint32_t base_;
};

// Holds a reference to the caller's vector, which has to outlive it, and builds each light id from
// the actor's address.
class Emitter {
public:
    Emitter(std::uint32_t actor, std::vector<PicaScenePointLight>& candidates)
        : actor_(actor), candidates_(candidates) {}

    // Intensity dims the colour and is capped at 1, while reach passes through uncapped. The
    // negated comparisons also turn away NaN.
    void Add(std::uint32_t index, const Vec3& position, float reach, float intensity, const Vec3& colour) {
        if (!(reach > 0.0f) || !(intensity > 0.0f)) return;
        // One NaN or infinity among the terms makes the whole sum non-finite, so a single test
        // covers all five values.
        if (!std::isfinite(reach + intensity + position[0] + position[1] + position[2])) return;
        PicaScenePointLight light;
        // The index sits above the 32-bit address, so several lights of one actor have distinct
        // ids: actor 0x08001000 with index 1 gives 0x108001028.
        light.id = std::uint64_t{actor_} + 0x28 + (std::uint64_t{index} << 32);
        light.position = position;
        const float scale = std::min(intensity, 1.0f);
        for (int c = 0; c < 3; ++c) light.colour[c] = colour[c] * scale;
        light.radius = reach;
        light.group = kFlameGroup;
        light.shadow = true;
        candidates_.push_back(light);
    }

private:
    std::uint32_t actor_;
    std::vector<PicaScenePointLight>& candidates_;
};

struct JetCentroid {
    Vec3 sum{};
    float weight = 0.0f;
    float largest = 0.0f;
};

// The weighted segment points of one fire jet.
JetCentroid PellarcJet(const Vec3& base, std::int16_t angle, std::int16_t length, std::int32_t phase) {
    JetCentroid jet;
    if (length <= 0) return jet;
    const float theta = static_cast<float>(angle) * kAngleScale;
    const float sin_theta = std::sin(theta);
    const float cos_theta = std::cos(theta);
    // The segment range shrinks at both ends of the length's span. Lengths 4 to 51 use segments 1
    // to 3, length 2 only segment 3 and length 53 only segment 1; a length of 1 or above 53 leaves
    // the loop empty and the weight at 0.
    const int first = std::max(0, 4 - length) + 1;
    const int last = std::min(3, 54 - length);
    for (int i = first; i <= last; ++i) {
        // A falling phase moves the points outward by quarters of a segment: at phase 4 segment 1
        // has l = 1, m = 1.2, d = 32 and w = 1.44, and at phase 0 it has l = 2 and w = 3.61.
        const float l = static_cast<float>(i) + static_cast<float>(4 - phase) * 0.25f;
        const float m = 0.7f * l + 0.5f;
        const float d = 10.0f * m * l + 20.0f;
        const float w = m * m;
        jet.sum[0] += w * (base[0] + d * sin_theta);
        jet.sum[1] += w * (base[1] + 0.7f * d + 0.7f * l + 30.0f);
        jet.sum[2] += w * (base[2] + d * cos_theta);
        jet.weight += w;
        jet.largest = std::max(jet.largest, w);
    }
    return jet;
}

struct Actor {
    Vec3 p{};
    float sx = 0.0f;
    float sy = 0.0f;
    float sz = 0.0f;
    // The position raised by the offset at 0xC4 times sy; x and z are those of p.
    Vec3 focus{};
    std::uint32_t word140 = 0;
};

// All or nothing: one failed or non-finite read, or a zero word at 0x140, gives no actor and so no
// light from any of the cases.
std::optional<Actor> ReadCommon(const Reader& reader) {
    Actor actor;
    float y_offset = 0.0f;
    const auto sx = reader.F(0x54);
    const auto sy = reader.F(0x58);
    const auto sz = reader.F(0x5C);
    const auto y = reader.F(0xC4);
    const auto word = reader.U32(0x140);
    if (!reader.V(0x28, actor.p) || !sx || !sy || !sz || !y || !word || *word == 0) return std::nullopt;
    actor.sx = *sx;
    actor.sy = *sy;
    actor.sz = *sz;
    y_offset = *y;
    actor.word140 = *word;
    actor.focus = {actor.p[0], actor.p[1] + y_offset * actor.sy, actor.p[2]};
    return actor;
}

float Distance(const Vec3& a, const Vec3& b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The burning stick's glow: lighting up over a short time, then burning out.
std::optional<float> BurningStick(tavro::recomp::a32::MemoryBus& memory, std::uint16_t t) {
    const Reader absolute(memory, 0);
    // Divides all three durations below. It stays 1 when the pointer is zero or a read fails, and
    // values under 1 are raised to 1.
    float f = 1.0f;
    if (const auto g = absolute.U32(0x51B2F4); g && *g != 0) {
        if (const auto value = Reader(memory, *g).S16(0x110)) f = std::max(1.0f, static_cast<float>(*value));
    }
    const float h = std::round(600.0f / f);
    const float time = static_cast<float>(t);
    float value = 0.0f;
    // With f = 3, h is 200 and the rise takes 20: time 10 gives 0.5, or 0.3 after the last factor,
    // and time 205 is halfway through a fade of 10 and gives 0.3 as well. The lower limit of 1 on
    // i matters for a large f, where the rounded duration becomes 0.
    if (time <= h) {
        const float i = std::round(60.0f / f);
        value = time < i ? time / std::max(i, 1.0f) : 1.0f;
    } else {
        const float i = std::round(30.0f / f);
        value = (h - time + i) / std::max(i, 1.0f);
    }
    return std::clamp(value, 0.0f, 1.0f) * 0.6f;
}

// Particle flames: one light at the weighted centre of the live particles.
struct ParticleSum {
    Vec3 position{};
    Vec3 colour{};
    float weight = 0.0f;
    float alpha = 0.0f;  // largest per-particle alpha factor

    // The largest alpha factor is kept instead of a sum, so many faint particles do not add up to
    // a bright light.
    void Add(const Vec3& at, const Vec3& rgb, float w, float alpha_factor) {
        for (int c = 0; c < 3; ++c) {
            position[c] += w * at[c];
            colour[c] += w * rgb[c];
        }
        weight += w;
        alpha = std::max(alpha, alpha_factor);
    }

    // The colour is scaled until its largest channel is 1, so brightness comes only from scale and
    // alpha: an average of (0.5, 0.25, 0) becomes (1, 0.5, 0). The floor of 0.001 prevents a
    // division by zero when all the particles are black.
    void Emit(Emitter& emitter, float reach, float scale) const {
        if (!(weight > 0.0f)) return;
        Vec3 centre{};
        Vec3 rgb{};
        for (int c = 0; c < 3; ++c) {
            centre[c] = position[c] / weight;
            rgb[c] = colour[c] / weight;
        }
        const float largest = std::max({rgb[0], rgb[1], rgb[2], 0.001f});
        for (float& c : rgb) c /= largest;
        emitter.Add(0, centre, reach, scale * alpha, rgb);
    }
};

// Only ever clears ok, so an earlier failure of the caller is kept and one test after both reads
// is enough.
Vec3 ColourBytes(const Reader& reader, std::int64_t offset, bool& ok) {
    Vec3 rgb{};
    for (int c = 0; c < 3; ++c) {
        const auto byte = reader.U8(offset + c);
        if (!byte) {
            ok = false;
            return rgb;
        }
        rgb[c] = static_cast<float>(*byte) / 255.0f;
    }
    return rgb;
}

// Scans 100 records of 60 bytes. Offsets are taken from each record's position field, so type,
// scale, colour and alpha lie before it. The actor's own alpha dims every particle, and at 0 it
// leaves the total weight at 0 and no light is emitted.
void Actor153(const Reader& reader, Emitter& emitter) {
    const auto actor_alpha = reader.F(0x628);
    if (!actor_alpha) return;
    const float actor_factor = std::clamp(*actor_alpha / 255.0f, 0.0f, 1.0f);
    ParticleSum sum;
    for (int r = 0; r < 100; ++r) {
        const std::int64_t at = 0xE6C + 60 * r;
        const auto type = reader.U8(at - 20);
        const auto alpha = reader.U8(at - 5);
        const auto scale = reader.F(at - 16);
        if (!type || *type != 2 || !alpha || *alpha == 0 || !scale || !(*scale > 0.0f)) continue;
        Vec3 position{};
        bool ok = reader.V(at, position);
        const Vec3 rgb = ColourBytes(reader, at - 8, ok);
        if (!ok) continue;
        const float factor = (static_cast<float>(*alpha) / 255.0f) * actor_factor;
        // The square of the scale pulls the centre towards large particles, and factor makes
        // fading ones count less.
        sum.Add(position, rgb, *scale * *scale * factor, factor);
    }
    sum.Emit(emitter, 500.0f, 0.7f);
}

// Follows the pattern of Actor153 with 76-byte records, but alpha is a signed halfword limited to
// a factor of 1, the weight grows linearly with scale, and no actor-wide alpha applies.
void Actor374(const Reader& reader, Emitter& emitter) {
    ParticleSum sum;
    for (int r = 0; r < 100; ++r) {
        const std::int64_t at = 76 * r;
        const auto active = reader.U8(at + 0x1E8);
        const auto alpha = reader.S16(at + 0x1EA);
        const auto scale = reader.F(at + 0x1B8);
        if (!active || *active == 0 || !alpha || *alpha <= 0 || !scale || !(*scale > 0.0f)) continue;
        Vec3 position{};
        bool ok = reader.V(at + 0x1C4, position);
        const Vec3 rgb = ColourBytes(reader, at + 0x1F0, ok);
        if (!ok) continue;
        const float factor = std::min(1.0f, static_cast<float>(*alpha) / 255.0f);
        sum.Add(position, rgb, *scale * factor, factor);
    }
    sum.Emit(emitter, 800.0f, 0.6f);
}

// Two rotating flame arms, each the weighted centre of four flame points.
void Actor68(const Reader& reader, const Actor& actor, Emitter& emitter) {
    const auto yaw = reader.U16(0xBE);
    const auto s = reader.U16(0x1BC);
    if (!yaw || !s) return;
    // The arms are fully out at s = 0 and drawn in from s = 3 on, where l is 0 and all four points
    // lie 20 from the axis.
    const float e = std::clamp((3.0f - static_cast<float>(*s)) / 3.0f, 0.0f, 1.0f);
    for (std::uint32_t light = 0; light < 2; ++light) {
        const float height = light == 0 ? 152.0f : -152.0f;
        Vec3 sum{};
        float total = 0.0f;
        for (int j = 1; j <= 4; ++j) {
            // Each point further out trails by another 1500 angle units, which bends the arm; the
            // cast wraps the difference back into the signed range.
            const float theta = static_cast<float>(static_cast<std::int16_t>(*yaw - 1500 * j)) * kAngleScale;
            const float l = static_cast<float>(j) * e;
            const float m = 0.7f * l + 0.5f;
            const float d = 10.0f * m * l + 20.0f;
            // Dividing by 3.3 gives the outermost point of a full arm weight 1: j = 4 has m = 3.3
            // and d = 152. Since m is at least 0.5, total is never 0.
            const float w = (m / 3.3f) * (m / 3.3f);
            sum[0] += w * (actor.p[0] + d * std::sin(theta));
            sum[1] += w * (actor.p[1] + height);
            sum[2] += w * (actor.p[2] + d * std::cos(theta));
            total += w;
        }
        emitter.Add(light, {sum[0] / total, sum[1] / total, sum[2] / total}, 400.0f, 1.0f, kFire);
    }
}

// Parameter 0 has two jets, 45 degrees to either side of the yaw, that share one length; other
// values have four at quarter turns, each with its own length.
void Actor69(const Reader& reader, const Actor& actor, std::uint16_t parameters, Emitter& emitter) {
    const auto yaw = reader.U16(0xBE);
    const auto phase = reader.S16(0x1C8);
    if (!yaw || !phase) return;
    const int spouts = parameters == 0 ? 2 : 4;
    for (int k = 0; k < spouts; ++k) {
        const std::uint16_t turn =
            parameters == 0 ? (k == 0 ? 0x2000 : 0xE000) : static_cast<std::uint16_t>(k * 0x4000);
        const auto length = reader.S16(parameters == 0 ? 0x1C0 : 0x1C0 + 2 * k);
        if (!length) continue;
        const JetCentroid jet =
            PellarcJet(actor.p, static_cast<std::int16_t>(static_cast<std::uint16_t>(*yaw + turn)), *length, *phase);
        if (!(jet.weight > 0.0f)) continue;
        const Vec3 centre{jet.sum[0] / jet.weight, jet.sum[1] / jet.weight, jet.sum[2] / jet.weight};
        // The index is k even when other jets are out, so a jet keeps its light id. At phase 4 a
        // full jet weighs 11.81, which gives an intensity of about 0.95.
        emitter.Add(static_cast<std::uint32_t>(k), centre, 450.0f, std::sqrt(jet.weight / 13.0f), kFire);
    }
}

// A flame column growing along the actor's facing in segments of nine steps.
void Actor70(const Reader& reader, const Actor& actor, std::uint16_t parameters, Emitter& emitter) {
    if (parameters == 0) return;
    const auto kind = reader.U32(0x1BC);
    const auto steps = reader.S16(0x1C0);
    const auto facing = reader.U16(0x36);
    if (!kind || *kind != 0x3DFD44 || !steps || !facing || *steps < 0) return;
    const float d = static_cast<float>(*steps);
    // The lit stretch opens from its far end, with first going from 3 at step 0 to 0.5 at step 5
    // and 0 after that. From step 85 it closes from the same end, with last reaching 0 at step 90.
    const float first = *steps < 6 ? std::max(0.0f, 3.0f - d / 2.0f) : 0.0f;
    const float last = *steps < 85 ? 3.0f : (90.0f - d) / 2.0f;
    const float growth = static_cast<float>(9 - *steps % 9) / 9.0f;
    // Flipping the top bit adds half a turn, so facing 0 places the points towards negative z.
    const float theta = static_cast<float>(static_cast<std::int16_t>(*facing ^ 0x8000)) * kAngleScale;
    const float sin_theta = std::sin(theta);
    const float cos_theta = std::cos(theta);
    Vec3 sum{};
    float spread = 0.0f;
    auto add = [&](float offset, float w) {
        sum[0] += w * (actor.p[0] + offset * sin_theta);
        sum[1] += w * actor.p[1];
        sum[2] += w * (actor.p[2] + offset * cos_theta);
        spread += w;
    };
    for (int i = 0; i < 3; ++i) {
        const float at = static_cast<float>(i);
        if (at < first || at >= last) continue;
        add(80.0f + 25.0f * at, 0.4f * (1.0f + 4.0f * growth));
    }
    // At step 10 the three points weigh 1.82 each and this end point 1.42, which puts the centre
    // about 115 out and the spread at 6.89.
    if (last > first) add(80.0f + 25.0f * last, 0.4f * 4.0f * growth);
    if (!(spread > 0.0f)) return;
    const Vec3 centre{sum[0] / spread, sum[1] / spread, sum[2] / spread};
    // Reach goes down with the spread but not under 225, half the full value, and the two branches
    // meet at a ratio of 0.5.
    const float reach = spread / 2.2f >= 0.5f ? 450.0f * std::min(1.0f, spread / 2.2f) : 225.0f;
    emitter.Add(0, centre, reach, 1.0f, kFire);
}

// A beam along the actor's facing, lit by how much of it stands above the surface at h.
void Actor141(const Reader& reader, const Actor& actor, Emitter& emitter) {
    const auto active = reader.U32(0x204);
    const auto h = reader.F(0xC);
    const auto yaw = reader.U16(0xBE);
    if (!active || *active == 0 || !h || !yaw || !(actor.sy > 0.0f)) return;
    const float height = 2400.0f * actor.sy;
    // The part of the height that lies above h: with the focus at 0, height 240 and h at 60 it is
    // 0.75, and y becomes 60 + 0.5 * 0.75 * 180 = 127.5. At q = 0 the reach is 0 and Add drops the
    // lights.
    const float q = std::clamp((actor.focus[1] + height - *h) / height, 0.0f, 1.0f);
    const float theta = static_cast<float>(static_cast<std::int16_t>(*yaw)) * kAngleScale;
    const float length = 2640.0f * actor.sx;
    const float y = std::max(actor.focus[1], *h) + 0.5f * q * (actor.focus[1] + height - std::max(actor.focus[1], *h));
    const float reach = 500.0f * (actor.sx / 0.1f) * std::sqrt(q);
    for (std::uint32_t j = 0; j < 3; ++j) {
        // Puts each light at the middle of its third of the length.
        const float along = length * (static_cast<float>(j) + 0.5f) / 3.0f;
        const Vec3 at{actor.p[0] + along * std::sin(theta), y, actor.p[2] + along * std::cos(theta)};
        emitter.Add(j, at, reach, q, kFire);
    }
}

void Actor266(tavro::recomp::a32::MemoryBus& memory, const Reader& reader, const Actor& actor, Emitter& emitter) {
    const auto target = reader.U32(0x124);
    const auto active = reader.U32(0x1C4);
    const auto step = reader.U16(0x1BE);
    const auto alpha = reader.U8(0x1C0);
    const auto kind = reader.U32(0x1B8);
    if (!target || *target == 0 || !active || *active == 0 || !step || *step > 254 || !alpha || *alpha == 0 ||
        !kind) {
        return;
    }
    const Reader held(memory, *target);
    const auto lit = held.U32(0x13C);
    const auto flags = held.U8(0x305);
    if (!lit || *lit == 0 || !flags) return;
    Vec3 position = actor.p;
    // With flag 2 clear the light sits at the target's position; with it set it stays at this
    // actor's own.
    if ((*flags & 0x2) == 0 && !held.V(0x28, position)) return;
    float reach = 250.0f;
    float intensity = static_cast<float>(*alpha) / 255.0f;
    if (*kind == 0x10ECE4) {
        // Reach peaks at step 8 with 600 and falls along a parabola: step 20 gives 512.5 and step
        // 32 is back at 250. Earlier steps keep 250.
        const float grown = static_cast<float>(*step) - 8.0f;
        if (grown >= 0.0f) {
            const float x = grown / 24.0f;
            reach = 250.0f + 350.0f * std::clamp(1.0f - x * x, 0.0f, 1.0f);
        }
    } else if (*kind == 0x3F2F1C) {
        const auto size = reader.S16(0x1BC);
        if (!size) return;
        // Size shrinks reach and brightness together: 5 gives a reach of 125 and half the
        // intensity.
        const float k = std::clamp(static_cast<float>(*size) / 10.0f, 0.0f, 1.0f);
        reach = 250.0f * k;
        intensity *= k;
    }
    emitter.Add(0, position, reach, intensity, kFire);
}

}  // namespace

bool IsNativeFireEmitterActor(std::uint16_t id) {
    return std::find(kFireActors.begin(), kFireActors.end(), id) != kFireActors.end();
}

// Appends the lights of one actor, or nothing if the id is not listed, a needed read fails or the
// actor's state gives no flame. The play address matters only to id 19.
void CaptureNativeFireEmitters(tavro::recomp::a32::MemoryBus& memory, std::uint32_t play, std::uint32_t actor,
                               std::uint16_t id, std::uint16_t parameters,
                               std::vector<PicaScenePointLight>& candidates) {
    if (!IsNativeFireEmitterActor(id)) return;
    const Reader reader(memory, actor);
    const std::optional<Actor> state = ReadCommon(reader);
    if (!state) return;
    const Actor& a = *state;
    Emitter emitter(actor, candidates);
    switch (id) {
    case 0: {
        Vec3 position{};
        const auto mode = reader.U8(0x1A9);
        const auto t = reader.U16(0x2248);
        const auto burning = reader.F(0x2244);
        if (!mode || *mode != 6 || !t || *t < 1 || !burning || !(*burning > 0.0f) || !reader.V(0x22A8, position)) {
            return;
        }
        if (const auto intensity = BurningStick(memory, *t)) emitter.Add(0, position, 250.0f, *intensity, kFire);
        return;
    }
    case 12: {
        // Reach follows the square root of k and brightness follows k itself: sy 0.025 gives k =
        // 0.25, a reach of 500 and a quarter of the intensity.
        const float k = std::clamp(a.sy / 0.1f, 0.0f, 1.0f);
        emitter.Add(0, {a.p[0], a.focus[1] + 40.0f * k, a.p[2]}, 1000.0f * std::sqrt(k), k, kFire);
        return;
    }
    case 18: {
        const auto kind = reader.U32(0x97C);
        const auto stage = reader.U32(0x978);
        const auto v = reader.F(0x1E0);
        const auto facing = reader.U16(0x36);
        if (!kind || *kind != 0x3DC074 || !stage || *stage != 3 || !v || *v < 29.0f || *v > 43.0f || !facing) return;
        const float angle = static_cast<float>(*facing) * kAngleScale;
        const Vec3 at{a.p[0] + 70.0f * std::sin(angle), a.p[1] + 22.0f, a.p[2] + 70.0f * std::cos(angle)};
        // Intensity drops by 10 / 255 for each whole unit of v above 29, from 1 at 29 to about
        // 0.45 at 43.
        emitter.Add(0, at, 400.0f, (255.0f - 10.0f * std::trunc(*v - 29.0f)) / 255.0f, kFire);
        return;
    }
    case 19: {
        const auto lit = reader.U8(0x250);
        if (!lit || *lit != 1) return;
        if (a.word140 == 0x2A3F04) {
            const auto shown = Reader(memory, play).U8(0x208F);
            if (!shown || *shown == 0) return;
        }
        Vec3 from{};
        Vec3 to{};
        if (!reader.V(0x1A4, from) || !reader.V(0x1B0, to)) return;
        Vec3 at{(from[0] + to[0]) * 0.5f, (from[1] + to[1]) * 0.5f + 5.0f, (from[2] + to[2]) * 0.5f};
        // If the midpoint is more than 100 from the focus, the focus takes its place; the negated
        // test does the same for a NaN distance.
        if (!(Distance(at, a.focus) <= 100.0f)) at = a.focus;
        emitter.Add(0, at, 300.0f, 1.0f, kFire);
        return;
    }
    case 56: {
        const auto s = reader.F(0x46C);
        if (!s) return;
        const float k = std::max(0.0f, *s / 0.6f);
        emitter.Add(0, {a.p[0], a.p[1] + (a.sy - 0.013f) * 1000.0f + 20.0f * k, a.p[2]}, 500.0f * k, k, kFire);
        return;
    }
    case 68:
        Actor68(reader, a, emitter);
        return;
    case 69:
        Actor69(reader, a, parameters, emitter);
        return;
    case 70:
        Actor70(reader, a, parameters, emitter);
        return;
    case 73: {
        const auto active = reader.U32(0x208);
        const auto b = reader.U8(0x1AB);
        if (!active || *active == 0 || !b || *b == 0) return;
        // Here sx sets the reach and sy the height, each in proportion to 0.09, so sx 0.045 gives
        // a reach of 300.
        emitter.Add(0, {a.p[0], a.focus[1] + 40.0f * a.sy / 0.09f, a.p[2]}, 600.0f * a.sx / 0.09f,
                    static_cast<float>(*b) / 255.0f, kFire);
        return;
    }
    case 74: {
        if (parameters != 0xFFFF) return;
        const Reader absolute(memory, 0);
        // This address holds the setup index that CaptureNativeEnvironmentGroup also reads; at 12
        // these lights are left out.
        const auto state = absolute.U32(0x588E40);
        const auto g = absolute.F(0x5135B4);
        if (!state || *state == 12 || !g) return;
        // Both lights stand at fixed positions whatever the actor's own. Intensity is full from g
        // = 0.008 upwards, and Add drops them when g is 0 or less.
        emitter.Add(0, {260.0f, 168.0f, 690.0f}, 500.0f, *g / 0.008f, kFire);
        emitter.Add(1, {-260.0f, 168.0f, 690.0f}, 500.0f, *g / 0.008f, kFire);
        return;
    }
    case 93: {
        const auto alpha = reader.F(0x478);
        if (parameters != 0xFFFE || !alpha || !(*alpha > 0.0f)) return;
        emitter.Add(0, {a.p[0], a.p[1] + 40.0f, a.p[2]}, 250.0f, 0.5f * std::min(1.0f, *alpha / 255.0f), kWarpCrystal);
        return;
    }
    case 139: {
        const std::uint16_t kind = parameters & 0xFF;
        if (kind != 7 && kind != 16 && kind != 17) return;
        const auto shape = reader.U32(0x2A0);
        const auto shown = reader.U32(0x2A8);
        const auto b = reader.U8(0x28A);
        if (!shape || *shape != 0x262D34 || !shown || *shown == 0 || !b || *b == 0) return;
        emitter.Add(0, a.p, 400.0f, 0.5f * static_cast<float>(*b) / 255.0f, kLightRing);
        return;
    }
    case 141:
        Actor141(reader, a, emitter);
        return;
    case 153:
        Actor153(reader, emitter);
        return;
    case 159: {
        const auto count = reader.S16(0x208);
        const auto active = reader.U32(0x210);
        const auto v = reader.F(0x1FC);
        if (!count || *count <= 0 || !active || *active == 0 || !v || !(a.sx > 0.0f)) return;
        emitter.Add(0, a.focus, 1000.0f * a.sx, std::clamp(*v, 0.0f, 1.0f), kFire);
        return;
    }
    case 163: {
        const auto active = reader.U32(0x210);
        const auto v = reader.F(0x204);
        if (!active || *active == 0 || !v || !(*v > 0.0f)) return;
        // At v = 3 the light is at full brightness; above that Add caps the brightness while the
        // reach still grows. A v of 1.5 gives half of both.
        emitter.Add(0, a.p, 350.0f * *v / 3.0f, *v / 3.0f, (parameters & 0x8000) != 0 ? kBlueFire : kFire);
        return;
    }
    case 181: {
        const auto s = reader.U16(0x1E4);
        if (!s || (*s != 0 && *s != 3 && *s != 6) || !(a.sx > 0.0f)) return;
        const float k = a.sx / 0.03f;
        // The two branches meet, as 400 * 0.3 is 120. The reach stops growing at 800, from k = 2.
        emitter.Add(0, a.p, k < 0.3f ? 120.0f : 400.0f * std::min(k, 2.0f), 1.0f, kFire);
        return;
    }
    case 225: {
        const auto active = reader.U32(0x258);
        const auto n = reader.U16(0x1B6);
        if (!active || *active == 0 || !n || *n > 5) return;
        // Each count of n takes 0.2 from the scale and also picks the position from an array with
        // 12 bytes per entry: sx 1 and n 2 leave 0.6, for a reach of 240 at the point stored at
        // 0x1D0.
        const float left = a.sx - 0.2f * static_cast<float>(*n);
        Vec3 at{};
        if (!(left >= 0.1f) || !reader.V(0x1B8 + 12 * *n, at)) return;
        emitter.Add(0, at, 400.0f * left, left, kFire);
        return;
    }
    case 266:
        Actor266(memory, reader, a, emitter);
        return;
    case 284: {
        if (parameters != 1 && parameters != 2) return;
        const float k = a.sx / 0.004f;
        // The scale above 0.0001 at which the light is at full intensity: sx 0.004 for parameter 1
        // and 0.0048 for parameter 2.
        const float c = parameters == 1 ? 0.0039f : 0.0047f;
        const float intensity = std::clamp((a.sx - 0.0001f) / c, 0.0f, 1.0f);
        emitter.Add(0, {a.p[0], a.focus[1] + 20.0f * k, a.p[2]}, 500.0f * k, intensity, kFire);
        return;
    }
    case 374:
        Actor374(reader, emitter);
        return;
    default:
        return;
    }
}

}  // namespace TavroNativeGame
