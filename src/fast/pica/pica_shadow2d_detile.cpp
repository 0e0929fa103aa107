#include "fast/pica/pica_shadow2d_detile.h"

namespace Fast::Tavro {

bool DetilePicaShadow2d(std::span<const std::uint8_t>, std::uint32_t, std::uint32_t, std::vector<std::uint32_t>&,
                        std::string* error) {
    if (error != nullptr) *error = "not built in this version";
    return false;
}

}  // namespace Fast::Tavro
