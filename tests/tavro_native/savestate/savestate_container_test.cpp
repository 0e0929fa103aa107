/*
 * Drives WriteNativeA32StateDocument and ReadNativeA32StateDocument through real files in a
 * temporary folder made for the test. Good files come from the writer or from a Python script;
 * damaged ones are patched from a good file or assembled by ContainerFile with chosen header
 * values. The checks cover the returned flag, the message, the result record and what is left in
 * the folder. Several records go in filled by Dirty(), so a field the call leaves alone is
 * noticed. A second suite calls the MessagePack bounds check directly, without a container.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "savestate_test_support.h"
#include "tavro_native/savestate/messagepack_bounds.h"
#include "tavro_native/savestate/savestate_container.h"
#include "tavro_test/child_process.h"
#include "tavro_test/temp_dir.h"

namespace {

using nlohmann::json;
using savestate_test::ContainerFile;
using savestate_test::ReadBytes;
using savestate_test::RunPython;
using savestate_test::WriteBytes;
using TavroNativeGame::NativeA32SavestateIoResult;
using TavroNativeGame::ReadNativeA32StateDocument;
using TavroNativeGame::WriteNativeA32StateDocument;
using Bytes = std::vector<std::uint8_t>;

constexpr char kFormat[] = "tavro_native_a32_savestate_v1";

// One 4096-byte region of `fill` under process.memory, next to a little runtime state. Generation
// and fill vary independently, which lets the fingerprint test change one while holding the other.
json ContainerDocument(std::uint64_t writeGeneration, std::uint8_t fill = 7) {
    return {{"format", kFormat},
            {"runtime", {{"frame_count", 12}, {"phase", 0.25}}},
            {"process",
             {{"memory",
               {{"write_generation", writeGeneration},
                {"regions", json::array({{{"base_address", 0x100000}, {"bytes", json::binary(Bytes(4096, fill))}}})}}}}}};
}

// Every field non-zero, so a reader that forgets to zero it on failure is seen.
NativeA32SavestateIoResult Dirty() { return {1, 2, 3, 4.0, 5.0, 6.0, 7.0, 8.0, "warning"}; }

// Used after a failed call on a record from Dirty(): a single field left untouched makes this
// false.
bool AllZero(const NativeA32SavestateIoResult& io) {
    return io.file_bytes == 0 && io.document_bytes == 0 && io.semantic_fingerprint == 0 && io.capture_seconds == 0 &&
           io.encode_seconds == 0 && io.file_seconds == 0 && io.decode_seconds == 0 && io.restore_seconds == 0 &&
           io.warning.empty();
}

TEST(SavestateContainer, AWrittenDocumentReadsBackEqualWithItsSizesAndNoTemporaryFile) {
    tavro_test::TempDir dir;
    // Neither "one" nor "two" exists yet, so the writer has to create the missing parents itself.
    const std::filesystem::path path = dir.Path() / "one" / "two" / "state.tavrosav";
    json document = ContainerDocument(41);
    // The writer takes the document by non-const reference and may change it during the call, so
    // the comparison needs a copy made beforehand.
    const json original = document;
    NativeA32SavestateIoResult written = Dirty();
    std::string error;
    ASSERT_TRUE(WriteNativeA32StateDocument(document, path, 0.5, &written, &error)) << error;
    EXPECT_EQ(document, original);  // the write generation is put back
    EXPECT_TRUE(tavro_test::TemporariesBeside(path).empty());
    EXPECT_EQ(written.file_bytes, std::filesystem::file_size(path));
    // The document size is that of the uncompressed MessagePack with the real write generation in
    // it, not the size of what is stored.
    EXPECT_EQ(written.document_bytes, json::to_msgpack(original).size());
    EXPECT_NE(written.semantic_fingerprint, 0u);
    EXPECT_EQ(written.capture_seconds, 0.5);
    EXPECT_EQ(written.decode_seconds, 0.0);
    EXPECT_EQ(written.restore_seconds, 0.0);

    json read;
    NativeA32SavestateIoResult io = Dirty();
    ASSERT_TRUE(ReadNativeA32StateDocument(path, read, &io, &error)) << error;
    EXPECT_EQ(read, original);
    EXPECT_EQ(io.file_bytes, written.file_bytes);
    EXPECT_EQ(io.document_bytes, written.document_bytes);
    // Reading computes no fingerprint, yet the 3 that Dirty() put here must still be replaced by
    // zero, as must the capture, encode and restore times.
    EXPECT_EQ(io.semantic_fingerprint, 0u);
    EXPECT_EQ(io.capture_seconds, 0.0);
    EXPECT_EQ(io.encode_seconds, 0.0);
    EXPECT_EQ(io.restore_seconds, 0.0);
    // Only the sum is tested, so either time alone may come out as zero.
    EXPECT_GT(io.file_seconds + io.decode_seconds, 0.0);

    // Saving over the file replaces it and again leaves nothing beside it.
    json second = ContainerDocument(42, 9);
    ASSERT_TRUE(WriteNativeA32StateDocument(second, path, 0.0, nullptr, &error)) << error;
    ASSERT_TRUE(ReadNativeA32StateDocument(path, read, nullptr, &error)) << error;
    EXPECT_EQ(read, ContainerDocument(42, 9));
    // The `{}` is a default-constructed directory iterator, which marks the end. Counting all
    // entries catches a leftover of whatever name, not just names that TemporariesBeside knows.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

// A folder the writer may write into but not open, so that its sync fails once the state is in place:
// the save is made, its file holds the whole state, and the result warns.
TEST(SavestateContainer, AFolderThatCannotBeSyncedKeepsTheWrittenStateAndWarns) {
    tavro_test::TempDir dir;
    const std::filesystem::path folder = dir.Path() / "states";
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / "state-2026-03-01_18-04-09.tavrosav";
    WriteBytes(path, {});  // the claimed name
    // The child runs with fewer rights and must still be able to pass through the outer folder to
    // reach the inner one.
    chmod(dir.Path().c_str(), 0755);
    // Mode 0333 grants write and search but not read: files can be created and renamed inside,
    // while opening the folder itself gives EACCES. A process with root's rights would not be
    // stopped by this, hence the unprivileged child.
    chmod(folder.c_str(), 0333);
    // The outcome comes back as one string, with the prefix telling success from failure. The
    // document, record and error live inside the lambda because changes made in a child process do
    // not reach the parent's memory.
    const std::string outcome = tavro_test::RunUnprivilegedInChild([&] {
        json document = ContainerDocument(5);
        NativeA32SavestateIoResult io;
        std::string error;
        const bool saved = WriteNativeA32StateDocument(document, path, 0.0, &io, &error);
        return std::string(saved ? "saved: " + io.warning : "failed: " + error);
    });
    // Read permission has to return before the parent lists the folder below and before the
    // temporary folder is cleared.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(outcome, "saved: " + path.string() + " was saved, but its folder could not be synced: " +
                           std::generic_category().message(EACCES));
    json read;
    std::string error;
    ASSERT_TRUE(ReadNativeA32StateDocument(path, read, nullptr, &error)) << error;
    EXPECT_EQ(read, ContainerDocument(5));
    EXPECT_TRUE(tavro_test::TemporariesBeside(path).empty());
}

// Decodes the file without any of the project's code. The format '<8sIIQQQ' is little-endian and
// unpadded, 8 + 4 + 4 + 8 + 8 + 8 = 40 bytes, which is the header size. The checksum runs over the
// payload as stored, still compressed, while document_size is compared with the decompressed
// length.
constexpr char kOracle[] = R"PY(
import struct, subprocess, sys, msgpack
data = open(sys.argv[1], 'rb').read()
magic, encoding, header, payload_size, checksum, document_size = struct.unpack('<8sIIQQQ', data[:40])
payload = data[40:]
h = 0xCBF29CE484222325
for b in payload:
    h = ((h ^ b) * 0x100000001B3) % 2**64
raw = subprocess.run(['zstd', '-d', '-c', '-q'], input=payload, stdout=subprocess.PIPE, check=True).stdout
document = msgpack.unpackb(raw, raw=False)
print(magic == b'TAVROSV\x00', encoding, header, payload_size == len(payload), h == checksum,
      document_size == len(raw), document['format'], document['runtime']['frame_count'])
)PY";

TEST(SavestateContainer, AnIndependentReaderFindsTheHeaderChecksumFrameAndDocument) {
    tavro_test::TempDir dir;
    const std::filesystem::path path = dir.Path() / "state.tavrosav";
    json document = ContainerDocument(3);
    std::string error;
    ASSERT_TRUE(WriteNativeA32StateDocument(document, path, 0.0, nullptr, &error)) << error;
    // Starting from -1 makes the assertion below fail if the exit code is never set.
    int exitCode = -1;
    const std::string output = RunPython(kOracle, {path.string()}, &exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    // The fields are the magic, encoding 2, header size 40, then payload size, checksum and
    // document size as comparisons, and last two values from the document itself.
    EXPECT_EQ(output, "True 2 40 True True True tavro_native_a32_savestate_v1 12\n");
}

// Both modes compress the same bytes and write a correct header; they differ only in how zstd gets
// its input. Given a file, it knows the length and records it in the frame. Given a pipe, it
// cannot know the length when it writes the frame header, so the frame has no content size.
constexpr char kBuilder[] = R"PY(
import struct, subprocess, sys, msgpack
out, mode = sys.argv[1], sys.argv[2]
raw = msgpack.packb({'format': 'tavro_native_a32_savestate_v1', 'built_by': 'python', 'values': [1, 2.5, None]})
if mode == 'file':
    source = out + '.msgpack'
    open(source, 'wb').write(raw)
    payload = subprocess.run(['zstd', '-3', '-q', '-c', source], stdout=subprocess.PIPE, check=True).stdout
else:
    payload = subprocess.run(['zstd', '-3', '-q', '-c'], input=raw, stdout=subprocess.PIPE, check=True).stdout
h = 0xCBF29CE484222325
for b in payload:
    h = ((h ^ b) * 0x100000001B3) % 2**64
open(out, 'wb').write(struct.pack('<8sIIQQQ', b'TAVROSV\x00', 2, 40, len(payload), h, len(raw)) + payload)
)PY";

// The reader holds the frame's own content size against the header's document size. A frame
// without one is refused even though its data would decompress to the right length.
TEST(SavestateContainer, AFileBuiltOutsideIsAcceptedOnlyWithARecordedContentSize) {
    tavro_test::TempDir dir;
    struct Case {
        const char* mode;
        bool accepted;
        const char* message;
    };
    for (const Case& c : {Case{"file", true, ""},
                          Case{"pipe", false, "savestate compressed payload size does not match"}}) {
        SCOPED_TRACE(c.mode);
        const std::filesystem::path path = dir.Path() / (std::string(c.mode) + ".tavrosav");
        int exitCode = -1;
        const std::string output = RunPython(kBuilder, {path.string(), c.mode}, &exitCode);
        ASSERT_EQ(exitCode, 0) << output;
        json document;
        std::string error;
        EXPECT_EQ(ReadNativeA32StateDocument(path, document, nullptr, &error), c.accepted);
        EXPECT_EQ(error, c.message);
        if (c.accepted) {
            EXPECT_EQ(document["built_by"], "python");
            EXPECT_EQ(document["values"], json::parse("[1, 2.5, null]"));
        }
    }
}

// Takes the expected text from the JSON library at run time, so the test does not pin wording that
// belongs to the library. The first `true` is strict mode, which makes bytes after the value an
// error. If the input did parse, the dump is returned and the caller's comparison fails.
std::string ParserMessage(const Bytes& messagePack) {
    try {
        const json parsed = json::from_msgpack(messagePack, true, true);
        return parsed.dump();
    } catch (const std::exception& exception) {
        return exception.what();
    }
    return "no parse error";
}

// Each case makes one file and names the exact message, so the table also fixes the order of the
// reader's checks: a file with two faults must report the one tested first. With encoding 1 the
// payload is plain MessagePack and the document size is ignored, which is why 0 and 2^64 - 1 both
// appear there.
TEST(SavestateContainer, TheReaderRefusesEachDamageWithItsMessageAndZeroedSizes) {
    tavro_test::TempDir dir;
    json document = ContainerDocument(1);
    const std::filesystem::path valid = dir.Path() / "valid.tavrosav";
    std::string error;
    ASSERT_TRUE(WriteNativeA32StateDocument(document, valid, 0.0, nullptr, &error)) << error;
    const Bytes good = ReadBytes(valid);
    // What follows the 40-byte header is the compressed payload; the cases with a wrong encoding,
    // header size or document size reuse it so that only the header is at fault.
    const Bytes payload(good.begin() + 40, good.end());
    // Uncompressed, so it serves as a valid encoding 1 payload and also as something that is not a
    // zstd frame.
    const Bytes raw = json::to_msgpack(json{{"format", kFormat}, {"n", 1}});
    Bytes trailing = raw;
    // 0xc0 is nil, a complete value in itself, so only the rule against trailing bytes can refuse
    // this payload.
    trailing.push_back(0xc0);

    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        std::string message;  // empty: accepted
    };
    const std::vector<Case> cases{
        {"missing file", [](const auto&) {}, "could not open savestate file: "},
        {"a folder", [](const auto& p) { std::filesystem::create_directory(p); },
         "savestate path is a folder, not a file: "},
        {"39 bytes", [&](const auto& p) { WriteBytes(p, Bytes(good.begin(), good.begin() + 39)); },
         "savestate file size is invalid"},
        {"2^30 + 41 bytes (sparse)",
         [&](const auto& p) {
             WriteBytes(p, good);
             // Growing the file leaves a hole rather than writing a gigabyte. After the 40-byte
             // header come 2^30 + 1 bytes. The header's payload size no longer fits either, so the
             // expected message shows that the file size is judged first.
             std::filesystem::resize_file(p, (1ull << 30) + 41);
         },
         "savestate file size is invalid"},
        {"bad magic",
         [&](const auto& p) {
             Bytes b = good;
             // Byte 7 is the zero that ends the 8-byte magic; comparing just the seven letters
             // would let this file through.
             b[7] = 'X';
             WriteBytes(p, b);
         },
         "savestate file magic is invalid"},
        {"header only", [&](const auto& p) { WriteBytes(p, Bytes(good.begin(), good.begin() + 40)); },
         "savestate container header is invalid"},
        {"payload size off by one",
         [&](const auto& p) {
             Bytes b = good;
             // The header still states the old payload size, one less than what now follows it.
             // The checksum would be wrong too, but the size is compared first.
             b.push_back(0);
             WriteBytes(p, b);
         },
         "savestate container header is invalid"},
        {"encoding 3", [&](const auto& p) { WriteBytes(p, ContainerFile(3, 40, payload, raw.size())); },
         "savestate container header is invalid"},
        {"header size 48", [&](const auto& p) { WriteBytes(p, ContainerFile(2, 48, payload, raw.size())); },
         "savestate container header is invalid"},
        {"encoding 2, document size 0", [&](const auto& p) { WriteBytes(p, ContainerFile(2, 40, payload, 0)); },
         "savestate container header is invalid"},
        {"flipped payload byte",
         [&](const auto& p) {
             Bytes b = good;
             // The middle of the file lies in the payload, and the checksum in the header stays as
             // it was, so the two no longer agree.
             b[good.size() / 2] ^= 0x01;
             WriteBytes(p, b);
         },
         "savestate payload checksum does not match"},
        {"document size disagrees with the frame",
         [&](const auto& p) {
             Bytes b = good;
             // The document size starts at offset 8 + 4 + 4 + 8 + 8 = 32, lowest byte first, so
             // this changes it by one. The checksum covers the payload alone and still matches,
             // which lets the damage reach the comparison with the frame.
             b[32] ^= 0x01;
             WriteBytes(p, b);
         },
         "savestate compressed payload size does not match"},
        {"not a zstd frame", [&](const auto& p) { WriteBytes(p, ContainerFile(2, 40, raw, raw.size())); },
         "savestate compressed payload size does not match"},
        {"encoding 1, any document size",
         [&](const auto& p) { WriteBytes(p, ContainerFile(1, 40, raw, 0xFFFFFFFFFFFFFFFFull)); }, ""},
        {"trailing MessagePack byte", [&](const auto& p) { WriteBytes(p, ContainerFile(1, 40, trailing, 0)); },
         "savestate read failed: " + ParserMessage(trailing)},
        {"array document",
         [&](const auto& p) { WriteBytes(p, ContainerFile(1, 40, json::to_msgpack(json::array({kFormat})), 0)); },
         "savestate document format is not supported"},
        {"another format",
         [&](const auto& p) {
             WriteBytes(p, ContainerFile(1, 40, json::to_msgpack(json{{"format", "tavro_native_a32_savestate_v2"}}), 0));
         },
         "savestate document format is not supported"},
        {"format not a string",
         [&](const auto& p) { WriteBytes(p, ContainerFile(1, 40, json::to_msgpack(json{{"format", 1}}), 0)); },
         "savestate document format is not supported"},
        {"no format", [&](const auto& p) { WriteBytes(p, ContainerFile(1, 40, json::to_msgpack(json::object()), 0)); },
         "savestate document format is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir.Path() / "case.tavrosav";
        // The path is shared by all cases, so the previous file, or the empty folder of the second
        // case, must go first. Removing a path that does not exist is not an error.
        std::filesystem::remove(path);
        c.make(path);
        json read;
        NativeA32SavestateIoResult io = Dirty();
        std::string message;
        const bool accepted = ReadNativeA32StateDocument(path, read, &io, &message);
        std::string expected = c.message;
        // A message ending in ": " stands for one that goes on with the path, which is not known
        // when the table is built.
        if (c.message.ends_with(": ")) expected += path.string();
        EXPECT_EQ(accepted, c.message.empty());
        EXPECT_EQ(message, c.message.empty() ? "" : expected);
        if (!accepted) {
            EXPECT_TRUE(AllZero(io));
        }
        // A null message and a null record are allowed.
        EXPECT_EQ(ReadNativeA32StateDocument(path, read, nullptr, nullptr), accepted);
    }
}

// Runs `body` on a thread with a small stack, as the deepest input must not need a deep one.
void OnSmallStack(const std::function<void()>& body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes;
    // `body` travels through the void pointer instead. It is cast back to const, so the const_cast
    // below leads to no change of it.
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body)), 0);
    // The thread uses `body` and whatever it captured by reference from the caller's stack, so it
    // must end before this function returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(SavestateContainer, DeepNestingAndOversizedLengthsAreRefusedBeforeParsingOnASmallStack) {
    tavro_test::TempDir dir;
    // A parser that recursed once per level would need a million stack frames here, far more than
    // 256 KiB can hold.
    Bytes nested(1'000'000, 0x91);  // one-element arrays
    // The innermost nil completes the value, leaving depth as the only fault.
    nested.push_back(0xc0);
    // 0xc6 is a binary with a four-byte length, here 2^32 - 1, while 95 bytes follow the length
    // field. The refusal has to come before anything is allocated by that length.
    Bytes bin32{0xc6, 0xff, 0xff, 0xff, 0xff};
    bin32.resize(100, 0);
    struct Case {
        const char* name;
        Bytes payload;
        const char* message;
    };
    const std::vector<Case> cases{
        {"10^6 nested arrays", nested, "savestate read failed: MessagePack nesting exceeds 64 levels"},
        {"bin32 of 4 GiB in 100 bytes", bin32, "savestate read failed: MessagePack length exceeds the payload"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir.Path() / "deep.tavrosav";
        WriteBytes(path, ContainerFile(1, 40, c.payload, 0));
        std::string error;
        // Starts as true so that the check below fails if the body did not run, for instance
        // because the thread could not be created.
        bool accepted = true;
        OnSmallStack([&] {
            json document;
            accepted = ReadNativeA32StateDocument(path, document, nullptr, &error);
        });
        EXPECT_FALSE(accepted);
        EXPECT_EQ(error, c.message);
    }
}

// Wraps the integer 1 in `depth` one-element arrays: Nested(64) is 64 bytes of 0x91 and then 0x01,
// the deepest value that passes.
Bytes Nested(std::size_t depth) {
    Bytes bytes(depth, 0x91);
    bytes.push_back(0x01);
    return bytes;
}

TEST(SavestateMessagePackBounds, NestingAndDeclaredLengthsAgainstTheBytesLeft) {
    constexpr char kDeep[] = "savestate read failed: MessagePack nesting exceeds 64 levels";
    constexpr char kLong[] = "savestate read failed: MessagePack length exceeds the payload";
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;  // empty: passes
    };
    // Refused lengths are those the remaining bytes cannot satisfy. 0xdc 0x00 0x03 declares three
    // elements with two bytes left; 0x81 declares one pair, so a key and a value, with one byte
    // left; 0xd9 0x05 declares five characters with two left. An empty payload counts as too short
    // as well.
    const std::vector<Case> cases{
        {"64 levels", Nested(64), ""},
        {"65 levels", Nested(65), kDeep},
        {"empty maps and arrays do not nest", Bytes{0x92, 0x80, 0x90}, ""},
        {"every scalar form", json::to_msgpack(json::parse(R"([0, -1, 200, -200, 70000, -70000, 5000000000,
             -5000000000, 1.5, true, false, null, "text", {"k": "v"}])")), ""},
        {"binary and ext", Bytes{0x93, 0xc4, 0x02, 1, 2, 0xd4, 0x01, 0x05, 0xc7, 0x01, 0x02, 0x09}, ""},
        {"nothing", Bytes{}, kLong},
        {"array count beyond the bytes", Bytes{0xdc, 0x00, 0x03, 0x01, 0x01}, kLong},
        {"map count counts pairs", Bytes{0x81, 0x01}, kLong},
        {"str8 beyond the bytes", Bytes{0xd9, 0x05, 'a', 'b'}, kLong},
        {"truncated length field", Bytes{0xc5, 0x01}, kLong},
        {"truncated float", Bytes{0xcb, 0, 0, 0}, kLong},
        {"ext32 beyond the bytes", Bytes{0xc9, 0xff, 0xff, 0xff, 0xff, 0x01}, kLong},
        {"map32 of 2^32 - 1 pairs", Bytes{0xdf, 0xff, 0xff, 0xff, 0xff, 0x01, 0x01}, kLong},
        // Bytes after the value are the strict parser's to name.
        {"trailing byte", Bytes{0x01, 0x01}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // The message is turned into a string because comparing the char pointer with "" would
        // compare addresses.
        EXPECT_EQ(TavroNativeGame::CheckSavestateMessagePackBounds(c.bytes, &error), std::string(c.message).empty());
        EXPECT_EQ(error, c.message);
    }
}

TEST(SavestateContainer, WritingFailuresLeaveNoTemporaryFileAndKeepTheTarget) {
    tavro_test::TempDir dir;
    const std::filesystem::path folderTarget = dir.Path() / "occupied.tavrosav";
    // A folder at the target lets the writer get as far as the final replacement, which then fails
    // with EISDIR. Its inner folder shows afterwards that the target was not cleared away.
    std::filesystem::create_directories(folderTarget / "inside");
    json document = ContainerDocument(1);
    NativeA32SavestateIoResult io = Dirty();
    std::string error;
    EXPECT_FALSE(WriteNativeA32StateDocument(document, folderTarget, 0.0, &io, &error));
    EXPECT_EQ(error, "could not atomically replace savestate file " + folderTarget.string() + ": " +
                         std::generic_category().message(EISDIR));
    EXPECT_TRUE(AllZero(io));
    // No temporary of any name is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
    EXPECT_TRUE(std::filesystem::is_directory(folderTarget / "inside"));

    EXPECT_FALSE(WriteNativeA32StateDocument(document, {}, 0.0, nullptr, &error));
    EXPECT_EQ(error, "savestate output path is empty");

    // A parent that is a file cannot be created.
    std::ofstream(dir.Path() / "file") << "x";
    EXPECT_FALSE(WriteNativeA32StateDocument(document, dir.Path() / "file" / "state.tavrosav", 0.0, nullptr, &error));
    // Only the beginning is compared, since the rest of the message depends on the failure
    // underneath; rfind with position 0 matches at the start or not at all.
    EXPECT_EQ(error.rfind("could not create savestate directory: ", 0), 0u) << error;

    // A document with a format but no process memory fails while being captured.
    json noMemory = {{"format", kFormat}};
    EXPECT_FALSE(WriteNativeA32StateDocument(noMemory, dir.Path() / "x.tavrosav", 0.0, nullptr, &error));
    EXPECT_EQ(error.rfind("savestate capture failed: ", 0), 0u) << error;
}

TEST(SavestateContainer, TheFingerprintIgnoresOnlyTheWriteGeneration) {
    tavro_test::TempDir dir;
    // Takes the document by value because the writer needs one it may modify and the calls below
    // pass temporaries. The check inside is an EXPECT, as ASSERT cannot be used in a function that
    // returns a value.
    auto fingerprint = [&](json document) {
        NativeA32SavestateIoResult io;
        std::string error;
        EXPECT_TRUE(WriteNativeA32StateDocument(document, dir.Path() / "f.tavrosav", 0.0, &io, &error)) << error;
        return io.semantic_fingerprint;
    };
    json generationOne = ContainerDocument(1);
    // The two generations also differ in encoded length, one byte for 5 and five bytes for 900000,
    // so the fingerprint must not depend on the size of that field either.
    EXPECT_EQ(fingerprint(ContainerDocument(5)), fingerprint(ContainerDocument(900000)));
    // The standalone function must agree with what the writer reports, here with yet another
    // generation, 1.
    EXPECT_EQ(fingerprint(ContainerDocument(5)), TavroNativeGame::NativeA32StateSemanticFingerprint(generationOne));
    // Same generation, but the region is filled with 8 instead of 7: memory contents do count.
    EXPECT_NE(fingerprint(ContainerDocument(5)), fingerprint(ContainerDocument(5, 8)));
}

}  // namespace
