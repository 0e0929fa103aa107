#pragma once

#include <cstdint>
#include <stdexcept>

namespace Vorn {

// A failed endpoint call; the message is "HRESULT failure: 0x%08X" of the code as unsigned.
class HResultException : public std::runtime_error {
public:
    explicit HResultException(long code);
    long Code() const { return mCode; }

private:
    long mCode;
};

// Throws HResultException for a negative code.
void ThrowIfFailed(long code);

// Codes the endpoints report.
inline constexpr long kHResultFail = static_cast<int32_t>(0x80004005u);               // E_FAIL
inline constexpr long kHResultDeviceInvalidated = static_cast<int32_t>(0x88890004u);  // endpoint gone
inline constexpr long kHResultBufferTooLarge = static_cast<int32_t>(0x88890006u);     // more than the free room
inline constexpr long kHResultNotInitialized = static_cast<int32_t>(0x88890001u);     // no stream open

}  // namespace Vorn
