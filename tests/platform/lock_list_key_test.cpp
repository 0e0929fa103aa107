#include "platform/lock_list_key.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// On a btrfs subvolume a file's stat gives the subvolume's device (here 0:53), while the lock list
// names it by its file system's, which only the mount the descriptor is on gives (0:47, hex 00:2f).
TEST(LockListKey, TheListNamesAFileByItsMountsDeviceWhateverItsStatSays) {
    const std::string fdinfo = "pos:\t0\nflags:\t0100000\nmnt_id:\t96\nino:\t4711\n";
    const std::string mountinfo =
        "26 32 0:24 / /proc rw,relatime - proc proc rw\n"
        "96 32 0:47 /@home /home rw,relatime shared:1 - btrfs /dev/sda2 rw,subvol=/@home\n"
        "960 96 0:48 / /home/x rw - tmpfs tmpfs rw\n";
    EXPECT_EQ(tavro_platform::LockListName(fdinfo, mountinfo, 4711), std::optional<std::string>("00:2f:4711"));
    const std::string locks =
        "1: POSIX  ADVISORY  READ 800 00:35:4711 0 EOF\n"  // the subvolume's stat device: another file
        "2: FLOCK  ADVISORY  WRITE 900 00:2f:4711 0 EOF\n"
        "2: -> FLOCK  ADVISORY  WRITE 901 00:2f:4711 0 EOF\n";
    struct Case {
        const char* what;
        std::string list;
        long self;
        bool held;
    };
    const std::vector<Case> cases{
        {"another process's flock on the file", locks, 1000, true},
        {"the looking process's own lock", locks, 900, false},
        {"only a waiter and a lock on the stat device's file", "1: POSIX  ADVISORY  READ 800 00:35:4711 0 EOF\n"
                                                           "2: -> FLOCK  ADVISORY  WRITE 901 00:2f:4711 0 EOF\n",
         1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tavro_platform::LockListShowsHolder(c.list, "00:2f:4711", c.self), c.held);
    }
    // Without the mount the look cannot name the file.
    EXPECT_EQ(tavro_platform::LockListName("pos:\t0\n", mountinfo, 4711), std::nullopt);
    EXPECT_EQ(tavro_platform::LockListName(fdinfo, "26 32 0:24 / /proc rw - proc proc rw\n", 4711), std::nullopt);
}

}  // namespace
