#include "vorn/frontend/Frontend.h"

namespace SondrelFrontend {

float InterfacePixelRatio = 1.0f;
ImFont* InterfaceBoldFont = nullptr;
std::atomic<bool> NativeFrontendEnabled{false};
bool StartupVisible = true;

}  // namespace SondrelFrontend
