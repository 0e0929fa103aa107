#pragma once

// The steps of set-up that live in their own files, in the order set-up calls them.

struct Args;

namespace TavroA32Window {

class NativeA32WindowSession;

// Scene environments and the settings pages, installed into the settings window.
void CreateSceneEnvironmentAndSettingsPages(NativeA32WindowSession& session);
// The hook runtimes on the guest memory, given to the two callback states.
void CreateHookRuntimes(NativeA32WindowSession& session);
// From the copy of the framework's arguments to the render command stream's final mode.
void SetupPresentationAndFirstRun(NativeA32WindowSession& session);

}  // namespace TavroA32Window
