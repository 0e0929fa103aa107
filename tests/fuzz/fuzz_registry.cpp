/*
 * Collects the fuzz targets in one vector kept sorted by name, filled by registration objects
 * during static initialisation and handed out as a span. A later registration may move the
 * vector's storage, so take the span once all are in.
 */
#include "fuzz_targets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tavro_fuzz {
namespace {

std::vector<FuzzTarget>& Registry() {
    // Built on first call, so registrations in other source files work in whichever order they
    // initialise.
    static std::vector<FuzzTarget> targets;
    return targets;
}

}  // namespace

FuzzTargetRegistration::FuzzTargetRegistration(const char* name, FuzzEntry run) {
    std::vector<FuzzTarget>& targets = Registry();
    const auto at = std::lower_bound(targets.begin(), targets.end(), name, [](const FuzzTarget& t, const char* n) {
        return std::strcmp(t.name, n) < 0;
    });
    if (at != targets.end() && std::strcmp(at->name, name) == 0) {
        std::fprintf(stderr, "two fuzz targets are named %s\n", name);
        std::abort();
    }
    targets.insert(at, FuzzTarget{name, run});
}

std::span<const FuzzTarget> FuzzTargets() { return Registry(); }

}  // namespace tavro_fuzz
