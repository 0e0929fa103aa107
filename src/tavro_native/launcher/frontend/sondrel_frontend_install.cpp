/*
 * Collects the addresses of the screen functions in a FrontendHooks and hands them over in one
 * call, so that the framework reaches the screens through pointers.
 */
#include "tavro_native/launcher/frontend/sondrel_frontend.h"

#include "vorn/frontend/Frontend.h"

namespace SondrelFrontend {

void InstallFrontend() {
    FrontendHooks hooks;
    hooks.BlueStyle = &Screens::BlueStyle;
    hooks.DrawStartup = &Screens::DrawStartup;
    hooks.DrawTabHints = &Screens::DrawTabHints;
    hooks.UpdateMenuGamepads = &Screens::UpdateMenuGamepads;
    hooks.NavigationBegin = &Screens::NavigationBegin;
    hooks.NavigationEnd = &Screens::NavigationEnd;
    hooks.CategoriesDrawn = &Screens::CategoriesDrawn;
    InstallFrontendHooks(hooks);
}

}  // namespace SondrelFrontend
