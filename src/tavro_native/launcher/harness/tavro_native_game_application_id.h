#pragma once

namespace TavroNativeGame {

// The application's reverse-domain identifier: the framework's short name of a run and the
// "application_id" of the product information document.
inline constexpr char kTavroNativeGameApplicationId[] = "com.velluna.sondrel";

}  // namespace TavroNativeGame
