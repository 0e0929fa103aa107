/*
 * Works purely on text already read from /proc: one function builds the key that a lock list line
 * carries, the other searches the list for that key. Both must keep the same format character for
 * character, since the match is a plain string comparison.
 */
#include "platform/lock_list_key.h"

#include <cstdio>
#include <sstream>

namespace tavro_platform {

std::optional<std::string> LockListName(std::string_view fdinfo, std::string_view mountinfo, std::uint64_t inode) {
    std::istringstream info{std::string(fdinfo)};
    std::string mount;
    for (std::string line; std::getline(info, line);) {
        std::istringstream fields(line);
        std::string key;
        if (fields >> key && key == "mnt_id:") fields >> mount;
    }
    if (mount.empty()) return std::nullopt;
    std::istringstream mounts{std::string(mountinfo)};
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device;
        if (!(fields >> id >> parent >> device) || id != mount) continue;
        unsigned major = 0, minor = 0;
        char colon = 0;
        std::istringstream numbers(device);
        if (!(numbers >> major >> colon >> minor) || colon != ':') return std::nullopt;
        char name[64];
        // mountinfo gives the device in decimal, the lock list in hexadecimal with at least two
        // digits: device 259:2 with inode 77 becomes "103:02:77".
        std::snprintf(name, sizeof(name), "%02x:%02x:%llu", major, minor, static_cast<unsigned long long>(inode));
        return std::string(name);
    }
    return std::nullopt;
}

bool LockListShowsHolder(std::string_view locks, const std::string& name, long self) {
    std::istringstream list{std::string(locks)};
    for (std::string line; std::getline(list, line);) {
        // "<n>: FLOCK ADVISORY WRITE <pid> <major>:<minor>:<inode> 0 EOF"; a waiter's line has "->".
        std::istringstream fields(line);
        std::string number, kind, mode, access, at;
        long pid = 0;
        if (!(fields >> number >> kind) || kind == "->") continue;
        if (!(fields >> mode >> access >> pid >> at)) continue;
        // Mode and access are read but not compared, so a shared lock counts as a holder just as
        // an exclusive one does.
        if (at == name && pid != self) return true;
    }
    return false;
}

}  // namespace tavro_platform
