/*
 * Turns path descriptions held in guest memory into host paths that stay within one directory. A
 * request's path first goes through DecodeArchiveRelativePath, which copies the bytes, converts
 * them to UTF-8 and refuses drives, devices and climbs by text alone. ResolveSaveDataPath then
 * checks the result against the real directory tree, because links cannot be seen in the text.
 * DescribeLowPath works beside them and gives a label even for paths the decoder refuses. The
 * functions share no state between calls.
 */
#include "tavro_native/host/fs/fs_path.h"

#include <algorithm>
#include <span>
#include <system_error>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/host_failure.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;

std::string SlashText(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Catches forms such as "c:save", which have no slash after the colon and so are not matched by
// IsDevicePath.
bool HasDrivePrefix(const std::string& text) {
    return text.size() >= 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// The branch picks the sequence length from the code point; each trailing byte carries six bits.
// 0x20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 2, 0x80 | 0x2C, giving E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// UTF-16 units up to the first zero unit as UTF-8; none for an unpaired surrogate.
std::optional<std::string> Utf16ToUtf8(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Units are little-endian: the bytes 41 00 give 0x0041.
        const std::uint16_t unit = static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0) {
            break;
        }
        units.push_back(unit);
    }
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t code = units[i];
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
                return std::nullopt;
            }
            // Joins a surrogate pair, ten bits from each half: D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600. The extra step of i then skips the low half, which would be
            // refused as unpaired if it were read alone.
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return std::nullopt;
        }
        AppendUtf8(out, code);
    }
    return out;
}

// Compares whole path elements, not characters: against "/save", "/save/a" gives "a" and passes,
// while "/save2" gives "../save2" and fails. An empty result means that no relative form exists.
bool InsideOrEqual(const fs::path& path, const fs::path& root) {
    const fs::path relative = path.lexically_relative(root);
    return !relative.empty() && relative.is_relative() && *relative.begin() != "..";
}

// The root relative to itself is ".", so this form refuses a path that ends at the root directory.
bool StrictlyInside(const fs::path& path, const fs::path& root) {
    return InsideOrEqual(path, root) && path.lexically_relative(root) != ".";
}

}  // namespace

bool IsDevicePath(const fs::path& path) {
    const std::string text = SlashText(path.string());
    const std::size_t at = text.find(":/");
    return at != std::string::npos && at != 0;
}

std::optional<fs::path> DecodeArchiveRelativePath(const NativeA32Memory& memory, std::uint32_t type,
                                                  std::uint32_t size, std::uint32_t address) {
    // The size limit is tested before the buffer is allocated, so a guest size cannot ask for more
    // than 4096 bytes. UTF-16 needs an even size because each unit takes two bytes.
    if ((type != kFsPathAscii && type != kFsPathUtf16) || size == 0 || size > kFsPathMaxSize ||
        (type == kFsPathUtf16 && size % 2 != 0)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(size);
    if (!memory.ReadBytes(address, bytes)) {
        return std::nullopt;
    }
    std::string text;
    if (type == kFsPathAscii) {
        // Text ends at the first zero byte; without one, end is the end of the buffer and all the
        // bytes count.
        const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
        text.assign(bytes.begin(), end);
    } else {
        std::optional<std::string> decoded = Utf16ToUtf8(bytes);
        if (!decoded) {
            return std::nullopt;
        }
        text = std::move(*decoded);
    }
    // The console separates with slashes only; a backslash is read as one so that "..\x" cannot pass.
    text = SlashText(std::move(text));
    if (HasDrivePrefix(text) || IsDevicePath(text)) {
        return std::nullopt;
    }
    fs::path path(text);
    // Guest paths start at the archive root, so "/data/a.bin" becomes "data/a.bin". Left rooted,
    // the path would replace the save root when the two are joined with "/".
    while (path.has_root_directory()) {
        path = path.relative_path();
    }
    // Normalizing first lets harmless climbs cancel out: "a/../b" becomes "b", while "a/../../b"
    // becomes "../b" and is refused by the loop below.
    path = path.lexically_normal();
    if (path.empty() || path.has_root_name() || path.has_root_directory()) {
        return std::nullopt;
    }
    for (const fs::path& element : path) {
        if (element == "..") {
            return std::nullopt;
        }
    }
    return path;
}

std::string DescribeLowPath(const NativeA32Memory& memory, std::uint32_t type, std::uint32_t size,
                            std::uint32_t address) {
    if (type == kFsPathEmpty) {
        return "empty";
    }
    if (size > kFsPathMaxSize) {
        return "oversize";
    }
    std::vector<std::uint8_t> bytes(size);
    if (size != 0 && !memory.ReadBytes(address, bytes)) {
        return "unmapped";
    }
    // Each unit gives exactly one character, so control codes and non-ASCII text show up as '?'
    // and cannot break up an event name.
    auto printable = [](std::uint32_t value) {
        return value >= 0x20 && value <= 0x7E ? static_cast<char>(value) : '?';
    };
    std::string out;
    if (type == kFsPathUtf16) {
        out = "wchar:";
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const std::uint32_t unit = bytes[i] | (bytes[i + 1] << 8);
            if (unit == 0) {
                break;
            }
            out.push_back(printable(unit));
        }
        return out;
    }
    if (type == kFsPathAscii) {
        out = "char:";
        for (std::uint8_t byte : bytes) {
            if (byte == 0) {
                break;
            }
            out.push_back(printable(byte));
        }
        return out;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out = "type" + std::to_string(type) + ":";
    // Other path types are shown as hex, at most 16 bytes or 32 digits; a 12-byte binary path
    // gives "type2:" and 24 digits.
    for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 16); ++i) {
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0xF]);
    }
    return out;
}

std::optional<fs::path> ResolveSaveDataPath(const fs::path& root, const fs::path& relative, std::string* error) {
    std::error_code ec;
    // canonical fails for a missing directory, so the save root must exist before a path in it can
    // be resolved.
    const fs::path canonical_root = fs::canonical(root, ec);
    if (ec) {
        FailWith(error, "save root cannot be resolved: " + ec.message());
        return std::nullopt;
    }
    if (relative.empty() || relative.has_root_name() || relative.has_root_directory()) {
        FailWith(error, "save path is not relative");
        return std::nullopt;
    }
    // Walk the existing part of the path: every link on it must lead to a place inside the root.
    fs::path walked = canonical_root;
    for (const fs::path& element : relative) {
        if (element == "..") {
            FailWith(error, "save path climbs out of the save root");
            return std::nullopt;
        }
        walked /= element;
        // symlink_status looks at the link itself; a status call that follows links would hide it
        // from the test below.
        const fs::file_status status = fs::symlink_status(walked, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            FailWith(error, "save path cannot be inspected: " + ec.message());
            return std::nullopt;
        }
        // Nothing exists below a missing element, so no further links can follow. A file about to
        // be created takes this way out.
        if (ec || !fs::exists(status)) {
            break;
        }
        if (fs::is_symlink(status)) {
            // canonical also fails on a dangling link. weakly_canonical below resolves just the
            // part that exists and could take such a link for a plain new name.
            const fs::path target = fs::canonical(walked, ec);
            if (ec || !InsideOrEqual(target, canonical_root)) {
                FailWith(error, "save path leads outside the save root");
                return std::nullopt;
            }
        }
    }
    const fs::path resolved = fs::weakly_canonical(canonical_root / relative, ec);
    // Also refuses a relative path of ".", which resolves to the root itself.
    if (ec || !StrictlyInside(resolved, canonical_root)) {
        FailWith(error, "save path leads outside the save root");
        return std::nullopt;
    }
    // Callers get the path as spelled, under the root they passed in, not the resolved form used
    // for the checks.
    return root / relative;
}

}  // namespace TavroNativeGame
