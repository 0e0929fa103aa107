/*
 * Stretches test time limits by a factor from the environment, which WaitUntil applies to its
 * polling deadline.
 */
#include "tavro_test/machine_wait.h"

#include <cmath>
#include <cstdlib>
#include <thread>

namespace tavro_test {

double MachineTimeScale() {
    const char* text = std::getenv("TAVRO_TEST_TIME_SCALE");
    if (text == nullptr || *text == '\0') return 1.0;
    char* end = nullptr;
    const double scale = std::strtod(text, &end);
    // Trailing text, non-finite values and factors below 1 all fall back to 1, so "2x" or "0.5"
    // never shortens a limit.
    if (*end != '\0' || !std::isfinite(scale) || scale < 1.0) return 1.0;
    return scale;
}

std::chrono::milliseconds MachineBound(std::chrono::milliseconds base) {
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(
        std::ceil(static_cast<double>(base.count()) * MachineTimeScale())));
}

int MachineBoundSeconds(int baseSeconds) {
    return static_cast<int>(std::ceil(static_cast<double>(baseSeconds) * MachineTimeScale()));
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds base,
               std::chrono::milliseconds interval) {
    const auto deadline = std::chrono::steady_clock::now() + MachineBound(base);
    while (!condition()) {
        // Checks once more after the deadline, so a condition met during the last sleep still
        // counts. The interval itself is not scaled.
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(interval);
    }
    return true;
}

}  // namespace tavro_test
