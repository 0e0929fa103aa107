/*
 * Re-raises SIGHUP as SIGTERM from a small handler, so the SIGTERM disposition is looked up at
 * delivery, not at installation; an ignored or unreadable SIGHUP is left alone.
 */
#include "platform/hang_up_signal.h"

#include <signal.h>

namespace tavro_platform {

namespace {

void OnHangUp(int) { ::raise(SIGTERM); }

}  // namespace

void EndOnHangUpAsOnTerminate() {
    struct sigaction current {};
    if (::sigaction(SIGHUP, nullptr, &current) != 0) return;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = OnHangUp;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGHUP, &action, nullptr);
}

}  // namespace tavro_platform
