// The once-per-frame capture of the scene's lights from the title's play context, and the
// continuity that smooths the environment's directional lights between captures.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tavro_native/scene/lights/native_a32_lighting_probe.h"
#include "tavro_native/scene/native_fire_emitters.h"
#include "tavro_native/scene/native_loaded_rooms.h"
#include "tavro_native/scene/native_static_emitters.h"
#include "tavro_native/scene/pica_surface_emission_registry.h"

namespace TavroNativeGame {

namespace {

using Fast::Renderer3ds::PicaSceneDirectionalLight;
using Fast::Renderer3ds::PicaSceneDirectionalLights;
using Fast::Renderer3ds::PicaScenePointLight;
using Fast::Renderer3ds::PicaScenePointLights;
using Fast::Renderer3ds::PicaSceneWaterBodies;
using tavro::recomp::a32::MemoryBus;

constexpr std::uint32_t kLightNodeList = 0xA70;
constexpr std::uint32_t kEnvironmentLight0 = 0x31BC;
constexpr std::uint32_t kEnvironmentLight1 = 0x31D4;
constexpr std::uint32_t kActorLists = 0x2098;
constexpr std::uint32_t kFlagWords = 0x2228;
// The light list is followed through guest pointers, so this cap ends a walk over a list that
// loops back on itself.
constexpr std::uint32_t kMaxLightNodes = 32;
constexpr std::uint32_t kMaxActorsPerList = 255;
// The number of actor lists, each an 8-byte pair of count and first actor; kActorLists above is
// their offset in the play context.
constexpr std::uint32_t kActorLists_ = 12;
constexpr float kPi = 3.14159265358979323846f;

// True when base + offset stays within 32 bits. The test subtracts from the top value because the
// sum itself would wrap: base 0xFFFFFFF0 with offset 0x20 fails, as the limit is then 0xFFFFFFDF.
bool AddressFits(std::uint32_t base, std::uint32_t offset) { return base <= 0xFFFFFFFFu - offset; }

// The variable's presence alone turns this trace on, whatever its value. It is looked up on the
// first call and kept, so a later change in the environment has no effect.
const bool& SceneLightTrace() {
    static const bool on = std::getenv("CORVANE_SCENE_LIGHT_TRACE") != nullptr;
    return on;
}
const bool& SelectionTrace() {
    static const bool on = std::getenv("CORVANE_LIGHT_SELECTION_TRACE") != nullptr;
    return on;
}
// Holds only for the exact value 2; other values leave just the summary line of TraceSelection.
bool SelectionTraceDetailed() {
    static const bool detailed = [] {
        const char* value = std::getenv("CORVANE_LIGHT_SELECTION_TRACE");
        return value != nullptr && std::string(value) == "2";
    }();
    return detailed;
}
// Captures between two selection traces. A value that is not wholly a number, such as 10x, keeps
// the default of 30, and 0 or 1 both give 1, so the modulo in CaptureSceneLights never divides by
// zero.
std::uint64_t SelectionTraceEvery() {
    static const std::uint64_t every = [] {
        const char* value = std::getenv("CORVANE_LIGHT_SELECTION_TRACE_EVERY");
        std::uint64_t parsed = 30;
        if (value != nullptr) {
            char* end = nullptr;
            const unsigned long long n = std::strtoull(value, &end, 10);
            if (end != value && *end == '\0') parsed = n;
        }
        return parsed < 2 ? 1 : parsed;
    }();
    return every;
}

// Reinterprets the guest word as a float and lets NaN and infinity through, so a caller that needs
// a finite value makes its own test, as ReadPosition does.
bool ReadFloat(MemoryBus& bus, std::uint32_t address, float& out) {
    std::uint32_t word = 0;
    if (!bus.Read32(address, &word)) return false;
    out = std::bit_cast<float>(word);
    return true;
}

// On failure out may already hold some components, so it is to be used only after a true result.
bool ReadPosition(MemoryBus& bus, std::uint32_t address, std::array<float, 3>& out) {
    for (std::uint32_t i = 0; i < 3; ++i) {
        if (!ReadFloat(bus, address + 4 * i, out[i]) || !std::isfinite(out[i])) return false;
    }
    return true;
}

// The clock formula of the title's sun: light 0 at (-120 sin, 120 cos, 20 cos), light 1 opposite.
bool MatchesClock(const std::array<int, 3>& q, std::uint16_t clock, std::array<float, 3>* exact) {
    // Flipping the top bit makes clock 0x8000 angle 0, where light 0 stands at (0, 120, 20);
    // 0xC000 gives a quarter turn and about (-120, 0, 0).
    const float theta = static_cast<float>(static_cast<std::int16_t>(clock ^ 0x8000)) * kPi / 32768.0f;
    const float x = -120.0f * std::sin(theta);
    const float y = 120.0f * std::cos(theta);
    const float z = 20.0f * std::cos(theta);
    // The guest holds the direction as whole numbers, so each component may differ by one from the
    // truncated formula before the match is refused.
    if (std::abs(q[0] - static_cast<int>(std::trunc(x))) > 1 || std::abs(q[1] - static_cast<int>(std::trunc(y))) > 1 ||
        std::abs(q[2] - static_cast<int>(std::trunc(z))) > 1) {
        return false;
    }
    // Divided by 127 like the captured directions, so the result is not unit length: (0, 120, 20)
    // comes out about 0.96 long. Comparing angles needs Normalised first.
    if (exact != nullptr) *exact = {x / 127.0f, y / 127.0f, z / 127.0f};
    return true;
}

std::array<float, 3> Normalised(const std::array<float, 3>& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The negated comparison returns v unchanged for a NaN length as well as for a vector too
    // short to divide by.
    if (!(length > 1e-6f)) return v;
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Makes v the start, target and current value at once, with a one-step ramp already finished. A
// non-finite v leaves the smoother invalid, so the next Advance snaps again.
void Snap(NativeA32LightingProbe::Smoother& s, float v) {
    s.target = s.from = s.current = v;
    s.duration = s.step = 1;
    s.held = 0;
    s.valid = std::isfinite(v);
}

// Moves a smoother by one capture towards v. A small change is spread over as many captures as the
// old target was held, up to 30: after a snap to 10 and four more readings of 10, a reading of 12
// starts a ramp of 5, giving 10.4, 10.8, 11.2, 11.6 and 12 while the reading stays at 12.
void Advance(NativeA32LightingProbe::Smoother& s, float v, bool continuous) {
    if (!(std::isfinite(v) && s.valid && continuous)) {
        Snap(s, v);
        return;
    }
    s.held += 1;
    if (v == s.target) {
        if (s.step < s.duration) {
            s.step += 1;
            s.current = s.from + (static_cast<float>(s.step) / static_cast<float>(s.duration)) * (s.target - s.from);
        }
    } else if (std::fabs(v - s.target) > 3.0f) {
        // A change of more than 3 units, such as 10 to 14, is applied at once instead of being
        // blended.
        Snap(s, v);
    } else {
        // The new ramp starts from the value now shown, not from the old target, so a change in
        // the middle of a ramp causes no jump.
        s.from = s.current;
        s.duration = s.held < 30 ? (s.held < 1 ? 1 : s.held) : 30;
        s.held = 0;
        s.target = v;
        s.step = 1;
        s.current = s.from + (1.0f / static_cast<float>(s.duration)) * (s.target - s.from);
    }
}

// Replaces the shared snapshot only when its content changed, so an equal capture keeps the same
// pointer. A change makes a new object and never edits the old one, which leaves a holder of the
// earlier snapshot undisturbed. An empty capture publishes null.
template <typename Snapshot>
void Publish(std::shared_ptr<const Snapshot>& current, const Snapshot& next, bool same) {
    if (next.count == 0) {
        current.reset();
    } else if (!current || !same) {
        current = std::make_shared<const Snapshot>(next);
    }
}

// Compares every slot, also those past count, so unused slots have to hold equal values for two
// captures to be seen as the same.
bool SamePoints(const PicaScenePointLights& a, const PicaScenePointLights& b) {
    if (a.count != b.count) return false;
    for (std::size_t i = 0; i < a.lights.size(); ++i) {
        const auto& x = a.lights[i];
        const auto& y = b.lights[i];
        if (x.id != y.id || x.position != y.position || x.colour != y.colour || x.radius != y.radius ||
            x.group != y.group || x.shadow != y.shadow) {
            return false;
        }
    }
    return true;
}

bool SameWater(const PicaSceneWaterBodies& a, const PicaSceneWaterBodies& b) {
    if (a.count != b.count) return false;
    for (std::size_t i = 0; i < a.bodies.size(); ++i) {
        const auto& x = a.bodies[i];
        const auto& y = b.bodies[i];
        if (x.minX != y.minX || x.minZ != y.minZ || x.maxX != y.maxX || x.maxZ != y.maxZ || x.surfaceY != y.surfaceY ||
            x.properties != y.properties) {
            return false;
        }
    }
    return true;
}

// The light of a non-companion fairy from its own glow, when it has one.
void SynthesiseFairyGlow(MemoryBus& bus, std::uint32_t actor, PicaScenePointLight& light) {
    std::uint32_t active = 0;
    std::uint16_t state = 0;
    std::uint16_t flags = 0;
    float scale = 0.0f, glow = 0.0f, alpha = 0.0f;
    std::array<float, 3> position{};
    std::array<float, 3> colour{};
    // The reads and tests all come before the first write to light, so an early return leaves the
    // node's own values in place.
    if (!bus.Read32(actor + 0x140, &active) || active == 0 || !bus.Read16(actor + 0x9A8, &state) || state == 8 ||
        !bus.Read16(actor + 0x9C4, &flags) || (flags & 8) != 0 || !ReadFloat(bus, actor + 0x54, scale) ||
        !std::isfinite(scale) || scale == 0.0f || !ReadFloat(bus, actor + 0x924, glow) || !std::isfinite(glow) ||
        !(glow > 0.0f) || !ReadFloat(bus, actor + 0x934, alpha) || !std::isfinite(alpha) || !(alpha > 0.0f) ||
        !ReadPosition(bus, actor + 0x28, position)) {
        return;
    }
    for (std::uint32_t i = 0; i < 3; ++i) {
        if (!ReadFloat(bus, actor + 0x928 + 4 * i, colour[i])) return;
    }
    // Glow and alpha both dim the colour and neither can brighten it: a glow of 2 counts as 1, and
    // with alpha 127.5 k is then 0.5.
    const float k = std::fmin(1.0f, glow) * std::fmin(1.0f, alpha / 255.0f);
    light.position = position;
    for (int i = 0; i < 3; ++i) light.colour[i] = std::fmin(std::fmax(colour[i] / 255.0f, 0.0f), 1.0f) * k;
    light.radius = 100.0f;
}

// Adds up to two lights, one for each light node held inside the actor. Each node is judged by
// itself, so a failed read on the first still lets the second through.
void CaptureFairy(MemoryBus& bus, std::uint32_t actor, std::uint16_t parameters, std::vector<PicaScenePointLight>& out) {
    for (int n = 0; n < 2; ++n) {
        const std::uint32_t node = actor + (n == 0 ? 0x948u : 0x964u);
        std::uint32_t entry = 0;
        std::uint32_t back = 0;
        // The entry a node refers to must point back at that node; a node with no entry, or with
        // one that points elsewhere, gives no light.
        if (!bus.Read32(node + 0x18, &entry) || entry == 0 || !bus.Read32(entry, &back) || back != node) continue;
        PicaScenePointLight light;
        std::uint16_t radius = 0;
        if (!ReadPosition(bus, node + 4, light.position) || !NativeA32LightingProbe::ReadColor(bus, node + 0x10, light.colour) ||
            !bus.Read16(node + 0x14, &radius)) {
            continue;
        }
        // The halfword is signed, so 0xFFFF is -1 and gives radius 0, while the own-glow fallback
        // below asks for exactly 0.
        const int signedRadius = static_cast<std::int16_t>(radius);
        // The guest address of the node's position serves as the identity, which stays the same
        // from capture to capture while the actor stays where it is in memory.
        light.id = node + 4;
        light.radius = static_cast<float>(signedRadius > 0 ? signedRadius : 0);
        light.group = parameters != 0 ? 1 : 0;
        light.shadow = true;
        // A fairy whose node gives no light shines by its own glow; without one the node's light stays.
        if (n == 0 && parameters != 0 && signedRadius == 0) SynthesiseFairyGlow(bus, actor, light);
        out.push_back(light);
    }
}

// Builds one group 2 light from the actor's position, with height, reach and colour chosen by the
// actor id. The caller passes ids 8, 94 and 261, so the last branch stands for 261. A return
// before the end adds nothing.
void CaptureFlame(MemoryBus& bus, std::uint32_t play, std::uint32_t actor, std::uint16_t id, std::uint16_t parameters,
                  std::vector<PicaScenePointLight>& out) {
    PicaScenePointLight light;
    float scale = 0.0f;
    if (!ReadPosition(bus, actor + 0x28, light.position) || !ReadFloat(bus, actor + 0x54, scale) ||
        !std::isfinite(scale) || !(scale > 0.0f)) {
        return;
    }
    light.id = actor + 0x28;
    light.group = 2;
    light.shadow = true;
    if (id == 8) {
        // A scale of 0.0075 gives k = 1, a lift of 40 and a radius of 1400; 0.015 doubles all
        // three. The limits keep the radius between 280 and 4200.
        const float k = std::fmin(std::fmax(scale / 0.0075f, 0.2f), 3.0f);
        light.position[1] += 40.0f * k;
        light.radius = 1400.0f * k;
        switch (parameters & 0xF) {
        case 2: light.colour = {0.35f, 0.7f, 1.0f}; break;
        case 3: light.colour = {0.65f, 1.0f, 0.3f}; break;
        default: light.colour = {1.0f, 0.62f, 0.28f}; break;
        }
    } else if (id == 94) {
        std::uint16_t burning = 0;
        if (!bus.Read16(actor + 0x27C, &burning) || burning == 0) return;
        light.position[1] += 55.0f;
        light.colour = {1.0f, 0.6f, 0.25f};
        light.radius = 500.0f;
    } else {
        std::uint32_t flags = 0;
        std::uint8_t colour = 0;
        // The parameter is a flag number from 0 to 63 across two guest words: 37 reads the second
        // word and tests its bit 5.
        if (parameters > 63 || !bus.Read32(play + kFlagWords + (parameters >= 32 ? 4 : 0), &flags) ||
            ((flags >> (parameters & 31)) & 1) == 0 || !bus.Read8(actor + 0x1A4, &colour)) {
            return;
        }
        light.position[1] += 90.0f;
        light.radius = 600.0f;
        static constexpr std::array<std::array<float, 3>, 4> kColours = {
            {{1.0f, 0.67f, 1.0f}, {1.0f, 0.78f, 0.0f}, {0.0f, 0.67f, 1.0f}, {0.67f, 1.0f, 0.0f}}};
        // The mask keeps the index within the four colours whatever byte was read.
        light.colour = kColours[colour & 3];
    }
    out.push_back(light);
}

}  // namespace

// Runs the capture in an order that later steps rely on: directional lights are read and smoothed,
// point light candidates are gathered from actors and the static catalog, the selector reduces
// them, and water bodies come last. With a zero play address the walks over guest lights and
// actors are skipped, while the later steps still run.
void NativeA32LightingProbe::CaptureSceneLights(std::uint32_t play, MemoryBus& bus) {
    ++captureCounter_;
    if (SceneLightTrace()) TraceScene(play, bus);

    PicaSceneDirectionalLights lights;
    // 0x31DD is the last byte read for environment light 1: its base 0x31D4, plus 7 for the colour
    // and 2 for the third channel.
    if (play != 0 && AddressFits(play, 0x31DD)) {
        std::uint32_t node = 0;
        bool ok = bus.Read32(play + kLightNodeList, &node);
        // The upper bound on node keeps node + 8 from wrapping round to low addresses.
        for (std::uint32_t visited = 0; ok && visited < kMaxLightNodes && node != 0 && node <= 0xFFFFFFF7u; ++visited) {
            std::uint32_t light = 0;
            std::uint32_t next = 0;
            // A failed read ends the walk but keeps the lights already found.
            if (!bus.Read32(node, &light) || !bus.Read32(node + 8, &next)) break;
            std::uint8_t type = 0;
            // Only the two environment lights embedded in the play context count here; other nodes
            // in the list are passed over.
            if ((light == play + kEnvironmentLight0 || light == play + kEnvironmentLight1) && bus.Read8(light, &type) &&
                type == 1) {
                PicaSceneDirectionalLight captured;
                bool read = ReadColor(bus, light + 7, captured.colour);
                for (std::uint32_t i = 0; i < 3 && read; ++i) {
                    std::uint8_t byte = 0;
                    read = bus.Read8(light + 4 + i, &byte);
                    // The byte is signed: 127 becomes 1.0 and -127 becomes -1.0.
                    captured.direction[i] = static_cast<float>(static_cast<std::int8_t>(byte)) / 127.0f;
                }
                captured.source = light + 4;
                // A light listed twice is taken once. The source is the guest address of the
                // direction, by which ContinueSceneLights recognises the light in the next
                // capture.
                if (read && lights.count < 2 && (lights.count == 0 || lights.lights[0].source != captured.source)) {
                    lights.lights[lights.count++] = captured;
                }
            }
            node = next;
        }
    }
    // The probe never writes guest memory, so one read serves the whole capture.
    const std::optional<NativeEnvironmentState> env = ReadNativeEnvironmentState(play, bus);
    // Has to run before Publish, because it rewrites the directions and colours that are
    // published.
    ContinueSceneLights(lights, play, env);
    Publish(directionalLights_, lights, directionalLights_ && *directionalLights_ == lights);

    // The vector is a member that is cleared and refilled, so its storage is reused from one
    // capture to the next.
    std::vector<PicaScenePointLight>& candidates = candidates_;
    candidates.clear();
    std::optional<std::array<float, 3>> player;
    if (play != 0 && AddressFits(play, 0x2298)) {
        for (std::uint32_t list = 0; list < kActorLists_; ++list) {
            std::uint32_t count = 0;
            std::uint32_t actor = 0;
            if (!bus.Read32(play + kActorLists + 8 * list, &count) ||
                !bus.Read32(play + kActorLists + 8 * list + 4, &actor) || actor == 0) {
                continue;
            }
            const std::uint32_t limit = count < kMaxActorsPerList ? count : kMaxActorsPerList;
            // The upper bound on actor leaves room for offsets up to 0x9D0, which covers the fairy
            // and flame fields read straight through the bus without a wrap.
            for (std::uint32_t walked = 0; walked < limit && actor != 0 && actor <= 0xFFFFF62Fu; ++walked) {
                std::uint16_t id = 0;
                std::uint8_t category = 0;
                std::uint32_t next = 0;
                std::uint32_t live = 0;
                // An actor whose category byte differs from the list being walked ends the walk,
                // so its next pointer is not followed.
                if (!bus.Read16(actor, &id) || !bus.Read8(actor + 2, &category) || !bus.Read32(actor + 0x130, &next) ||
                    !bus.Read32(actor + 0x13C, &live) || category != list) {
                    break;
                }
                std::uint16_t parameters = 0;
                const bool haveParameters = bus.Read16(actor + 0x1C, &parameters);
                // The first id 0 actor with a finite position supplies the player position handed
                // to the selector.
                if (id == 0 && !player) {
                    std::array<float, 3> position{};
                    if (ReadPosition(bus, actor + 0x28, position)) player = position;
                }
                // The player is also a fire carrier (its burning stick).
                if (id == 24) {
                    if (live != 0 && haveParameters) CaptureFairy(bus, actor, parameters, candidates);
                } else if (id == 8 || id == 94 || id == 261) {
                    if (live != 0 && haveParameters) CaptureFlame(bus, play, actor, id, parameters, candidates);
                } else if (IsNativeFireEmitterActor(id)) {
                    if (live != 0 && haveParameters) CaptureNativeFireEmitters(bus, play, actor, id, parameters, candidates);
                }
                actor = next;
            }
        }
    }

    // Without an environment the scene becomes 0xFFFF, so losing it after a scene with another
    // number counts as a scene change below.
    const std::uint16_t scene = env ? env->scene : 0xFFFF;
    std::vector<NativeLoadedRoom> rooms;
    if (env) rooms = NativeLoadedRooms(play, bus);
    if (env && roomShadowShellsEnabled_.load()) {
        // The key puts the play address above the 16 bits of the scene: play 0x08000000 with scene
        // 0x51 gives 0x080000000051.
        roomShadows_ = shells_.Capture(true, (static_cast<std::uint64_t>(play) << 16) | scene, rooms, bus, play);
    } else {
        roomShadows_.reset();
    }
    // The flag is set whether or not a catalog came back, so a missing one is not looked up again
    // on each capture.
    if (!catalogLoaded_) {
        catalog_ = NativeStaticEmitterCatalog::FromEnvironment();
        catalogLoaded_ = true;
    }
    if (env && catalog_) {
        CaptureStaticEmitters(*catalog_, scene, rooms, candidates, &Fast::Renderer3ds::PicaSurfaceEmissionRegistry::Instance());
    }
    // Compared before the two members are overwritten, otherwise a change would never be seen.
    const bool sceneChanged = play != lastPlay_ || scene != lastScene_;
    lastPlay_ = play;
    lastScene_ = scene;
    PicaScenePointLights points;
    selector_.Select(candidates, player, sceneChanged, points);
    // Traced after Select, since the line prints the selector's own counts and exposure.
    if (SelectionTrace() && captureCounter_ % SelectionTraceEvery() == 0) TraceSelection(scene, rooms, candidates, points);
    Publish(pointLights_, points, pointLights_ && SamePoints(*pointLights_, points));

    const PicaSceneWaterBodies water = CaptureNativeWaterBodies(play, bus);
    Publish(waterBodies_, water, waterBodies_ && SameWater(*waterBodies_, water));
}

// Turns the quantised guest lights into steady ones in two passes. The first matches each light to
// its record from the last capture and decides whether the whole set is continuous; the second
// snaps or ramps every value by that verdict. One pass would not do, because a break found on the
// second light must also reset the first.
void NativeA32LightingProbe::ContinueSceneLights(PicaSceneDirectionalLights& lights, std::uint32_t play,
                                                 const std::optional<NativeEnvironmentState>& env) {
    lights.up = {0.0f, 1.0f, 0.0f};
    const std::uint32_t n = lights.count < 2 ? lights.count : 2;
    const bool sky = env && env->TimeMode();
    std::array<std::array<int, 3>, 2> qdir{};
    std::array<std::array<int, 3>, 2> qcol{};
    std::array<bool, 2> exact{};
    std::array<std::array<float, 3>, 2> exactDirection{};
    for (std::uint32_t i = 0; i < n; ++i) {
        lights.lights[i].sky = sky;
        for (int c = 0; c < 3; ++c) {
            // Undoes the division made at capture; rounding recovers the signed byte in spite of
            // float error.
            qdir[i][c] = static_cast<int>(std::lround(lights.lights[i].direction[c] * 127.0f));
            qcol[i][c] = static_cast<int>(std::lround(lights.lights[i].colour[c] * 255.0f));
        }
    }
    if (sky && n == 2) {
        const std::uint64_t sun = static_cast<std::uint64_t>(play) + kEnvironmentLight0 + 4;
        // The list may hold the two lights in either order, so light 0 is found by its address,
        // and -1 means it is absent.
        int k = lights.lights[0].source == sun ? 0 : (lights.lights[1].source == sun ? 1 : -1);
        std::array<float, 3> direction{};
        // The formula's unrounded direction replaces the bytes only if light 0 fits the clock and
        // the other light is its exact negative; one mismatch leaves both on the smoothed path.
        if (k >= 0 && MatchesClock(qdir[k], env->clock, &direction) && qdir[1 - k][0] == -qdir[k][0] &&
            qdir[1 - k][1] == -qdir[k][1] && qdir[1 - k][2] == -qdir[k][2]) {
            exactDirection[k] = direction;
            exactDirection[1 - k] = {-direction[0], -direction[1], -direction[2]};
            exact = {true, true};
        }
    }

    // A change of play context, scene, sky mode or light count breaks continuity. A missing
    // environment breaks it too, so the epoch rises on each capture without one.
    bool continuous = play != 0 && play == previousPlay_ && env && previousEnv_ && env->scene == previousEnv_->scene &&
                      sky == previousSky_ && n == previousCount_;
    std::array<Continuity, 2> records{};
    for (std::uint32_t i = 0; i < n; ++i) {
        const Continuity* old = nullptr;
        for (std::uint32_t j = 0; j < previousCount_; ++j) {
            // Matched by source address, not by index, so two lights that swap places in the list
            // keep their own histories.
            if (continuity_[j].source == lights.lights[i].source) old = &continuity_[j];
        }
        if (old == nullptr) continuous = false;
        records[i] = old != nullptr ? *old : Continuity{};
        records[i].source = lights.lights[i].source;
        records[i].exact = exact[i] ? exactDirection[i]
                                    : std::array<float, 3>{qdir[i][0] / 127.0f, qdir[i][1] / 127.0f, qdir[i][2] / 127.0f};
        if (exact[i] && old != nullptr) {
            // Exact directions are not ramped, so a jump in the clock is caught here: a turn of
            // more than about 8 degrees, where the cosine falls under 0.990268, ends continuity.
            // Normalising is needed because the stored directions are not unit length.
            const auto a = Normalised(old->exact);
            const auto b = Normalised(records[i].exact);
            if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] < 0.990268f) continuous = false;
        }
    }
    if (!continuous) ++continuityEpoch_;
    for (std::uint32_t i = 0; i < n; ++i) {
        auto& light = lights.lights[i];
        for (int c = 0; c < 3; ++c) {
            Smoother& s = records[i].smoothers[c];
            if (exact[i]) {
                // The smoother follows the exact direction although its output is not used here,
                // so when the clock match ends, Advance can ramp from the light's last place.
                Snap(s, exactDirection[i][c] * 127.0f);
                light.direction[c] = exactDirection[i][c];
            } else {
                Advance(s, static_cast<float>(qdir[i][c]), continuous);
                light.direction[c] = s.current / 127.0f;
            }
            Smoother& colour = records[i].smoothers[3 + c];
            // Colours are smoothed on both paths, in byte units, so the limit of 3 in Advance
            // means 3 out of 255.
            Advance(colour, static_cast<float>(qcol[i][c]), continuous);
            light.colour[c] = colour.current / 255.0f;
        }
    }
    // Replaces both records, so a light missing from this capture loses its history.
    continuity_ = records;
    previousCount_ = n;
    previousSky_ = sky;
    previousPlay_ = play;
    previousEnv_ = env;
    lights.epoch = continuityEpoch_;
    // Runs on the finished directions and is given a fixed step of 1/30, not a measured time.
    casterTracker_.Update(lights, 1.0f / 30.0f, continuous);

    if (SceneLightTrace()) {
        std::string line = "CORVANE_SCENE_LIGHT_CONTINUITY frame=" + std::to_string(captureCounter_);
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, " epoch=%llu continuous=%d caster=%llx strength=%.4f",
                      static_cast<unsigned long long>(continuityEpoch_), continuous ? 1 : 0,
                      static_cast<unsigned long long>(lights.caster), lights.strength);
        line += buffer;
        for (std::uint32_t i = 0; i < n; ++i) {
            const auto& l = lights.lights[i];
            std::snprintf(buffer, sizeof buffer, " L%u=%llx/%.6f,%.6f,%.6f/%.4f,%.4f,%.4f/sky=%d/exact=%d", i,
                          static_cast<unsigned long long>(l.source), l.direction[0], l.direction[1], l.direction[2],
                          l.colour[0], l.colour[1], l.colour[2], l.sky ? 1 : 0, exact[i] ? 1 : 0);
            line += buffer;
        }
        line += '\n';
        std::fputs(line.c_str(), stderr);
    }
}

// Prints the raw guest bytes, before any smoothing, and only if the environment or the light data
// differs from what was last printed.
void NativeA32LightingProbe::TraceScene(std::uint32_t play, MemoryBus& bus) {
    const std::optional<NativeEnvironmentState> env = ReadNativeEnvironmentState(play, bus);
    if (!env) return;
    TraceCache next;
    next.env = env;
    next.valid = true;
    for (int l = 0; l < 2; ++l) {
        const std::uint32_t base = play + (l == 0 ? kEnvironmentLight0 : kEnvironmentLight1);
        std::uint8_t type = 0;
        if (!bus.Read8(base, &type) || type != 1) continue;
        bool read = true;
        for (std::uint32_t i = 0; i < 6 && read; ++i) read = bus.Read8(base + 4 + i, &next.bytes[6 * l + i]);
        next.present[l] = read;
        // Clears a partial read, so leftover bytes cannot make the cache comparison see a change.
        if (!read) std::fill(next.bytes.begin() + 6 * l, next.bytes.begin() + 6 * l + 6, 0);
    }
    if (traceCache_.valid && traceCache_.env == next.env && traceCache_.bytes == next.bytes &&
        traceCache_.present == next.present) {
        return;
    }
    traceCache_ = next;
    std::array<int, 3> q0{};
    for (int c = 0; c < 3; ++c) q0[c] = static_cast<std::int8_t>(next.bytes[c]);
    // Much the same test as the exact path in ContinueSceneLights, but it does not ask for sky
    // mode, so clock_match can be 1 in settings mode.
    bool match = next.present[0] && next.present[1] && MatchesClock(q0, env->clock, nullptr);
    for (int c = 0; c < 3 && match; ++c) match = static_cast<std::int8_t>(next.bytes[6 + c]) == -q0[c];
    char buffer[320];
    std::snprintf(buffer, sizeof buffer,
                  "CORVANE_SCENE_LIGHT_TRACE frame=%llu scene=%04x mode=%s light_mode=%u override=%u setting=%u "
                  "previous=%u blending=%u weight=%.4f clock=%04x clock_match=%d",
                  static_cast<unsigned long long>(captureCounter_), env->scene, env->TimeMode() ? "time" : "settings",
                  env->lightMode, env->override, env->setting, env->previous, env->blending, env->weight, env->clock,
                  match ? 1 : 0);
    std::string line = buffer;
    for (unsigned l = 0; l < 2; ++l) {
        if (next.present[l]) {
            const auto* b = &next.bytes[6 * l];
            std::snprintf(buffer, sizeof buffer, " L%u=%d,%d,%d/%u,%u,%u", l, static_cast<std::int8_t>(b[0]),
                          static_cast<std::int8_t>(b[1]), static_cast<std::int8_t>(b[2]), b[3], b[4], b[5]);
        } else {
            std::snprintf(buffer, sizeof buffer, " L%u=none", l);
        }
        line += buffer;
    }
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

// Writes one summary line, then one line per light of the result in detailed mode. A room missing
// from the span prints as -1.
void NativeA32LightingProbe::TraceSelection(std::uint16_t scene, std::span<const NativeLoadedRoom> rooms,
                                            std::span<const PicaScenePointLight> candidates,
                                            const PicaScenePointLights& result) {
    std::array<unsigned, 4> groups{};
    // Groups above 3 are counted with 3, which keeps the index within the four counters.
    for (const auto& candidate : candidates) ++groups[candidate.group > 3 ? 3 : candidate.group];
    std::fprintf(stderr,
                 "[light-selection] scene=%u rooms=%d,%d catalog=%zu candidates=%u/%u/%u/%u selected=%u fading=%u "
                 "snapshot=%u light@jorv=%.3f exposure=%.3f\n",
                 scene, rooms.size() > 0 ? rooms[0].number : -1, rooms.size() > 1 ? rooms[1].number : -1,
                 catalog_ ? catalog_->rooms.size() : std::size_t{0}, groups[0], groups[1], groups[2], groups[3],
                 selector_.selectedCount, selector_.fadingCount, result.count, selector_.energyAtPlayer,
                 selector_.Exposure());
    if (!SelectionTraceDetailed()) return;
    for (std::uint32_t i = 0; i < result.count; ++i) {
        const auto& l = result.lights[i];
        std::fprintf(stderr,
                     "[light-selection]   group=%u id=%016llx at=%.0f,%.0f,%.0f radius=%.0f colour=%.3f,%.3f,%.3f "
                     "shadow=%d\n",
                     l.group, static_cast<unsigned long long>(l.id), l.position[0], l.position[1], l.position[2],
                     l.radius, l.colour[0], l.colour[1], l.colour[2], l.shadow ? 1 : 0);
    }
}

}  // namespace TavroNativeGame
