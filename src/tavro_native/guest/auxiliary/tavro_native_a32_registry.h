#pragma once

// The block registry and candidate list of the packed-operation dispatcher. This executable carries
// no pre-decoded blocks of its own, so the registry is empty and the candidates are not used.

#include <cstdint>
#include <span>

#include "tavro_native/guest/a32/packed_op.h"

namespace TavroNativeGame {

// No regions and no functions; the guest process is built over it.
const tavro::recomp::a32::Registry& TavroNativeA32Registry();

// Accepts the session's sorted candidate list; there is nothing to configure.
void ConfigureTavroNativeA32Candidates(std::span<const std::uint32_t> candidates);

}  // namespace TavroNativeGame
