#pragma once

// A framework start-up for session tests and benchmarks: the framework context with its
// configuration, a control deck and a window over the recording rendering API and a scripted window
// backend, with the GUI running headless (the scripted backend has no GUI host). Header-only.

#include <memory>
#include <stdexcept>

#include <imgui.h>

#include "fast/window/fast3d_window.h"
#include "fast/window/window_backend_pairs.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_test/scripted_window_backend_pair.h"
#include "vorn/Context.h"
#include "vorn/controller/controldeck/LegacyControlDeck.h"
#include "vorn/window/Window.h"
#include "vorn/window/gui/Gui.h"

namespace tavro_test {

// The pair the last start-up made.
inline ScriptedWindowBackendPair& RecordingSessionFrameworkPair() {
    static ScriptedWindowBackendPair made;
    return made;
}

inline void StartRecordingSessionFramework(const Args& args) {
    Vorn::Context* context = Vorn::Context::CreateUninitializedInstance(args.windowTitle, args.shortName, args.configFile);
    if (context == nullptr || !context->InitConfiguration() || !context->InitConsoleVariables() ||
        !context->InitControlDeck(std::make_shared<Quarrow::Legacy::ControlDeck>())) {
        throw std::runtime_error("the test framework did not start");
    }
    RegisterScriptedWindowBackendPair(Fast::kWindowBackendOpenGL, &RecordingSessionFrameworkPair());
    if (!context->InitWindow(std::make_shared<Fast::Fast3dWindow>())) {
        throw std::runtime_error("the test window did not start");
    }
    context->GetWindow()->GetGui()->Init();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280.0f, 720.0f);
    io.DeltaTime = 1.0f / 60.0f;
    io.KeyMap[ImGuiKey_Space] = 0x39;  // the frontend's navigation needs it
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
}

}  // namespace tavro_test
