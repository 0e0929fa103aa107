/*
 * Runs a child process to its end, either on the calling thread or on a worker thread that leaves
 * the result in two atomics for the owner to poll.
 */
#include "tavro_native/launcher/first_run/sondrel_kit_worker.h"

#include "platform/child_process.h"

namespace SondrelFrontend {

std::int32_t RunKit(const std::vector<std::string>& arguments) {
    const auto pid = tavro_platform::StartChildProcess(arguments, nullptr);
    if (!pid) return -1;
    const auto exit = tavro_platform::WaitForChildProcess(*pid);
    // A child that started but whose end could not be learned counts as 1, so it stays distinct
    // from the -1 of a failed start. A child ended by signal 9 gives 128 + 9 = 137.
    if (!exit) return 1;
    return exit->Exited ? exit->Code : 128 + exit->Code;
}

KitWorker::~KitWorker() { Join(); }

void KitWorker::Start(std::vector<std::string> arguments) {
    mThread = std::thread([this, arguments = std::move(arguments)] {
        // The code is stored before the flag, so a caller that gets true from TakeFinished reads
        // this run's code from ExitCode.
        mExitCode.store(RunKit(arguments));
        mFinished.store(true);
    });
}

bool KitWorker::TakeFinished() { return mFinished.exchange(false); }

std::int32_t KitWorker::ExitCode() const { return mExitCode.load(); }

bool KitWorker::Joinable() const { return mThread.joinable(); }

void KitWorker::Join() {
    // Joining a thread that was never started or is already joined would throw, so the check lets
    // Join be called at any time and repeatedly.
    if (mThread.joinable()) mThread.join();
}

}  // namespace SondrelFrontend
