#pragma once

#include <atomic>
#include <cstddef>

struct ImFont;

// Frontend state that the GUI host and the renderer read; the frontend's screens set it.
namespace SondrelFrontend {

// The display's pixel ratio the GUI fonts were built for.
extern float InterfacePixelRatio;

// Liberation Sans Regular and Bold, embedded TrueType files.
extern const unsigned char InterfaceFont[];
extern const std::size_t InterfaceFontSize;
extern const unsigned char InterfaceBold[];
extern const std::size_t InterfaceBoldSize;

// The bold face the GUI host added; null until then.
extern ImFont* InterfaceBoldFont;

extern std::atomic<bool> NativeFrontendEnabled;
extern bool StartupVisible;

}  // namespace SondrelFrontend
