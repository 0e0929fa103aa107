// The provider's developer switches, read from the environment by Initialize.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "fast/tavro/gi/screen_space_gi_provider_impl.h"

namespace Fast::Tavro {

namespace {

// getenv returns null for an unset variable, which strcmp must not receive; unset therefore
// compares unequal.
bool Equals(const char* value, const char* expected) { return value != nullptr && std::strcmp(value, expected) == 0; }

// Digits only; anything else keeps the default.
std::optional<std::uint64_t> Decimal(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    std::uint64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(*c - '0');
        // Tests before multiplying, so the product cannot wrap. At 1844674407370955161 a next
        // digit of 5 still fits the 64-bit maximum, while 6 is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

// Assigns every switch afresh, so a second call also turns off what is no longer set.
void ScreenSpaceGiProvider::ReadDeveloperVariables() {
    kernelTiming_ = Equals(std::getenv("TAVRO_GRAPHICS_SSGI_KERNEL_TIMING"), "1");
    faceReceivers_ = Equals(std::getenv("TAVRO_GRAPHICS_SSGI_RECEIVERS"), "face");
    const char* factor = std::getenv("TAVRO_GRAPHICS_SSGI_WORK_FACTOR");
    // Zero means no override, and any text other than exactly 1, 2 or 4 leaves it so.
    workFactorOverride_ = 0;
    if (Equals(factor, "1") || Equals(factor, "2") || Equals(factor, "4"))
        workFactorOverride_ = static_cast<std::uint32_t>(factor[0] - '0');

    // The records must be released while dump_ still holds them; captures still waiting are
    // dropped unwritten.
    ReleaseDumps();
    dump_.reset();
    const char* directory = std::getenv("TAVRO_GRAPHICS_SSGI_DUMP");
    // A non-empty directory alone enables dumping; a null dump_ is the off state.
    if (directory != nullptr && *directory != '\0') {
        dump_ = std::make_unique<DumpState>();
        dump_->directory = directory;
        if (const auto first = Decimal(std::getenv("TAVRO_GRAPHICS_SSGI_DUMP_FRAME"))) dump_->firstFrame = *first;
        // Clamps rather than truncates: 5000000000 becomes 4294967295, where a plain cast would
        // give 705032704.
        if (const auto count = Decimal(std::getenv("TAVRO_GRAPHICS_SSGI_DUMP_COUNT")))
            dump_->count = static_cast<std::uint32_t>(
                *count > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max() : *count);
        if (dump_->count == 0) dump_->count = 1;
    }

    // Stays silent when no switch is active.
    if (kernelTiming_ || workFactorOverride_ != 0 || dump_ != nullptr || faceReceivers_) {
        std::fprintf(stderr,
                     "CORVANE_SCREEN_SPACE_GI developer kernel_timing=%d work_factor=%u dump=%s frame=%llu "
                     "receivers=%s\n",
                     kernelTiming_ ? 1 : 0, workFactorOverride_, dump_ != nullptr ? dump_->directory.c_str() : "-",
                     static_cast<unsigned long long>(dump_ != nullptr ? dump_->firstFrame : 0),
                     faceReceivers_ ? "face" : "shading");
    }
}

}  // namespace Fast::Tavro
