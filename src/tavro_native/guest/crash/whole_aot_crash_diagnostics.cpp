/*
 * Writes minidumps, either from a fatal signal or on request. Installation stores the normalized
 * directory in a static buffer before it registers the handler, which then only has to append a
 * file name and call the dump writer. Two flags let the first fault write the dump while later
 * ones wait for it. The dump on request uses neither the flags nor the buffers.
 */
#include "tavro_native/guest/crash/whole_aot_crash_diagnostics.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <system_error>

#include "platform/fatal_signal.h"
#include "platform/minidump_writer.h"
#include "platform/process_identity.h"

namespace TavroNativeGame {
namespace {

constexpr std::size_t kPathCapacity = 32768;  // at most 32,767 characters and the terminating zero

// Static storage spares the handler a heap allocation and two 32 KB arrays on the stack of a
// faulting thread.
char gCrashDirectory[kPathCapacity];
char gCrashFileName[kPathCapacity];
// Set by the first fault and not cleared again, so the handler writes at most one dump per
// process.
std::atomic<bool> gWritingCrashDump{false};
std::atomic<bool> gCrashDumpFinished{false};
std::mutex gInstallMutex;

// Appends text; false once the capacity (with its terminating zero) is exceeded.
bool Put(char* out, std::size_t capacity, std::size_t* used, const char* text, std::size_t length) {
    // The extra 1 is the terminating zero: with 3 characters used, 4 more need a capacity of 8. A
    // piece that does not fit leaves the text as it was.
    if (*used + length + 1 > capacity) return false;
    std::memcpy(out + *used, text, length);
    *used += length;
    out[*used] = '\0';
    return true;
}

// Formats by hand, without allocation, since the signal handler calls it. The minimum only pads: 7
// with two digits gives 07, while 12345 is written in full. The 24 places hold the 20 digits of
// the largest 64-bit value.
bool PutNumber(char* out, std::size_t capacity, std::size_t* used, std::uint64_t value, int min_digits) {
    char digits[24];
    int count = 0;
    // The body runs at least once, so zero still yields a digit.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count < min_digits) digits[count++] = '0';
    char ordered[24];
    for (int i = 0; i < count; ++i) ordered[i] = digits[count - 1 - i];
    return Put(out, capacity, used, ordered, static_cast<std::size_t>(count));
}

// Another thread is writing the dump: give it time to finish before this fault goes on, so that the
// previous handler (which usually ends the process) does not cut the file short.
void WaitForDumpToFinish() {
    // At most 10000 sleeps of one millisecond, so about ten seconds, after which the fault goes on
    // even if the dump is unfinished.
    for (int i = 0; i < 10000 && !gCrashDumpFinished.load(); ++i) {
        timespec pause {0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

void WholeAotExceptionFilter(const tavro_platform::FatalSignal& signal) {
    // The exchange is atomic: when several threads fault together, exactly one sees false and
    // writes.
    if (gWritingCrashDump.exchange(true)) {
        WaitForDumpToFinish();
        return;
    }
    const tavro_platform::UtcTime now = tavro_platform::CurrentUtcTime();
    const std::size_t length = FormatCrashDumpFileName(
        gCrashFileName, sizeof(gCrashFileName), gCrashDirectory, now.year, now.month, now.day, now.hour, now.minute,
        now.second, tavro_platform::CurrentProcessId(), signal.thread_id);
    // A length of 0 means the name did not fit, and then no file is attempted.
    if (length >= 1 && length <= kPathCapacity - 1) {
        tavro_platform::WriteMinidumpFile(gCrashFileName, &signal, nullptr);  // outcome not reported
    }
    // Set even when no file was written, so that waiting threads do not sit out the whole time
    // limit.
    gCrashDumpFinished.store(true);
}

std::string SystemText(int code) { return std::error_code(code, std::system_category()).message(); }

}  // namespace

// Joins directory, time, process and thread into one name and returns its length without the
// terminating zero. The literal lengths passed to Put must change along with their texts.
std::size_t FormatCrashDumpFileName(char* out, std::size_t capacity, const char* directory, unsigned year,
                                    unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second,
                                    std::uint32_t process_id, std::uint32_t thread_id) {
    if (capacity == 0) return 0;
    std::size_t used = 0;
    out[0] = '\0';
    const bool fits = Put(out, capacity, &used, directory, std::strlen(directory)) &&
                      Put(out, capacity, &used, "/tavro_crash_", 13) && PutNumber(out, capacity, &used, year, 4) &&
                      PutNumber(out, capacity, &used, month, 2) && PutNumber(out, capacity, &used, day, 2) &&
                      Put(out, capacity, &used, "_", 1) && PutNumber(out, capacity, &used, hour, 2) &&
                      PutNumber(out, capacity, &used, minute, 2) && PutNumber(out, capacity, &used, second, 2) &&
                      Put(out, capacity, &used, "_", 1) && PutNumber(out, capacity, &used, process_id, 1) &&
                      Put(out, capacity, &used, "_", 1) && PutNumber(out, capacity, &used, thread_id, 1) &&
                      Put(out, capacity, &used, ".dmp", 4);
    // A name cut short would point to another file, so a failure yields an empty string.
    if (!fits) {
        out[0] = '\0';
        return 0;
    }
    return used;
}

bool InstallWholeAotCrashDiagnostics(const std::filesystem::path& directory, std::string* error) {
    std::lock_guard lock(gInstallMutex);
    std::error_code code;
    std::filesystem::create_directories(directory, code);
    if (code) {
        if (error) *error = "cannot create crash directory: " + code.message();
        return false;
    }
    std::filesystem::path normal;
    try {
        // An absolute path keeps dumps in the same place if the working directory changes later. A
        // failure here ends in the empty-text error below.
        normal = std::filesystem::absolute(directory).lexically_normal();
    } catch (const std::exception&) {
        normal.clear();
    }
    std::string text = normal.string();
    // A trailing separator would double the one placed before the file name.
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (text.empty() || text.size() > kPathCapacity - 1) {
        if (error) *error = "invalid crash directory";
        return false;
    }
    tavro_platform::PrepareMinidumpWriter();
    // The handler reads this buffer without taking the lock, so it must be complete before the
    // handler is registered.
    std::memcpy(gCrashDirectory, text.c_str(), text.size() + 1);
    std::string install_error;
    if (!tavro_platform::InstallFatalSignalHandler(WholeAotExceptionFilter, &install_error)) {
        if (error) *error = install_error;
        return false;
    }
    return true;
}

// Passes no signal, so it can be called without a fault and without the handler installed. A path
// without a parent skips the directory step.
bool WriteWholeAotDiagnosticMinidump(const std::filesystem::path& path, std::string* error) {
    if (path.has_parent_path()) {
        std::error_code code;
        std::filesystem::create_directories(path.parent_path(), code);
        if (code) {
            if (error) *error = "cannot create minidump directory: " + code.message();
            return false;
        }
    }
    int code = 0;
    if (tavro_platform::WriteMinidumpFile(path.c_str(), nullptr, &code)) return true;
    if (error) {
        std::string text = SystemText(code);
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        *error = "MiniDumpWriteDump failed: " + text;
    }
    return false;
}

}  // namespace TavroNativeGame
