/*
 * Overwrites six 16-bit guest words, the first two with 0x7FFF and the rest with 0, after checking
 * that each one is writable.
 */
#include "tavro_native/ui/topscreen_pause_touch_coordinates.h"

#include <cstdint>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {

bool ApplyTopScreenTouchCoordinateSuppression(NativeA32Memory& memory, std::string* error) {
    struct Word {
        std::uint32_t address;
        std::uint16_t value;
    };
    // The addresses are not contiguous: 0x50BB44 and 0x50BB46 are left out, so one block write
    // over the range would change words this list leaves alone.
    static constexpr Word kWords[] = {{0x50BB3A, 0x7FFF}, {0x50BB3C, 0x7FFF}, {0x50BB3E, 0},
                                      {0x50BB40, 0},      {0x50BB42, 0},      {0x50BB48, 0}};
    for (const Word& word : kWords) {
        if (!memory.IsWritable(word.address, 2)) {
            if (error != nullptr) *error = "cannot preflight TopScreen touch-coordinate state";
            return false;
        }
    }
    for (const Word& word : kWords) {
        if (!memory.Write16(word.address, word.value)) {
            if (error != nullptr) *error = "cannot suppress TopScreen touch-coordinate state";
            return false;
        }
    }
    return true;
}

}  // namespace TavroNativeGame
