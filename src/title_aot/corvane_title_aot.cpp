// The delivered stand-in for the title code module: it carries no compiled code, so both queries
// answer null and the executable finds no descriptor.

#include <cstdint>

#include "title_aot/corvane_title_aot_contract.h"

extern "C" {

__attribute__((visibility("default"))) const TavroNativeGame::TavroDirectAotDescriptor* corvane_title_aot_query(
    std::uint32_t) {
    return nullptr;
}

__attribute__((visibility("default"))) const TavroNativeGame::TavroWholeAotDescriptor*
corvane_title_whole_aot_query(std::uint32_t) {
    return nullptr;
}

}  // extern "C"
