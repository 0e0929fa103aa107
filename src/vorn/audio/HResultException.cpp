/*
 * Turns a negative HRESULT into an exception naming its low 32 bits, so -1 reads 0xFFFFFFFF; zero
 * and positive codes pass ThrowIfFailed.
 */
#include "vorn/audio/HResultException.h"

#include <cstdio>
#include <string>

namespace Vorn {
namespace {

std::string Describe(long code) {
    char text[32];
    std::snprintf(text, sizeof(text), "HRESULT failure: 0x%08X", static_cast<unsigned>(static_cast<uint32_t>(code)));
    return text;
}

}  // namespace

HResultException::HResultException(long code) : std::runtime_error(Describe(code)), mCode(code) {}

void ThrowIfFailed(long code) {
    if (code < 0) throw HResultException(code);
}

}  // namespace Vorn
