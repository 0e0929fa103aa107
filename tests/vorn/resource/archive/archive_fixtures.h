#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vorn_archive_test {

// The zip fixtures that make_archive_fixtures.py writes, in a fresh folder of their own.
class ZipFixtures {
public:
    ZipFixtures();
    ~ZipFixtures();
    ZipFixtures(const ZipFixtures&) = delete;
    ZipFixtures& operator=(const ZipFixtures&) = delete;

    std::string operator[](const std::string& name) const { return (dir_ / name).string(); }
    const std::filesystem::path& Dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

// Runs a shell command; returns its exit code and fills output with what it printed.
int RunCommand(const std::string& command, std::string* output = nullptr);

// The text to put a path into a shell command as one word.
std::string Quoted(const std::filesystem::path& path);

std::string ToString(const std::vector<char>& bytes);

// Runs the body in a child process that cannot bypass file permissions (root gives up its rights
// there) and returns what the body returned.
std::string RunUnprivileged(const std::function<std::string()>& body);

}  // namespace vorn_archive_test
