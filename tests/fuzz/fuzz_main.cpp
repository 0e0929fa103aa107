// One libFuzzer program per reader; TAVRO_FUZZ_TARGET_NAME names it.

#include <cstring>
#include <cstdlib>

#include "fuzz_targets.h"

namespace {

const tavro_fuzz::FuzzTarget& Target() {
    static const tavro_fuzz::FuzzTarget* const target = [] {
        for (const tavro_fuzz::FuzzTarget& t : tavro_fuzz::FuzzTargets()) {
            if (std::strcmp(t.name, TAVRO_FUZZ_TARGET_NAME) == 0) {
                return &t;
            }
        }
        std::abort();  // a program built for a target that does not exist
    }();
    return *target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Target().run(data, size);
    return 0;
}
