#pragma once

#include <sys/resource.h>

namespace tavro_test {

// Writes beyond one byte fail while alive, for root as for anyone (a folder's permissions do not
// stop root): the disk refusing the store. The limit and the signal's handling are restored after.
class RefusedWrites {
public:
    RefusedWrites();
    ~RefusedWrites();
    RefusedWrites(const RefusedWrites&) = delete;
    RefusedWrites& operator=(const RefusedWrites&) = delete;

private:
    rlimit previous_{};
    void (*previousSignal_)(int) = nullptr;
};

}  // namespace tavro_test
