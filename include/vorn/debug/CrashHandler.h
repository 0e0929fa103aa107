#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavro_platform {
struct FatalSignal;
}

namespace Vorn {

// Turns a fatal signal of the process into one crash report: the exception code, the registers and a
// symbolised traceback, logged as one critical record before the process ends. Constructing it
// installs seh_filter with the platform's fatal-signal layer for the rest of the process.
class CrashHandler {
public:
    // Sees the report before it is logged; may append (staying within the capacity, zero-terminated)
    // and must then advance the length.
    using Callback = void (*)(char* text, unsigned long long* length);

    // The report holds at most 32,767 characters and its terminating zero.
    static constexpr std::size_t kReportCapacity = 32768;

    // Throws std::runtime_error when the fatal-signal layer refuses the filter.
    CrashHandler();
    explicit CrashHandler(Callback callback);
    ~CrashHandler();
    CrashHandler(const CrashHandler&) = delete;
    CrashHandler& operator=(const CrashHandler&) = delete;

    // Null removes the callback.
    void RegisterCallback(Callback callback);

    // Whether the whole text still fits.
    bool CheckStrLen(const char* text) const;
    // Appends the whole text when it fits, else as much as fits; nothing is written past the report.
    void AppendStr(const char* text);
    // Appends characters until the report is full.
    void AppendStrTrunc(const char* text);
    // The text and a line break, as far as they fit.
    void AppendLine(const char* text);

    // "Registers:" and one line per integer register of the signal's machine context.
    // Async-signal-safe.
    void PrintRegisters(const void* machineContext);
    // Registers, traceback, the callback and the logged record; then the log is written out and the
    // logging library shut down, so the report is on disk before the process ends.
    void PrintStack(const void* machineContext);
    // Runs the callback, then logs the report as one critical record.
    void PrintCommon();

private:
    Callback mCallback = nullptr;
    // Reserved up front: a crash allocates nothing for its report, even on an overflowed stack.
    std::array<char, kReportCapacity> mReportText{};
    unsigned long long mLength = 0;
};

// The filter run by the fatal-signal layer on the faulting thread. With no machine context, no
// framework context or no crash handler it does nothing. The first faulting thread writes the report
// and tells the user; others wait for it. The layer then ends the process with the signal.
void seh_filter(const tavro_platform::FatalSignal& signal);

// The exception code the report names for a signal and its origin code: the processor exception's
// own code where one exists (0xc0000005 for a segmentation or bus fault), else the signal number.
std::uint32_t CrashExceptionCode(int signalNumber, int signalCode);

}  // namespace Vorn
