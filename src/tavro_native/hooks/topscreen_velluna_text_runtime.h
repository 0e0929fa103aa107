#pragma once

// The song's name on the native song guide. At the shared pause hook the runtime has the guest build
// a text object for the prepared message, captures its glyph primitives and their textures, and has
// the guest release the object again; it then serves the captured textures under content keys and
// asks the guest interface provider for every other key. Main thread only; no lock.

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tavro_native/hooks/topscreen_hook_continuation.h"
#include "tavro_native/ui/topscreen_velluna_geometry.h"
#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame {

class NativeA32Memory;

inline constexpr std::uint32_t kTopScreenVellunaTextHookPc = 0x41E988;
inline constexpr char kTopScreenSongTextKeyPrefix[] = "tavro/topscreen/song_text/";

class TopScreenVellunaTextRuntime : public tavro::ui::UiTextureProvider {
public:
    struct Texture {
        tavro::ui::UiTextureIdentity identity;  // the source's guest words with the content key
        tavro::ui::UiTexturePixels pixels;
    };

    TopScreenVellunaTextRuntime(NativeA32Memory& memory, const tavro::ui::UiTextureProvider& fallback);

    void Reset();
    // While a build is in flight nothing changes. Message 0 drops the captured text.
    bool Prepare(const TopScreenVellunaGeometry& geometry, std::string* error);
    bool NeedsExecution() const;
    // The hook at 0x41E988: four guest calls at consecutive arrivals, then false with the registers
    // given back whole. Throws std::runtime_error on failure, registers restored.
    bool Execute(HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocks);
    void Append(std::vector<tavro::ui::UiPrimitive>& primitives) const;

    bool Resolve(const tavro::ui::UiTextureIdentity& identity, tavro::ui::UiTexturePixels& pixels,
                 std::string* error) const override;
    std::uint64_t Revision() const override;

    bool Busy() const { return step_ != 0; }
    std::uint32_t RunningBuild() const { return step_ != 0 ? preparedMessage_ : 0; }
    const std::vector<tavro::ui::UiPrimitive>& Primitives() const { return primitives_; }
    const std::vector<Texture>& Textures() const { return textures_; }

    std::uint64_t builds = 0;    // "topscreen_velluna_text_builds"
    std::uint64_t releases = 0;  // "topscreen_velluna_text_releases": finished builds, successful or not

private:
    bool Capture(std::uint32_t owner, std::string* error);
    bool Call(std::uint32_t routine, std::uint32_t r0, HookGuestState& state, HookExecutionResult* result,
              std::uint32_t* blocks);
    [[noreturn]] void Fail(HookGuestState& state, const std::string& message);
    void CheckThread() const;

    NativeA32Memory* memory_;
    const tavro::ui::UiTextureProvider* fallback_;
    std::thread::id thread_;
    std::vector<tavro::ui::UiPrimitive> primitives_;
    std::vector<Texture> textures_;
    std::uint32_t builtMessage_ = 0;
    std::uint32_t builtLanguage_ = 0;
    std::uint32_t step_ = 0;
    HookGuestState savedState_{};
    TopScreenVellunaGeometry geometry_;
    std::uint32_t preparedMessage_ = 0;
    std::uint32_t preparedLanguage_ = 0;
    std::uint32_t owner_ = 0;
    std::string error_;
};

}  // namespace TavroNativeGame
