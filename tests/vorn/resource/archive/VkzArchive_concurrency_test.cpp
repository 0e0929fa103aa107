// Also built into a ThreadSanitizer program: this file uses nothing of the checked build's test
// support.
#include "vorn/resource/archive/VkzArchive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "vorn/resource/File.h"

namespace {

// Thread t reads entry t alone, kRounds times, so the counter reaches at most 8 * 6 = 48
// mismatches.
constexpr int kThreads = 8;
constexpr int kEntryBytes = 200000;
constexpr int kRounds = 6;

// Byte `at` of an entry, by the same formula as the Python script below; the two must change
// together. Expected(3, 100) is 703 & 0xFF = 191, cast to char to match the buffer's element type.
char Expected(int entry, int at) { return static_cast<char>((at * 7 + entry) & 0xFF); }

class ScratchDir {
public:
    ScratchDir() {
        char pattern[] = "/tmp/vorn_zip_threads_XXXXXX";
        // mkdtemp fills in the X's in place, so the pattern has to be a writable array. On failure
        // path_ stays empty, which the test asserts against before it builds any path.
        if (mkdtemp(pattern) != nullptr) path_ = pattern;
    }
    ~ScratchDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

TEST(VkzArchiveConcurrencyTest, EightThreadsLoadDistinctEntriesOnTheirOwnHandles) {
    ScratchDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string zipPath = (dir.Path() / "threads.zip").string();
    const std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for e in range(" + std::to_string(kThreads) + "):\n"
        "        z.writestr('entry%d.bin' % e, bytes((i * 7 + e) & 0xFF for i in range(" +
        std::to_string(kEntryBytes) + ")))\n";
    const std::string scriptPath = (dir.Path() / "make.py").string();
    FILE* out = std::fopen(scriptPath.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs(script.c_str(), out);
    std::fclose(out);
    ASSERT_EQ(std::system((std::string(VORN_PYTHON3) + " '" + scriptPath + "' '" + zipPath + "'").c_str()), 0);

    auto archive = std::make_shared<Vorn::VkzArchive>(zipPath);
    ASSERT_TRUE(archive->Open());
    std::atomic<int> mismatches{0};
    // Threads spin on this flag until all of them are started; otherwise the early ones could
    // finish their loads before the late ones begin.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                const std::shared_ptr<Vorn::File> file = archive->LoadFile("entry" + std::to_string(t) + ".bin");
                // The size is checked before the bytes, so the loop below cannot index past a
                // short buffer.
                if (!file || !file->IsLoaded || file->Buffer->size() != static_cast<std::size_t>(kEntryBytes)) {
                    ++mismatches;
                    continue;
                }
                for (int i = 0; i < kEntryBytes; ++i) {
                    if ((*file->Buffer)[i] != Expected(t, i)) {
                        ++mismatches;
                        break;
                    }
                }
            }
        });
    }
    go = true;
    for (std::thread& thread : threads) thread.join();
    // A worker only counts its mismatches; the verdict comes here, after the joins, on the test's
    // own thread.
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GE(archive->GetPooledHandleCount(), 1u);
    EXPECT_LE(archive->GetPooledHandleCount(), static_cast<std::size_t>(kThreads));
    // Close has to come after the joins, as the workers load through this archive. It must also
    // empty the pool.
    EXPECT_TRUE(archive->Close());
    EXPECT_EQ(archive->GetPooledHandleCount(), 0u);
}

}  // namespace
