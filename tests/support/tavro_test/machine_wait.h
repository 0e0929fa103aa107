#pragma once

// Waits on the machine. A test waits for a condition, never for time to pass: the bound only ends a
// wait that has failed, so it is generous and costs nothing when the condition comes. Bounds grow with
// "TAVRO_TEST_TIME_SCALE" (scripts/test sets it from the core count), so a small or loaded machine gets
// the time it needs from this one place.

#include <chrono>
#include <functional>

namespace tavro_test {

// The variable's value: a number of at least 1; 1 when it is unset or not such a number.
double MachineTimeScale();

// The base bound times the machine's scale.
std::chrono::milliseconds MachineBound(std::chrono::milliseconds base);
int MachineBoundSeconds(int baseSeconds);

// Polls the condition every `interval` until it holds or MachineBound(base) has passed; returns
// whether it held.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds base = std::chrono::seconds(30),
               std::chrono::milliseconds interval = std::chrono::milliseconds(1));

}  // namespace tavro_test
