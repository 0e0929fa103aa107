#pragma once

#include <cstdint>

namespace Fast::Tavro {

enum class ReflectionMaterialProfile : std::uint8_t {
    Water = 0,
    Metal = 1,
    Polished = 2,
    Custom = 3,
};

// The guest texture a reflection rule applies to. A hash of 0 matches nothing; a size of 0 any size.
struct ReflectionMaterialTarget {
    std::uint64_t ContentHash = 0;
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::uint8_t MapperSlotMask = 7;  // bit n: texture unit n
};

// One element of "Effects.Reflections.Materials".
struct ReflectionMaterialRule {
    std::uint32_t RuleId = 0;
    ReflectionMaterialTarget Target;
    ReflectionMaterialProfile Profile = ReflectionMaterialProfile::Water;
    float Reflectivity = 0.78f;
    float Roughness = 0.10f;
};

}  // namespace Fast::Tavro
