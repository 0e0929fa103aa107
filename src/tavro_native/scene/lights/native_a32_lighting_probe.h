#pragma once

// Watches the title's light code from outside: at fixed guest code addresses it keeps a host copy of
// the light sets and of the three hardware light slots of each drawn object. It never writes guest
// memory.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "tavro_native/pica/scene_probe/native_scene_light_probe.h"

namespace Fast::Renderer3ds {
class RoomShadowShellScene;
}

namespace TavroNativeGame {

class NativeA32LightingProbe final : public NativeSceneLightProbe {
public:
    // Host copy of one guest light set.
    struct BoundLights {
        std::array<Fast::Renderer3ds::PicaNativeLightSource, 7> lights{};
        std::uint8_t used = 0;  // one more than the highest slot index accepted
    };

    NativeA32LightingProbe() = default;

    void ObserveBlockEntry(std::uint32_t pc, const tavro::recomp::a32::GuestState& state,
                           tavro::recomp::a32::MemoryBus& bus) override;
    void ObserveAcceptedLight(std::uint32_t set, std::uint32_t params, std::uint32_t slotAddress, bool point,
                              tavro::recomp::a32::MemoryBus& bus);
    void ObserveAssignment(const tavro::recomp::a32::GuestState& state, tavro::recomp::a32::MemoryBus& bus);
    void CaptureSceneLights(std::uint32_t play, tavro::recomp::a32::MemoryBus& bus) override;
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
    std::size_t BindingCount() const { return bindings_.size(); }
    std::size_t BoundLightsCount() const { return boundLights_.size(); }

    static bool ReadColor(tavro::recomp::a32::MemoryBus& bus, std::uint32_t address, std::array<float, 3>& out);
    static bool ReadPosition(tavro::recomp::a32::MemoryBus& bus, std::uint32_t address, std::array<float, 3>& out);

private:
    using Slots = std::array<Fast::Renderer3ds::PicaNativeLightSource, 3>;

    static std::optional<Fast::Renderer3ds::PicaNativeLightMatrix> WorldToView(tavro::recomp::a32::MemoryBus& bus);
    void StoreSlots(std::uint32_t key, const Slots& slots);
    void ClearSet(std::uint32_t set);

    std::unordered_map<std::uint32_t, BoundLights> boundLights_;
    std::unordered_map<std::uint32_t, Slots> bindings_;
    std::shared_ptr<const Fast::Renderer3ds::PicaScenePointLights> pointLights_;
    std::shared_ptr<const Fast::Renderer3ds::PicaSceneDirectionalLights> directionalLights_;
    std::shared_ptr<const Fast::Renderer3ds::PicaSceneWaterBodies> waterBodies_;
    std::atomic<bool> roomShadowShellsEnabled_{false};
    std::shared_ptr<const Fast::Renderer3ds::RoomShadowShellScene> roomShadows_;
    std::uint64_t continuityEpoch_ = 0;
    std::uint32_t lastPlay_ = 0;
};

}  // namespace TavroNativeGame
