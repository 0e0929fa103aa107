/*
 * While an object lives, a one-byte soft file size limit makes larger writes fail, and ignoring
 * SIGXFSZ first keeps the process alive.
 */
#include "tavro_test/refused_writes.h"

#include <csignal>

namespace tavro_test {

RefusedWrites::RefusedWrites() {
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit small = previous_;
    small.rlim_cur = 1;
    setrlimit(RLIMIT_FSIZE, &small);
}

RefusedWrites::~RefusedWrites() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousSignal_);
}

}  // namespace tavro_test
