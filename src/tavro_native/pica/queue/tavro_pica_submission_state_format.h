#pragma once

// The names of the queue's state document, oldest first: index + 1 is the format's version.

#include <array>

namespace TavroNativeGame {

inline constexpr std::array<const char*, 4> kSubmissionStateFormats = {
    "tavro_native_pica_submission_state_v1",
    "tavro_native_pica_submission_state_v2",
    "tavro_native_pica_submission_state_v3",
    "tavro_native_pica_submission_state_v4",
};

}  // namespace TavroNativeGame
