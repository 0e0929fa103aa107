#pragma once

// How set-up brings up the framework context (window, renderer, audio). Tests put in a start-up of
// their own, which builds the context over a recording renderer.

struct Args;

namespace TavroA32Window {

using NativeFrameworkStarter = void (*)(const Args& args);

// Returns the starter in use before.
NativeFrameworkStarter SetNativeFrameworkStarter(NativeFrameworkStarter starter);
NativeFrameworkStarter CurrentNativeFrameworkStarter();

}  // namespace TavroA32Window
