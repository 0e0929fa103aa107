#pragma once

namespace Fast::Tavro {

// The presentation choices a title backend applies; the Vulkan backend defines it.
struct TitlePresentationSettingsView;

}  // namespace Fast::Tavro
