/*
 * Reads a minidump into a summary of its system text, exception, threads and modules. The whole
 * file is loaded into Bytes, whose checked reads throw when a record leaves the file. ReadMinidump
 * checks the header, walks the stream directory and picks fields at fixed offsets by stream type.
 * Failures end up in the error field of the returned dump instead of reaching the caller as these
 * exceptions.
 */
#include "tavro_test/minidump_reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tavro_test {
namespace {

class Bytes {
public:
    explicit Bytes(std::vector<unsigned char> data) : data_(std::move(data)) {}
    template <typename T>
    T At(std::uint64_t offset) const {
        if (offset + sizeof(T) > data_.size()) throw std::out_of_range("minidump record outside the file");
        T value;
        // Copying avoids alignment trouble, since file offsets need not suit T.
        std::memcpy(&value, data_.data() + offset, sizeof(T));
        return value;
    }
    std::string Utf16At(std::uint32_t rva) const {
        // The length counts bytes without the terminator, so 10 means five units, with the zero
        // unit expected at rva + 14. Units outside ASCII each become a question mark.
        const std::uint32_t length = At<std::uint32_t>(rva);
        std::string text;
        for (std::uint32_t i = 0; i < length / 2; ++i) {
            const std::uint16_t unit = At<std::uint16_t>(rva + 4 + 2ull * i);
            text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
        }
        if (At<std::uint16_t>(rva + 4 + length) != 0) throw std::runtime_error("string without terminator");
        return text;
    }

private:
    std::vector<unsigned char> data_;
};

}  // namespace

Minidump ReadMinidump(const std::filesystem::path& path) {
    Minidump dump;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        dump.error = "cannot open";
        return dump;
    }
    Bytes bytes(std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}));
    try {
        if (bytes.At<std::uint32_t>(0) != 0x504D444D) throw std::runtime_error("bad signature");
        // Only the low 16 bits are compared; the upper half may hold anything.
        if ((bytes.At<std::uint32_t>(4) & 0xFFFF) != 0xA793) throw std::runtime_error("bad version");
        const std::uint32_t count = bytes.At<std::uint32_t>(8);
        const std::uint32_t directory = bytes.At<std::uint32_t>(12);
        for (std::uint32_t i = 0; i < count; ++i) {
            // Directory entries take 12 bytes each: type, size, then file offset.
            const std::uint32_t type = bytes.At<std::uint32_t>(directory + 12ull * i);
            const std::uint32_t size = bytes.At<std::uint32_t>(directory + 12ull * i + 4);
            const std::uint32_t rva = bytes.At<std::uint32_t>(directory + 12ull * i + 8);
            dump.stream_sizes[type] = size;
            if (type == 7) {
                dump.architecture = bytes.At<std::uint16_t>(rva);
                dump.system_text = bytes.Utf16At(bytes.At<std::uint32_t>(rva + 24));
            } else if (type == 6) {
                dump.has_exception = true;
                dump.exception_thread = bytes.At<std::uint32_t>(rva);
                dump.exception_code = bytes.At<std::uint32_t>(rva + 8);
                dump.exception_address = bytes.At<std::uint64_t>(rva + 8 + 16);
                // Capped at 15 because the parameter array has room for no more: it starts at rva
                // + 40 and 15 values of 8 bytes end at rva + 160, where the context size is read.
                const std::uint32_t parameters = std::min(bytes.At<std::uint32_t>(rva + 8 + 24), 15u);
                for (std::uint32_t i = 0; i < parameters; ++i) {
                    dump.exception_parameters.push_back(bytes.At<std::uint64_t>(rva + 8 + 32 + 8ull * i));
                }
                const std::uint32_t context_size = bytes.At<std::uint32_t>(rva + 160);
                const std::uint32_t context_rva = bytes.At<std::uint32_t>(rva + 164);
                // The instruction pointer occupies bytes 0xF8 to 0xFF, so a context shorter than
                // 0x100 cannot hold it and the field is left alone.
                if (context_size >= 0x100) dump.exception_rip = bytes.At<std::uint64_t>(context_rva + 0xF8);
            } else if (type == 3) {
                const std::uint32_t threads = bytes.At<std::uint32_t>(rva);
                for (std::uint32_t t = 0; t < threads; ++t) {
                    // Thread entries are 48 bytes each and follow the 4-byte count.
                    const std::uint64_t at = rva + 4 + 48ull * t;
                    MinidumpThread thread;
                    thread.id = bytes.At<std::uint32_t>(at);
                    thread.stack_start = bytes.At<std::uint64_t>(at + 24);
                    thread.stack_size = bytes.At<std::uint32_t>(at + 32);
                    const std::uint32_t stack_rva = bytes.At<std::uint32_t>(at + 36);
                    // Reads the stack's last byte only for the bounds check, so a cut-off stack is
                    // reported as an error. An empty stack has no last byte and is skipped.
                    if (thread.stack_size) (void)bytes.At<std::uint8_t>(stack_rva + thread.stack_size - 1ull);
                    thread.context_size = bytes.At<std::uint32_t>(at + 40);
                    const std::uint32_t context_rva = bytes.At<std::uint32_t>(at + 44);
                    if (thread.context_size >= 0x100) {
                        thread.rsp = bytes.At<std::uint64_t>(context_rva + 0x98);
                        thread.rip = bytes.At<std::uint64_t>(context_rva + 0xF8);
                    }
                    dump.threads.push_back(thread);
                }
            } else if (type == 4) {
                const std::uint32_t modules = bytes.At<std::uint32_t>(rva);
                for (std::uint32_t m = 0; m < modules; ++m) {
                    // Module entries are 108 bytes each, with the offset of the name string at
                    // byte 20.
                    dump.modules.push_back(bytes.Utf16At(bytes.At<std::uint32_t>(rva + 4 + 108ull * m + 20)));
                }
            }
        }
    } catch (const std::exception& e) {
        // Whatever was parsed before the failure stays in the dump, so callers should look at
        // error before relying on the other fields.
        dump.error = e.what();
    }
    return dump;
}

}  // namespace tavro_test
