/*
 * The first signal only sets a flag, which the program polls through EndRequested, because little
 * else is allowed inside a handler; a second falls through to the default action.
 */
#include "platform/end_request.h"

#include <signal.h>

namespace tavro_platform {

namespace {

volatile sig_atomic_t requested = 0;

void OnEndRequest(int signal) {
    if (requested != 0) {
        // Async-signal-safe: back to the default action, then the signal again.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
        ::raise(signal);
        return;
    }
    requested = 1;
}

void Catch(int signal) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) return;
    // An ignored signal keeps its setting; the flag is tested first because sa_handler is
    // meaningful only without SA_SIGINFO.
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = OnEndRequest;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

void CatchEndRequests() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) Catch(signal);
}

bool EndRequested() { return requested != 0; }

}  // namespace tavro_platform
