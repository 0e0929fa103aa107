/*
 * Gives the archive tests their zip files and a way to run shell commands. Building a ZipFixtures
 * makes a temporary folder and has a Python script fill it through RunCommand; destroying it
 * removes the folder. Setup failures are thrown as exceptions, so a test does not go on with
 * fixtures half written.
 */
#include "archive_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "tavro_test/child_process.h"

namespace vorn_archive_test {

ZipFixtures::ZipFixtures() {
    char pattern[] = "/tmp/vorn_archive_fixtures_XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a fixture folder");
    dir_ = pattern;
    std::string output;
    if (RunCommand(std::string(VORN_PYTHON3) + " " + Quoted(VORN_ARCHIVE_FIXTURE_SCRIPT) + " " + Quoted(dir_), &output) != 0) {
        throw std::runtime_error("fixture script failed: " + output);
    }
}

ZipFixtures::~ZipFixtures() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

int RunCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run: " + command);
    std::string text;
    char chunk[4096];
    // Reading to the end before pclose keeps a command with much output from blocking on a full
    // pipe.
    for (std::size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;) text.append(chunk, n);
    const int status = pclose(pipe);
    if (output != nullptr) *output = text;
    // The raw wait status is not the exit code: an exit with 3 must be unpacked to give 3. A shell
    // that did not exit normally gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::string RunUnprivileged(const std::function<std::string()>& body) {
    return tavro_test::RunUnprivilegedInChild(body);
}

std::string ToString(const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace vorn_archive_test
