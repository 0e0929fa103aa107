/*
 * Turns a fatal signal into one text report, logs it and shows an error box. seh_filter, installed
 * by the constructor, finds the handler through the Context; the first thread to fault claims the
 * report, and other threads wait for it. The text goes into a fixed buffer through the Append
 * methods: exception code, registers, stack, then whatever the callback adds. The log is drained
 * and spdlog shut down before the box appears.
 */
#include "vorn/debug/CrashHandler.h"

#include <signal.h>
#include <time.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <spdlog/async.h>
#include <spdlog/spdlog.h>

#include "platform/fatal_signal.h"
#include "platform/machine_registers.h"
#include "platform/stack_walk.h"
#include "vorn/Context.h"
#include "vorn/utils/ErrorBox.h"

namespace Vorn {
namespace {

// Index reserved for the closing zero, and so the highest value mLength may take.
constexpr std::size_t kLastCharacter = CrashHandler::kReportCapacity - 1;

// How long a second faulting thread waits for the first one's report before it lets its own signal
// go on; the wait is unbounded while the user reads the message.
constexpr int kReportWaitMilliseconds = 60000;
// At one millisecond a turn, about 10 seconds: a stuck logging thread cannot hold up the crash for
// good.
constexpr int kLogDrainWaitMilliseconds = 10000;

enum ReportPhase : int { kBuilding = 0, kTelling = 1, kDone = 2 };
// 0 means no thread has claimed the report. The claim is not given up again, so the process makes
// one report at most.
std::atomic<std::uint32_t> gReportingThread{0};
std::atomic<int> gReportPhase{kBuilding};

std::size_t Length(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

void PauseOneMillisecond() {
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
}

// Upper-case hexadecimal with exactly digits digits, after prefix; out must hold both and a zero.
void FormatFixedHex(char* out, const char* prefix, std::uint64_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::size_t at = 0;
    while (*prefix) out[at++] = *prefix++;
    out[at++] = '0';
    out[at++] = 'x';
    // Takes four bits at a time from the top: 0x2A with 4 digits gives 0x002A.
    for (int i = digits - 1; i >= 0; --i) out[at++] = kDigits[(value >> (4 * i)) & 0xF];
    out[at] = '\0';
}

// "0x" and lower-case hexadecimal without leading zeros.
void FormatExceptionCode(char* out, std::uint32_t code) {
    static const char kDigits[] = "0123456789abcdef";
    char reversed[8];
    int count = 0;
    // Digits come out lowest first and are turned round below; 32 bits give 8 at most. Testing
    // after the first pass lets code 0 print as 0x0.
    do {
        reversed[count++] = kDigits[code & 0xF];
        code >>= 4;
    } while (code != 0);
    std::size_t at = 0;
    out[at++] = '0';
    out[at++] = 'x';
    while (count > 0) out[at++] = reversed[--count];
    out[at] = '\0';
}

std::string FrameLine(const tavro_platform::StackFrame& frame) {
    if (!frame.source_file.empty()) {
        return fmt::format("    {} in {} Line: {}", frame.symbol.empty() ? "???" : frame.symbol, frame.source_file,
                           frame.line);
    }
    // Without a source file the module and offset locate the frame; with no module either, the
    // bare address does. The question marks are split over two literals so that no trigraph forms
    // with the exclamation mark.
    std::string line = frame.module_path.empty() ? fmt::format("    ??" "?!0x{:016X}", frame.pc)
                                                 : fmt::format("    {}+0x{:X}", frame.module_path, frame.module_offset);
    if (!frame.symbol.empty()) line += fmt::format(" ({}+0x{:X})", frame.symbol, frame.symbol_offset);
    return line;
}

// Waits until the logging thread has written and flushed everything queued so far. The second flush
// leaves the queue only after the first one has been carried out.
void WaitForLogWritten(const Context& context) {
    const std::shared_ptr<spdlog::logger> logger = context.GetLogger();
    const std::shared_ptr<spdlog::details::thread_pool> pool = context.GetLoggingPool();
    if (!logger || !pool) return;
    logger->flush();
    logger->flush();
    for (int i = 0; i < kLogDrainWaitMilliseconds && pool->queue_size() > 0; ++i) PauseOneMillisecond();
}

void WaitForOtherReport() {
    for (int waited = 0;; ++waited) {
        const int phase = gReportPhase.load();
        if (phase == kDone || (phase == kBuilding && waited >= kReportWaitMilliseconds)) return;
        PauseOneMillisecond();
    }
}

}  // namespace

std::uint32_t CrashExceptionCode(int signalNumber, int signalCode) {
    switch (signalNumber) {
        case SIGSEGV:
        case SIGBUS:
            return 0xc0000005;  // access violation
        case SIGILL:
            return 0xc000001d;  // illegal instruction
        case SIGTRAP:
            return 0x80000003;  // breakpoint
        case SIGFPE:
            switch (signalCode) {
                case FPE_INTDIV: return 0xc0000094;
                case FPE_INTOVF: return 0xc0000095;
                case FPE_FLTDIV: return 0xc000008e;
                case FPE_FLTRES: return 0xc000008f;
                case FPE_FLTINV: return 0xc0000090;
                case FPE_FLTOVF: return 0xc0000091;
                case FPE_FLTUND: return 0xc0000093;
                default: break;
            }
            break;
        default:
            break;
    }
    // Signals outside the table, and SIGFPE with an unlisted signalCode, come back as their own
    // number: SIGABRT, 6 on Linux, gives 6 and prints as 0x6.
    return static_cast<std::uint32_t>(signalNumber);
}

CrashHandler::CrashHandler() {
    std::string error;
    // The filter gets no pointer to this object, so a signal is reported only while the Context
    // hands out a handler.
    if (!tavro_platform::InstallFatalSignalHandler(seh_filter, &error)) {
        throw std::runtime_error("crash handler: " + error);
    }
}

CrashHandler::CrashHandler(Callback callback) : CrashHandler() { mCallback = callback; }

// The filter stays installed; it finds no handler once the context has let go of this one.
CrashHandler::~CrashHandler() { SPDLOG_TRACE("destruct crash handler"); }

void CrashHandler::RegisterCallback(Callback callback) { mCallback = callback; }

// Strictly less, to leave a place for the closing zero: with 3 places left, a text of 2 characters
// fits and one of 3 does not.
bool CrashHandler::CheckStrLen(const char* text) const { return mLength + Length(text) < kReportCapacity; }

void CrashHandler::AppendStr(const char* text) {
    // A text that does not fit whole is cut at the end of the buffer, not dropped.
    if (!CheckStrLen(text)) {
        AppendStrTrunc(text);
        return;
    }
    while (*text) mReportText[mLength++] = *text++;
    mReportText[mLength] = '\0';
}

void CrashHandler::AppendStrTrunc(const char* text) {
    while (*text && mLength < kLastCharacter) mReportText[mLength++] = *text++;
    mReportText[mLength] = '\0';
}

void CrashHandler::AppendLine(const char* text) {
    AppendStr(text);
    AppendStr("\n");
}

void CrashHandler::PrintRegisters(const void* machineContext) {
    AppendLine("Registers:");
    tavro_platform::MachineRegisters r;
    // If the registers cannot be read, the report keeps the heading alone and goes on to the
    // stack.
    if (!tavro_platform::ReadMachineRegisters(machineContext, &r)) return;
    struct Line {
        const char* label;
        std::uint64_t value;
    };
    const Line lines[] = {{"    RAX: ", r.rax}, {"    RCX: ", r.rcx}, {"    RDX: ", r.rdx}, {"    RBX: ", r.rbx},
                          {"    RSP: ", r.rsp}, {"    RBP: ", r.rbp}, {"    RSI: ", r.rsi}, {"    RDI: ", r.rdi},
                          {"    R8:  ", r.r8},  {"    R9:  ", r.r9},  {"    R10: ", r.r10}, {"    R11: ", r.r11},
                          {"    R12: ", r.r12}, {"    R13: ", r.r13}, {"    R14: ", r.r14}, {"    R15: ", r.r15},
                          {"    RIP: ", r.rip}};
    // The longest line has a 9-character label, 0x, 16 digits and the zero, 28 in all; the flags
    // line needs 23.
    char text[29];
    for (const Line& line : lines) {
        FormatFixedHex(text, line.label, line.value, 16);
        AppendLine(text);
    }
    FormatFixedHex(text, "    EFLAGS: ", r.eflags, 8);
    AppendLine(text);
}

void CrashHandler::PrintStack(const void* machineContext) {
    PrintRegisters(machineContext);
    AppendLine("Traceback:");
    // Frames past a full report would be dropped anyway; a deep (overflowed) stack stops there.
    tavro_platform::WalkStack(machineContext, [this](const tavro_platform::StackFrame& frame) {
        AppendLine(FrameLine(frame).c_str());
        return mLength < kLastCharacter;
    });
    // The order matters: the report must be queued before the wait for the log, and the wait must
    // end before shutdown drops the loggers.
    PrintCommon();
    if (const Context* context = Context::GetRawInstance()) WaitForLogWritten(*context);
    spdlog::shutdown();
}

void CrashHandler::PrintCommon() {
    if (mCallback) {
        // The callback may write into the buffer and move mLength, but must put a zero behind its
        // own text: the report is logged as a C string, up to the first zero.
        mCallback(mReportText.data(), &mLength);
        // A callback that overran the rule must not make the record read past the report.
        if (mLength > kLastCharacter) mLength = kLastCharacter;
        mReportText[kLastCharacter] = '\0';
    }
    if (spdlog::logger* logger = spdlog::default_logger_raw()) SPDLOG_LOGGER_CRITICAL(logger, "{}", mReportText.data());
}

void seh_filter(const tavro_platform::FatalSignal& signal) {
    if (signal.machine_context == nullptr) return;
    const Context* context = Context::GetRawInstance();
    if (context == nullptr) return;
    const std::shared_ptr<CrashHandler> handler = context->GetCrashHandler();
    if (!handler) return;
    std::uint32_t reporting = 0;
    // On failure the exchange loads the owner's id into reporting, which tells a fault inside the
    // report itself from one in another thread.
    if (!gReportingThread.compare_exchange_strong(reporting, signal.thread_id)) {
        // A fault while this thread builds the report goes straight on to end the process.
        if (reporting != signal.thread_id) WaitForOtherReport();
        return;
    }
    char code[20];
    FormatExceptionCode(code, CrashExceptionCode(signal.number, signal.code));
    handler->AppendStr("Exception: ");
    handler->AppendLine(code);
    handler->PrintStack(signal.machine_context);
    // From here other faulting threads wait without a limit, until kDone is stored after the box
    // returns.
    gReportPhase.store(kTelling);
    ShowErrorBox("Crash", context->GetName() + " has crashed. Diagnostic details were written to the local logs directory.");
    gReportPhase.store(kDone);
}

}  // namespace Vorn
