/*
 * Checks that a descriptor table gives each binding below the count exactly one entry; order, kind
 * and stage are not looked at.
 */
#include "fast/tavro/shaders/variants/pica_nri_descriptor_contract.h"

namespace Fast::Renderer3ds {

bool ValidatePicaNriDescriptorContract(std::span<const PicaNriDescriptorBinding> table) {
    std::array<bool, kPicaNriDescriptorBindingCount> seen{};
    for (const PicaNriDescriptorBinding& entry : table) {
        // The range test comes first so that a binding of 31 or more never indexes `seen`.
        if (entry.binding >= kPicaNriDescriptorBindingCount || seen[entry.binding]) return false;
        seen[entry.binding] = true;
    }
    for (const bool present : seen) {
        if (!present) return false;
    }
    return true;
}

bool ValidatePicaNriDescriptorContract() { return ValidatePicaNriDescriptorContract(kPicaNriDescriptorBindings); }

}  // namespace Fast::Renderer3ds
