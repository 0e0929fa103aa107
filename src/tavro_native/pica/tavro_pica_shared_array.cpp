#include "tavro_native/pica/tavro_pica_shared_array.h"

#include <atomic>

namespace TavroNativeGame {

std::uint64_t NextMutationIdentity() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_seq_cst);
}

}  // namespace TavroNativeGame
