#include "tavro_native/hooks/object_bank_extension.h"

namespace TavroNativeGame {

std::span<const std::uint32_t> ObjectBankExtension::HookPcs() { return {}; }
std::span<const std::uint32_t> ObjectBankExtension::ResumePcs() { return {}; }
std::span<const std::uint32_t> ObjectBankExtension::NativeCallPcs() { return {}; }

bool ObjectBankExtension::Execute(std::uint32_t, tavro::recomp::a32::GuestState&, tavro::recomp::a32::ExecutionResult*,
                                  std::uint32_t*) {
    return false;
}

bool ObjectBankExtension::ShouldObserve(std::uint32_t) const { return false; }

std::span<const std::uint32_t> TopScreenRainAdapter::HookPcs() { return {}; }
std::span<const std::uint32_t> TopScreenRainAdapter::ResumePcs() { return {}; }
std::span<const std::uint32_t> TopScreenRainAdapter::NativeCallPcs() { return {}; }

bool TopScreenRainAdapter::Execute(std::uint32_t, tavro::recomp::a32::GuestState&, tavro::recomp::a32::ExecutionResult*,
                                   std::uint32_t*) {
    return false;
}

bool TopScreenRainAdapter::ShouldObserve(std::uint32_t) const { return false; }

}  // namespace TavroNativeGame
