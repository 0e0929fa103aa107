#pragma once

#include <functional>
#include <string>

namespace tavro_test {

struct ChildOutcome {
    bool exited = false;   // ended through exit; else killed by a signal
    int exit_code = -1;
    int signal = 0;
    std::string output;    // what the body returned (or "exception: <what>")
};

// Runs body in a forked child, for behaviour that happens once per process (library loading, crash
// handlers). The child reports the returned text through a pipe and exits with 0 (3 on an exception).
ChildOutcome RunInChild(const std::function<std::string()>& body);

// As RunInChild, as the user nobody when run as root (whom no file permission stops): the body's text,
// or "cannot drop root" / "child ended by signal <n>".
std::string RunUnprivilegedInChild(const std::function<std::string()>& body);

// As RunInChild, but in a new process of this program that runs only the current test, for what a
// fork would inherit once the parent has done it (the title module binding). The new process runs the
// test from its start and runs body at this same call, so the body must not depend on what the
// parent made before the call (temporary folders, for one).
ChildOutcome RunInFreshChild(const std::function<std::string()>& body);

}  // namespace tavro_test
