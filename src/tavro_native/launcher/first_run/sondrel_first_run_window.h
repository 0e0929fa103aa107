#pragma once

#include <filesystem>
#include <functional>

namespace SondrelFrontend {

class FirstRunController;

struct FirstRunWindowOptions {
    // Called after each frame is rendered and before it is shown, with the frame's number from 0; the
    // frame's GL context is current.
    std::function<void(FirstRunController& controller, unsigned frame)> AfterRender;
};

// The setup window (SDL2, OpenGL 3.2 core, Dear ImGui) over the controller, on the calling thread:
// SDL and the ImGui context are made and destroyed inside the call. Returns the controller's result
// once the window closed. Throws the SDL error text when SDL, the window or the GL context cannot be
// made, after releasing what was made so far.
int RunFirstRunWindow(FirstRunController& controller, const FirstRunWindowOptions& options = {});

// The program's first step: decides whether the title needs preparing and runs the setup window if so.
// Returns 1 to go on with a run, 0 to stop. launchProfile comes in empty and is set to the profile
// path once one is chosen (the bare command line or "--launch-profile" and a path); any other command
// line returns 1 at once and leaves it empty. Only the bare command line opens the setup: a named
// profile returns 1 at once, prepared or not, and one that is no file throws
// "could not open native game launch profile: " and its path.
int SondrelFirstRun(int argc, char** argv, std::filesystem::path& launchProfile);

}  // namespace SondrelFrontend
