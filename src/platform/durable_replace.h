#pragma once

#include <filesystem>

namespace tavro_platform {

// Moves a finished temporary file over its target so that a crash leaves either the old or the new
// content: the temporary's data reaches the disk first, then it is renamed over the target, then the
// folder's entry is made durable. Returns false with the errno of the failing step in *error_number;
// the temporary is left where it was on failure.
bool ReplaceFileDurably(const std::filesystem::path& temporary, const std::filesystem::path& target,
                        int* error_number);

}  // namespace tavro_platform
