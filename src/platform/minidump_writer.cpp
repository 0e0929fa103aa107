/*
 * Writes a minidump of the running process in two passes: it gathers mappings, threads and
 * registers into static tables, then computes the position of each record and streams them in that
 * order. WriteMinidumpFile takes the writer flag, picks the register context and hands a temporary
 * file to WriteBody, which fills the tables through ReadMaps, ReadThreads and BuildContext and
 * emits bytes through Output. PrepareMinidumpWriter has to run before a signal asks for a dump,
 * because that path only reads gSystem. Layout arithmetic and emitted fields must change together,
 * since the positions come from size constants and counts.
 */
#include "platform/minidump_writer.h"

#include <cpuid.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/machine_registers.h"
#include "platform/process_identity.h"

namespace tavro_platform {
namespace {

// Only async-signal-safe calls below this line on the write path: open, read, write, close, fsync,
// rename, unlink, getdents64, clock_gettime. All working storage is static; a flag admits one writer.

constexpr std::uint32_t kSignature = 0x504D444D;  // "MDMP"
constexpr std::uint32_t kVersion = 0xA793;
constexpr std::uint32_t kThreadListStream = 3;
constexpr std::uint32_t kModuleListStream = 4;
constexpr std::uint32_t kExceptionStream = 6;
constexpr std::uint32_t kSystemInfoStream = 7;
// These sizes must equal the bytes WriteBody emits for each record, as later positions are summed
// from them. A thread entry, for example, is eight 32-bit and two 64-bit fields: 32 + 16 = 48.
constexpr std::uint32_t kHeaderSize = 32;
constexpr std::uint32_t kDirectoryEntrySize = 12;
constexpr std::uint32_t kSystemInfoSize = 56;
constexpr std::uint32_t kExceptionStreamSize = 168;
constexpr std::uint32_t kThreadSize = 48;
constexpr std::uint32_t kModuleSize = 108;
constexpr std::uint32_t kContextSize = 0x4D0;  // AMD64 register context
constexpr std::uint16_t kArchitectureAmd64 = 9;
constexpr std::uint32_t kPlatformLinux = 0x8201;
constexpr std::uint64_t kStackBytesAboveSp = 128 * 1024;
// The x86-64 System V ABI lets a leaf function keep data in the 128 bytes below its stack pointer,
// so the stack copy starts that far down.
constexpr std::uint64_t kRedZone = 128;

constexpr std::size_t kMaxThreads = 4096;
constexpr std::size_t kMaxModules = 1024;
constexpr std::size_t kNamePoolSize = 256 * 1024;
constexpr std::size_t kMaxPath = 32768;

// Filled outside the signal path, because uname and sysconf are not among the calls allowed there.
// A dump written before it is filled carries zeros and an empty text.
struct SystemDescription {
    std::atomic<bool> ready{false};
    char text[512] = {};  // "<sysname> <release> <version> <machine>"
    std::uint32_t major = 0, minor = 0, build = 0;
    std::uint8_t processors = 0;
    std::uint16_t level = 0, revision = 0;
    std::uint32_t vendor[3] = {};
    std::uint32_t version_info = 0, feature_info = 0, amd_features = 0;
};

// One mapped file. Its name is a slice of gNamePool without a terminator, so it must be used
// together with name_length.
struct Module {
    std::uint64_t start = 0, end = 0;
    std::uint32_t name_offset = 0, name_length = 0;
};

SystemDescription gSystem;
// Whoever sets this flag owns the tables and buffers below until it is cleared; they have no other
// protection.
std::atomic_flag gWriting = ATOMIC_FLAG_INIT;
Module gModules[kMaxModules];
std::size_t gModuleCount = 0;
char gNamePool[kNamePoolSize];
std::size_t gNamePoolUsed = 0;
std::uint32_t gThreads[kMaxThreads];
std::size_t gThreadCount = 0;
char gTemporaryPath[kMaxPath + 16];
char gLine[8192];
unsigned char gContext[kContextSize];
ucontext_t gOwnContext;

std::size_t Length(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

// Appends at *used and advances it, so successive calls build one text. Input that does not fit is
// cut, and one byte is kept back for the terminator.
void Append(char* out, std::size_t capacity, std::size_t* used, const char* text) {
    while (*text && *used + 1 < capacity) out[(*used)++] = *text++;
    out[*used] = '\0';
}

// Leaves the pointer on the first character that is not a digit and gives 0 when there are no
// digits, which lets the caller step through a dotted version.
std::uint32_t ParseLeadingNumber(const char** text) {
    std::uint32_t value = 0;
    while (**text >= '0' && **text <= '9') value = value * 10 + static_cast<std::uint32_t>(*(*text)++ - '0');
    return value;
}

// UTF-8 to UTF-16, counting the code units (and storing them when out is given).
std::uint32_t Utf16(const char* text, std::size_t length, std::uint16_t* out) {
    std::uint32_t units = 0;
    for (std::size_t i = 0; i < length;) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::uint32_t code = lead;
        std::size_t extra = 0;
        if (lead >= 0xF0 && lead < 0xF8) { code = lead & 0x07; extra = 3; }
        else if (lead >= 0xE0) { code = lead & 0x0F; extra = 2; }
        else if (lead >= 0xC0) { code = lead & 0x1F; extra = 1; }
        else if (lead >= 0x80) { code = 0xFFFD; }
        ++i;
        for (std::size_t k = 0; k < extra; ++k, ++i) {
            // A broken sequence yields one replacement character, and the byte that broke it is
            // not consumed: it is decoded afresh on the next round. The bytes C3 41 therefore give
            // U+FFFD and then "A".
            if (i >= length || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) { code = 0xFFFD; break; }
            code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        }
        if (code >= 0x10000 && code <= 0x10FFFF) {
            // Code points beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600 after the
            // subtraction, which splits into 0xD83D and 0xDE00.
            code -= 0x10000;
            if (out) { out[units] = static_cast<std::uint16_t>(0xD800 + (code >> 10));
                       out[units + 1] = static_cast<std::uint16_t>(0xDC00 + (code & 0x3FF)); }
            units += 2;
        } else {
            if (out) out[units] = static_cast<std::uint16_t>(code > 0xFFFF ? 0xFFFD : code);
            units += 1;
        }
    }
    return units;
}

// Room for a dump string: a 4-byte length, the units and a 2-byte terminator. Two units take 4 + 6
// = 10 bytes.
std::uint32_t StringBytes(std::uint32_t units) { return 4 + 2 * (units + 1); }

// Rounds up to a multiple of a nonzero step: 148 to 8 gives 152, and 152 stays as it is.
std::uint32_t Align(std::uint32_t value, std::uint32_t to) { return (value + to - 1) / to * to; }

// Sequential writer with a small buffer; the first error sticks.
class Output {
public:
    explicit Output(int fd) : fd_(fd) {}

    void Bytes(const void* data, std::size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        while (size > 0 && error_ == 0) {
            if (used_ == sizeof(buffer_)) Flush();
            std::size_t n = sizeof(buffer_) - used_;
            if (n > size) n = size;
            std::memcpy(buffer_ + used_, bytes, n);
            used_ += n;
            bytes += n;
            size -= n;
            // Counts bytes accepted, buffered ones included, so offset_ is the logical file
            // position that PadTo compares with the planned ones.
            offset_ += static_cast<std::uint32_t>(n);
        }
    }
    // Memory of the process itself, written without copying; unreadable memory fails the write.
    void Direct(const void* data, std::size_t size) {
        // Buffered bytes have to reach the file first, or the memory written directly would land
        // ahead of the records that precede it.
        Flush();
        WriteAll(data, size, true);
        offset_ += static_cast<std::uint32_t>(size);
    }
    void U8(std::uint8_t v) { Bytes(&v, 1); }
    void U16(std::uint16_t v) { Bytes(&v, 2); }
    void U32(std::uint32_t v) { Bytes(&v, 4); }
    void U64(std::uint64_t v) { Bytes(&v, 8); }
    // Moves forward only: when the position is already at or past the target, nothing is written.
    // WriteBody uses it to close alignment gaps between records.
    void PadTo(std::uint32_t offset) {
        static const unsigned char zeros[64] = {};
        while (offset_ < offset && error_ == 0) {
            std::size_t n = offset - offset_;
            Bytes(zeros, n > sizeof(zeros) ? sizeof(zeros) : n);
        }
    }
    void Utf16String(const char* text, std::size_t length) {
        std::uint16_t units[256];
        const std::uint32_t count = Utf16(text, length, nullptr);
        // The stored length is in bytes and leaves out the terminator, although StringBytes
        // reserves room for that too.
        U32(count * 2);
        // Convert in pieces that fit the local buffer (a piece never splits a character).
        std::size_t i = 0;
        while (i < length) {
            std::size_t piece = 0;
            std::uint32_t piece_units = 0;
            while (i + piece < length) {
                std::size_t char_length = 1;
                const unsigned char lead = static_cast<unsigned char>(text[i + piece]);
                if (lead >= 0xF0) char_length = 4; else if (lead >= 0xE0) char_length = 3; else if (lead >= 0xC0) char_length = 2;
                if (i + piece + char_length > length) char_length = length - i - piece;
                if (piece_units + 2 > 256) break;
                piece_units += Utf16(text + i + piece, char_length, nullptr);
                piece += char_length;
            }
            const std::uint32_t n = Utf16(text + i, piece, units);
            Bytes(units, n * 2);
            i += piece;
        }
        U16(0);
    }
    bool Flush() {
        if (used_ > 0 && error_ == 0) WriteAll(buffer_, used_);
        // The buffer is emptied even after an error, so later calls still find room while the
        // first error is kept for the caller.
        used_ = 0;
        return error_ == 0;
    }
    std::uint32_t Offset() const { return offset_; }
    int Error() const { return error_; }

private:
    // raw: straight to the kernel, so that instrumented builds do not inspect a copy of live stack
    void WriteAll(const void* data, std::size_t size, bool raw = false) {
        const char* bytes = static_cast<const char*>(data);
        while (size > 0 && error_ == 0) {
            const ssize_t n = raw ? syscall(SYS_write, fd_, bytes, size) : write(fd_, bytes, size);
            if (n < 0 && errno == EINTR) continue;
            // A write that returns 0 sets no errno, so it is turned into EIO; otherwise the loop
            // would repeat without progress.
            if (n <= 0) { error_ = n < 0 ? errno : EIO; return; }
            bytes += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    int fd_;
    int error_ = 0;
    std::uint32_t offset_ = 0;
    std::size_t used_ = 0;
    unsigned char buffer_[4096];
};

std::uint64_t ParseHex(const char** text) {
    std::uint64_t value = 0;
    for (;; ++*text) {
        const char c = **text;
        if (c >= '0' && c <= '9') value = value * 16 + static_cast<std::uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f') value = value * 16 + static_cast<std::uint64_t>(c - 'a' + 10);
        else return value;
    }
}

// One line of /proc/self/maps: the mapped files become modules, and the readable mapping that
// holds the stack pointer bounds the stack copy.
void TakeMapLine(const char* line, std::uint64_t sp, std::uint64_t* stack_low, std::uint64_t* stack_high) {
    const char* p = line;
    const std::uint64_t start = ParseHex(&p);
    if (*p != '-') return;
    ++p;
    const std::uint64_t end = ParseHex(&p);
    if (*p != ' ') return;
    ++p;
    const bool readable = *p == 'r';
    // A stack pointer in a guard page lies in no readable mapping. Both bounds then stay 0 and the
    // dump is written without stack bytes.
    if (readable && sp >= start && sp < end) {
        *stack_low = start;
        *stack_high = end;
    }
    // After four fields the pointer is on the path or at the end of the line. Anonymous mappings
    // and names such as [stack] fail the slash test below and never become modules.
    for (int field = 0; field < 4 && *p; ++field) {  // perms, offset, device, inode
        while (*p && *p != ' ') ++p;
        while (*p == ' ') ++p;
    }
    if (*p != '/') return;
    const std::size_t length = Length(p);
    if (gModuleCount > 0) {
        Module& last = gModules[gModuleCount - 1];
        // A file's segments are usually listed next to each other, so they are merged with the
        // last module: 1000-2000 and 2000-5000 of one path become 1000-5000. An anonymous mapping
        // in between does not part them, as it is not recorded.
        if (last.name_length == length && std::memcmp(gNamePool + last.name_offset, p, length) == 0) {
            if (end > last.end) last.end = end;
            return;
        }
    }
    // A mapping that does not fit is left out of the dump; nothing is allocated to make room.
    if (gModuleCount == kMaxModules || gNamePoolUsed + length > kNamePoolSize) return;
    Module& module = gModules[gModuleCount++];
    module.start = start;
    module.end = end;
    module.name_offset = static_cast<std::uint32_t>(gNamePoolUsed);
    module.name_length = static_cast<std::uint32_t>(length);
    std::memcpy(gNamePool + gNamePoolUsed, p, length);
    gNamePoolUsed += length;
}

bool ReadMaps(std::uint64_t sp, std::uint64_t* stack_low, std::uint64_t* stack_high) {
    gModuleCount = 0;
    gNamePoolUsed = 0;
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char chunk[4096];
    // Kept across reads, because a line may begin in one chunk and end in the next. A line longer
    // than gLine loses its tail but still ends at its newline.
    std::size_t line_length = 0;
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] == '\n') {
                gLine[line_length] = '\0';
                TakeMapLine(gLine, sp, stack_low, stack_high);
                line_length = 0;
            } else if (line_length + 1 < sizeof(gLine)) {
                gLine[line_length++] = chunk[i];
            }
        }
    }
    close(fd);
    return true;
}

void ReadThreads(std::uint32_t current) {
    gThreadCount = 0;
    const int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char entries[4096];
        for (;;) {
            // The raw system call is used because opendir may allocate, which a signal handler
            // must not do.
            const long n = syscall(SYS_getdents64, fd, entries, sizeof(entries));
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                // In the kernel's directory record the 16-bit record length sits at byte 16 and
                // the name at byte 19, after two 8-byte fields, that length and a type byte. The
                // digit test skips "." and "..".
                const unsigned short record = *reinterpret_cast<unsigned short*>(entries + at + 16);
                const char* name = entries + at + 19;
                if (*name >= '0' && *name <= '9' && gThreadCount < kMaxThreads) {
                    gThreads[gThreadCount++] = ParseLeadingNumber(&name);
                }
                at += record;
            }
        }
        close(fd);
    }
    // The thread being described is added if the listing lacked it, for instance when /proc could
    // not be opened, so that its registers and stack have an entry to hang on.
    for (std::size_t i = 0; i < gThreadCount; ++i) {
        if (gThreads[i] == current) return;
    }
    if (gThreadCount < kMaxThreads) gThreads[gThreadCount++] = current;
}

void Put32(std::size_t offset, std::uint32_t v) { std::memcpy(gContext + offset, &v, 4); }
void Put16(std::size_t offset, std::uint16_t v) { std::memcpy(gContext + offset, &v, 2); }
void Put64(std::size_t offset, std::uint64_t v) { std::memcpy(gContext + offset, &v, 8); }

// Fills gContext from the interrupted thread's registers; returns its stack pointer.
bool BuildContext(const ucontext_t* context, std::uint64_t* sp) {
    // The buffer is static and may hold an earlier dump's registers; clearing it also makes the
    // fields not filled below read as zero.
    std::memset(gContext, 0, sizeof(gContext));
    MachineRegisters registers;
    if (!ReadMachineRegisters(context, &registers)) {
        *sp = 0;
        return false;
    }
    std::uint32_t flags = 0x100000 | 0x1 | 0x2;  // AMD64: control, integer
    Put16(0x38, registers.cs);
    Put16(0x3E, registers.fs);
    Put16(0x40, registers.gs);
    Put32(0x44, registers.eflags);
    // The order here is the order of the record: entry i goes to 0x78 + 8 * i, so rsp, entry 4,
    // lands at 0x98 and rip, entry 16, at 0xF8.
    const std::uint64_t order[] = {registers.rax, registers.rcx, registers.rdx, registers.rbx, registers.rsp,
                                   registers.rbp, registers.rsi, registers.rdi, registers.r8,  registers.r9,
                                   registers.r10, registers.r11, registers.r12, registers.r13, registers.r14,
                                   registers.r15, registers.rip};
    for (std::size_t i = 0; i < sizeof(order) / sizeof(order[0]); ++i) Put64(0x78 + 8 * i, order[i]);
#if defined(__x86_64__)
    if (context->uc_mcontext.fpregs != nullptr) {
        flags |= 0x8;  // floating point: the 512-byte save area has the same layout on both sides
        Put32(0x34, context->uc_mcontext.fpregs->mxcsr);
        std::memcpy(gContext + 0x100, context->uc_mcontext.fpregs, 512);
    }
#endif
    // Stored last, because whether the floating point bit belongs in the flags is known only after
    // the save area was looked for.
    Put32(0x30, flags);
    *sp = registers.rsp;
    return true;
}

bool WriteBody(int fd, const FatalSignal* signal, const ucontext_t* context, std::uint32_t thread_id) {
    std::uint64_t sp = 0;
    const bool have_context = context != nullptr && BuildContext(context, &sp);
    std::uint64_t stack_low = 0, stack_high = 0;
    // Mappings and threads are read before the layout is computed, since their counts and the
    // stack bounds decide the record sizes. The tables must not change from here until the last
    // record is out.
    ReadMaps(have_context ? sp : 0, &stack_low, &stack_high);
    ReadThreads(thread_id);

    std::uint64_t stack_start = 0, stack_size = 0;
    if (have_context && stack_high > stack_low) {
        // The copy is clipped to the mapping at both ends. With sp 0x50000 in a mapping
        // 0x4F000-0x80000 it runs from 0x4FF80 to 0x70000, which is 131200 bytes. The test on sp
        // itself covers a subtraction that would wrap below zero.
        stack_start = sp - kRedZone < stack_low || sp < kRedZone ? stack_low : sp - kRedZone;
        const std::uint64_t stack_end = stack_high - sp > kStackBytesAboveSp ? sp + kStackBytesAboveSp : stack_high;
        stack_size = stack_end - stack_start;
    }

    // Layout, computed up front so every record can name the places of the ones after it.
    const std::uint32_t streams = signal ? 4 : 3;
    // With a signal there are four directory entries, so the system record starts at 32 + 48 = 80
    // and its text at 136. Without one they start at 68 and 124.
    std::uint32_t rva = kHeaderSize + streams * kDirectoryEntrySize;
    const std::uint32_t system_rva = rva;
    const std::uint32_t text_units = Utf16(gSystem.text, Length(gSystem.text), nullptr);
    const std::uint32_t text_rva = system_rva + kSystemInfoSize;
    rva = Align(text_rva + StringBytes(text_units), 8);
    const std::uint32_t exception_rva = rva;
    if (signal) rva += kExceptionStreamSize;
    const std::uint32_t threads_rva = rva;
    const std::uint32_t threads_size = 4 + kThreadSize * static_cast<std::uint32_t>(gThreadCount);
    rva = Align(threads_rva + threads_size, 8);
    const std::uint32_t context_rva = rva;
    // The context size is a multiple of 8, so the stack bytes can follow it at once without
    // padding.
    if (have_context) rva += kContextSize;
    const std::uint32_t stack_rva = rva;
    rva = Align(rva + static_cast<std::uint32_t>(stack_size), 8);
    const std::uint32_t modules_rva = rva;
    const std::uint32_t modules_size = 4 + kModuleSize * static_cast<std::uint32_t>(gModuleCount);
    const std::uint32_t names_rva = Align(modules_rva + modules_size, 4);

    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);

    Output out(fd);
    out.U32(kSignature);
    out.U32(kVersion);
    out.U32(streams);
    out.U32(kHeaderSize);
    out.U32(0);                                        // checksum
    out.U32(static_cast<std::uint32_t>(now.tv_sec));   // time stamp
    out.U64(0);                                        // flags
    // Each directory entry is type, size and position. The records themselves must follow in the
    // order in which their positions were computed, because the output cannot seek back.
    out.U32(kSystemInfoStream); out.U32(kSystemInfoSize); out.U32(system_rva);
    if (signal) { out.U32(kExceptionStream); out.U32(kExceptionStreamSize); out.U32(exception_rva); }
    out.U32(kThreadListStream); out.U32(threads_size); out.U32(threads_rva);
    out.U32(kModuleListStream); out.U32(modules_size); out.U32(modules_rva);

    // System information.
    out.U16(kArchitectureAmd64);
    out.U16(gSystem.level);
    out.U16(gSystem.revision);
    out.U8(gSystem.processors);
    out.U8(1);  // workstation
    out.U32(gSystem.major);
    out.U32(gSystem.minor);
    out.U32(gSystem.build);
    out.U32(kPlatformLinux);
    out.U32(text_rva);
    out.U16(0);
    out.U16(0);
    out.U32(gSystem.vendor[0]); out.U32(gSystem.vendor[1]); out.U32(gSystem.vendor[2]);
    out.U32(gSystem.version_info); out.U32(gSystem.feature_info); out.U32(gSystem.amd_features);
    out.Utf16String(gSystem.text, Length(gSystem.text));
    out.PadTo(exception_rva);

    if (signal) {
        out.U32(signal->thread_id);
        out.U32(0);
        out.U32(static_cast<std::uint32_t>(signal->number));
        out.U32(static_cast<std::uint32_t>(signal->code));
        out.U64(0);                      // no nested record
        out.U64(signal->instruction_address);
        // A memory fault carries how and where memory was touched as its two parameters.
        const std::uint32_t parameters = signal->memory_fault ? 2 : 0;
        out.U32(parameters);
        out.U32(0);
        if (signal->memory_fault) {
            out.U64(static_cast<std::uint64_t>(signal->access));
            out.U64(signal->fault_address);
        }
        // The record has 15 parameter slots whatever their use: after a memory fault's two values,
        // 13 zeros follow. Dropping them would shift the context location and break the 168-byte
        // size.
        for (std::uint32_t i = parameters; i < 15; ++i) out.U64(0);
        out.U32(have_context ? kContextSize : 0);
        out.U32(have_context ? context_rva : 0);
    }

    out.U32(static_cast<std::uint32_t>(gThreadCount));
    for (std::size_t i = 0; i < gThreadCount; ++i) {
        // Only the thread that asked for the dump, or received the signal, has known registers;
        // the others are listed by id with empty stack and context locations.
        const bool described = gThreads[i] == thread_id && have_context;
        out.U32(gThreads[i]);
        out.U32(0);  // suspend count
        out.U32(0);  // priority class
        out.U32(0);  // priority
        out.U64(0);  // environment block
        out.U64(described ? stack_start : 0);
        out.U32(described ? static_cast<std::uint32_t>(stack_size) : 0);
        out.U32(described && stack_size ? stack_rva : 0);
        out.U32(described ? kContextSize : 0);
        out.U32(described ? context_rva : 0);
    }
    out.PadTo(context_rva);
    if (have_context) out.Bytes(gContext, kContextSize);
    if (stack_size) out.Direct(reinterpret_cast<const void*>(stack_start), static_cast<std::size_t>(stack_size));
    out.PadTo(modules_rva);

    out.U32(static_cast<std::uint32_t>(gModuleCount));
    std::uint32_t name_rva = names_rva;
    for (std::size_t i = 0; i < gModuleCount; ++i) {
        const Module& module = gModules[i];
        out.U64(module.start);
        out.U32(static_cast<std::uint32_t>(module.end - module.start));
        out.U32(0);  // checksum
        out.U32(0);  // time stamp
        out.U32(name_rva);
        for (int k = 0; k < 13; ++k) out.U32(0);  // version information
        out.U64(0);  // CodeView record
        out.U64(0);  // misc record
        out.U64(0);
        out.U64(0);
        // Repeats the spacing that the name loop below produces, where each string is padded to 4
        // bytes. A change to one without the other would leave modules pointing into the wrong
        // names.
        name_rva = Align(name_rva + StringBytes(Utf16(gNamePool + module.name_offset, module.name_length, nullptr)), 4);
    }
    out.PadTo(names_rva);
    for (std::size_t i = 0; i < gModuleCount; ++i) {
        const Module& module = gModules[i];
        out.Utf16String(gNamePool + module.name_offset, module.name_length);
        out.PadTo(Align(out.Offset(), 4));
    }
    if (!out.Flush()) {
        // The error is handed over through errno, which WriteMinidumpFile reads right after this
        // returns.
        errno = out.Error();
        return false;
    }
    return true;
}

}  // namespace

void PrepareMinidumpWriter() {
    if (gSystem.ready.load()) return;
    utsname name {};
    if (uname(&name) == 0) {
        std::size_t used = 0;
        const char* parts[] = {name.sysname, " ", name.release, " ", name.version, " ", name.machine};
        for (const char* part : parts) {
            Append(gSystem.text, sizeof(gSystem.text), &used, part);
        }
        const char* release = name.release;
        // "6.8.0-45-generic" gives 6, 8 and 0, and parsing stops at the dash; a missing part
        // counts as 0.
        gSystem.major = ParseLeadingNumber(&release);
        if (*release == '.') ++release;
        gSystem.minor = ParseLeadingNumber(&release);
        if (*release == '.') ++release;
        gSystem.build = ParseLeadingNumber(&release);
    }
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // The field is one byte, so larger counts are capped at 255, and a failed query, which returns
    // -1, is stored as 0.
    gSystem.processors = static_cast<std::uint8_t>(processors > 255 ? 255 : processors < 0 ? 0 : processors);
#if defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        // CPUID leaf 0 spells the vendor text in ebx, edx, ecx, hence d before c.
        gSystem.vendor[0] = b;
        gSystem.vendor[1] = d;
        gSystem.vendor[2] = c;
    }
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        gSystem.version_info = a;
        gSystem.feature_info = d;
        unsigned family = (a >> 8) & 0xF;
        unsigned model = (a >> 4) & 0xF;
        if (family == 0xF) family += (a >> 20) & 0xFF;
        // The extended model supplies the upper four bits. A signature of 0x906EA gives family 6,
        // model 0x9E and stepping 0xA, stored as level 6 and revision 0x9E0A.
        if (family >= 0x6) model += ((a >> 16) & 0xF) << 4;
        gSystem.level = static_cast<std::uint16_t>(family);
        gSystem.revision = static_cast<std::uint16_t>((model << 8) | (a & 0xF));
    }
    if (__get_cpuid(0x80000001, &a, &b, &c, &d)) gSystem.amd_features = d;
#endif
    gSystem.ready.store(true);
}

bool WriteMinidumpFile(const char* path, const FatalSignal* signal, int* error_code) {
    // A second caller is refused instead of waiting. A fault raised while this same thread writes
    // a dump would otherwise wait for itself forever.
    if (gWriting.test_and_set()) {
        if (error_code) *error_code = EBUSY;
        return false;
    }
    const std::uint32_t thread_id = signal ? signal->thread_id : CurrentThreadId();
    const ucontext_t* context = nullptr;
    if (signal) {
        context = static_cast<const ucontext_t*>(signal->machine_context);
    } else {
        // Only a dump without a signal may prepare here; in a handler this would make calls
        // outside the allowed set. The context captured next belongs to this frame, which stays
        // live while WriteBody copies the stack.
        PrepareMinidumpWriter();
        if (getcontext(&gOwnContext) == 0) context = &gOwnContext;
    }

    int error = 0;
    const std::size_t length = Length(path);
    if (length == 0 || length > kMaxPath) {
        error = ENAMETOOLONG;
    } else {
        std::memcpy(gTemporaryPath, path, length);
        // Nine bytes are the eight characters and the terminator; the buffer's 16 spare bytes hold
        // them even for a path of the greatest length.
        std::memcpy(gTemporaryPath + length, ".partial", 9);
        const int fd = open(gTemporaryPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = errno;
        } else {
            bool ok = WriteBody(fd, signal, context, thread_id);
            if (!ok) error = errno ? errno : EIO;
            // The data is forced to disk before the rename, so the final name appears only on a
            // complete dump. Each later step runs only while ok holds, which keeps the first
            // error; close runs regardless, so the descriptor is not leaked.
            if (ok && fsync(fd) != 0) { ok = false; error = errno; }
            if (close(fd) != 0 && ok) { ok = false; error = errno; }
            if (ok && rename(gTemporaryPath, path) != 0) { ok = false; error = errno; }
            if (!ok) unlink(gTemporaryPath);
        }
    }
    gWriting.clear();
    if (error_code) *error_code = error;
    return error == 0;
}

}  // namespace tavro_platform
