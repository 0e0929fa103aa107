// The extra-animation archive (an XJQ file given on the command line) as the image builder reads it.

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "fuzz_targets.h"
#include "tavro_native/hooks/topscreen_jorv_ext_image.h"

namespace tavro_fuzz_topscreen_jorv_ext_archive {

// A built image must stay inside its guest region, and every handle must point at a copy inside it.
TAVRO_FUZZ_TARGET(topscreen_jorv_ext_archive) {
    using namespace TavroNativeGame;
    TopScreenJorvExtImage image;
    std::string error;
    if (!BuildTopScreenJorvExtImage(std::span<const std::uint8_t>(data, size), kTopScreenJorvExtBase, &image, &error)) {
        if (error.empty() || !image.bytes.empty()) std::abort();
        return;
    }
    const std::size_t length = image.bytes.size();
    if (length == 0 || length % 4096 != 0 || length > kTopScreenJorvExtMaxSize) std::abort();
    if (std::memcmp(image.bytes.data(), "TSJX", 4) != 0) std::abort();
    for (std::size_t row = 0; row < 2; ++row) {
        for (std::size_t slot = 0; slot < kTopScreenJorvExtSlots; ++slot) {
            std::uint32_t handle = 0;
            std::memcpy(&handle, image.bytes.data() + kTopScreenJorvExtHandleCells + 64 * row + 4 * slot, 4);
            if ((handle == 0) == image.available[row][slot]) std::abort();
            if (handle == 0) continue;
            const std::uint32_t offset = handle - kTopScreenJorvExtBase;
            if (offset < 0x100 || offset % 16 != 0 || offset + 4 > length) std::abort();
            if (std::memcmp(image.bytes.data() + offset, "csab", 4) != 0) std::abort();
        }
    }
}

}  // namespace tavro_fuzz_topscreen_jorv_ext_archive
