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
    for (std::size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;) text.append(chunk, n);
    const int status = pclose(pipe);
    if (output != nullptr) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::string RunUnprivileged(const std::function<std::string()>& body) {
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
        constexpr uid_t kNobody = 65534;
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) return std::string("cannot drop root");
        return body();
    });
    return outcome.exited ? outcome.output : "child ended by signal " + std::to_string(outcome.signal);
}

std::string ToString(const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace vorn_archive_test
