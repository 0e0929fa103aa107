#pragma once

#include <cstdint>

namespace Fast::Tavro {

// One presentation transaction for a title backend to apply.
struct TitlePresentationSettingsView {
    std::uint8_t window_mode = 0;  // 0 windowed, 1 borderless, 2 exclusive fullscreen
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t vsync = 1;
    std::uint8_t transaction_kind = 0;  // 0 initial synchronisation, 1 pending change, 2 rollback
};

}  // namespace Fast::Tavro
