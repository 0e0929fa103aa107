#pragma once

// How the system's lock list (/proc/locks) names a file: "<major>:<minor>:<inode>" with the device of
// the file's file system in hexadecimal. That device is the mount's (its superblock's), which a stat
// of a file on a btrfs subvolume does not give, so it is read from the mount the descriptor is on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavro_platform {

// The name of the file with `inode` on the mount that `fdinfo` (/proc/self/fdinfo/<fd>, its "mnt_id:")
// names in `mountinfo` (/proc/self/mountinfo, whose third field is that mount's device); none when
// either text lacks it.
std::optional<std::string> LockListName(std::string_view fdinfo, std::string_view mountinfo, std::uint64_t inode);

// Whether `locks` (the lock list's text) holds a lock on the file so named of a process other than
// `self`; a waiter's line ("->") holds none.
bool LockListShowsHolder(std::string_view locks, const std::string& name, long self);

}  // namespace tavro_platform
