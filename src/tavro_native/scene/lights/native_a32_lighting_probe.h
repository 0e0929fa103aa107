#pragma once

// Watches the title's light code from outside: at fixed guest code addresses it keeps a host copy of
// the light sets and of the three hardware light slots of each drawn object. It never writes guest
// memory.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tavro_native/pica/scene_probe/native_scene_light_probe.h"
#include "tavro_native/scene/lights/guest_key_map.h"
#include "tavro_native/scene/lights/native_environment_state.h"
#include "tavro_native/scene/native_scene_light_selector.h"
#include "tavro_native/scene/native_static_emitter_catalog.h"
#include "tavro_native/scene/pica_scene_main_directional.h"
#include "tavro_native/scene/shells/native_room_shadow_shells.h"

namespace TavroNativeGame {

class NativeA32LightingProbe final : public NativeSceneLightProbe {
public:
    // Host copy of one guest light set.
    struct BoundLights {
        std::array<Fast::Renderer3ds::PicaNativeLightSource, 7> lights{};
        std::uint8_t used = 0;  // one more than the highest slot index accepted
    };

    // Follows one guest value in whole units, spreading small steps over the captures it was held.
    struct Smoother {
        float target = 0.0f;
        float from = 0.0f;
        float current = 0.0f;
        std::uint32_t duration = 1;
        std::uint32_t step = 1;
        std::uint32_t held = 0;
        bool valid = false;
    };
    struct Continuity {
        std::uint64_t source = 0;
        std::array<float, 3> exact{};
        std::array<Smoother, 6> smoothers{};  // direction x, y, z (1/127), colour r, g, b (1/255)
    };

    NativeA32LightingProbe() = default;

    void ObserveBlockEntry(std::uint32_t pc, const tavro::recomp::a32::GuestState& state,
                           tavro::recomp::a32::MemoryBus& bus) override;
    void ObserveAcceptedLight(std::uint32_t set, std::uint32_t params, std::uint32_t slotAddress, bool point,
                              tavro::recomp::a32::MemoryBus& bus);
    void ObserveAssignment(const tavro::recomp::a32::GuestState& state, tavro::recomp::a32::MemoryBus& bus);
    void CaptureSceneLights(std::uint32_t play, tavro::recomp::a32::MemoryBus& bus) override;
    void ContinueSceneLights(Fast::Renderer3ds::PicaSceneDirectionalLights& lights, std::uint32_t play,
                             const std::optional<NativeEnvironmentState>& env);
    Fast::Renderer3ds::PicaNativeLightBinding CaptureRenderer(std::uint32_t renderer,
                                                              tavro::recomp::a32::MemoryBus& bus) const override;
    std::optional<Fast::Renderer3ds::PicaNativeLightMatrix> CaptureWorldToView(
        tavro::recomp::a32::MemoryBus& bus) override;
    // May run on another thread than the guest's.
    void SetRoomShadowShellsEnabled(bool enabled);
    void Reset() override;

    bool RoomShadowShellsEnabled() const { return roomShadowShellsEnabled_.load(); }
    // Inspection of the host copies (absent keys give nothing).
    const BoundLights* FindBoundLights(std::uint32_t set) const;
    std::size_t BindingCount() const { return bindings_.Size(); }
    std::size_t BoundLightsCount() const { return boundLights_.Size(); }
    std::uint64_t ContinuityEpoch() const { return continuityEpoch_; }
    std::uint16_t LastScene() const { return lastScene_; }

    static bool ReadColor(tavro::recomp::a32::MemoryBus& bus, std::uint32_t address, std::array<float, 3>& out);
    static bool ReadPosition(tavro::recomp::a32::MemoryBus& bus, std::uint32_t address, std::array<float, 3>& out);

private:
    using Slots = std::array<Fast::Renderer3ds::PicaNativeLightSource, 3>;

    static std::optional<Fast::Renderer3ds::PicaNativeLightMatrix> WorldToView(tavro::recomp::a32::MemoryBus& bus);
    void StoreSlots(std::uint32_t key, const Slots& slots);
    void ClearSet(std::uint32_t set);

    GuestKeyMap<BoundLights> boundLights_;
    GuestKeyMap<Slots> bindings_;
    std::shared_ptr<const Fast::Renderer3ds::PicaScenePointLights> pointLights_;
    std::shared_ptr<const Fast::Renderer3ds::PicaSceneDirectionalLights> directionalLights_;
    std::shared_ptr<const Fast::Renderer3ds::PicaSceneWaterBodies> waterBodies_;
    std::atomic<bool> roomShadowShellsEnabled_{false};
    NativeRoomShadowShells shells_;
    std::shared_ptr<const Fast::Renderer3ds::RoomShadowShellScene> roomShadows_;

    void TraceScene(std::uint32_t play, tavro::recomp::a32::MemoryBus& bus);
    void TraceSelection(std::uint16_t scene, std::span<const NativeLoadedRoom> rooms,
                        std::span<const Fast::Renderer3ds::PicaScenePointLight> candidates,
                        const Fast::Renderer3ds::PicaScenePointLights& result);

    std::uint64_t captureCounter_ = 0;
    struct TraceCache {
        std::optional<NativeEnvironmentState> env;
        std::array<std::uint8_t, 12> bytes{};
        std::array<bool, 2> present{};
        bool valid = false;
    } traceCache_;
    std::uint32_t previousPlay_ = 0;
    std::optional<NativeEnvironmentState> previousEnv_;
    std::array<Continuity, 2> continuity_{};
    std::uint32_t previousCount_ = 0;
    bool previousSky_ = false;
    std::uint64_t continuityEpoch_ = 0;
    Fast::Renderer3ds::PicaSceneShadowCasterTracker casterTracker_;
    NativeSceneLightSelector selector_;
    std::vector<Fast::Renderer3ds::PicaScenePointLight> candidates_;  // reused: a steady capture allocates nothing
    std::shared_ptr<const NativeStaticEmitterCatalog> catalog_;
    bool catalogLoaded_ = false;
    std::uint32_t lastPlay_ = 0;
    std::uint16_t lastScene_ = 0xFFFF;
};

}  // namespace TavroNativeGame
