/*
 * Runs Python scripts through the shell, moves whole files to and from byte vectors, and builds
 * container files in memory for the savestate tests. The container builder takes the payload's
 * length and checksum from the payload but writes the other header fields exactly as given, so a
 * test can make a header that disagrees with its content.
 */
#include "savestate_test_support.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tavro_native/savestate/savestate_container.h"
#include "tavro_native/savestate/savestate_detail.h"
#include "tavro_test/temp_dir.h"

namespace savestate_test {

std::string RunPython(const std::string& script, const std::vector<std::string>& args, int* exitCode) {
    // Holds the script until the function returns, so it must outlive the child process, which
    // pclose waits for.
    tavro_test::TempDir scratch;
    const std::filesystem::path scriptPath = scratch.Path() / "script.py";
    std::ofstream(scriptPath, std::ios::binary) << script;
    // The single quotes keep a path or argument with spaces as one word.
    std::string command = std::string(TAVRO_PYTHON3) + " '" + scriptPath.string() + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run python3");
    std::string output;
    char chunk[4096];
    // Appending by count keeps zero bytes in the output; a read of 0 ends the loop.
    for (std::size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;) output.append(chunk, n);
    const int status = pclose(pipe);
    // A script ended by a signal has no exit code and gives -1.
    if (exitCode != nullptr) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ContainerFile(std::uint32_t encoding, std::uint32_t headerSize,
                                        const std::vector<std::uint8_t>& payload, std::uint64_t documentSize) {
    using namespace TavroNativeGame::SavestateDetail;
    // The fields follow the magic in a fixed order, 4, 4, 8, 8 and 8 bytes, so the payload starts
    // 32 bytes after it.
    std::vector<std::uint8_t> file(std::begin(TavroNativeGame::kStateMagic), std::end(TavroNativeGame::kStateMagic));
    AppendLittleEndian<std::uint32_t>(file, encoding);
    AppendLittleEndian<std::uint32_t>(file, headerSize);
    AppendLittleEndian<std::uint64_t>(file, payload.size());
    AppendLittleEndian<std::uint64_t>(file, Fnv1a64(payload));
    AppendLittleEndian<std::uint64_t>(file, documentSize);
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

}  // namespace savestate_test
