/*
 * Lays out the extra bank so that its count and records sit 4 bytes apart, just as in the native
 * bank, which lets the spawn routine take the region base as its bank argument. Age bytes and the
 * sweep's bookkeeping follow the records, and a second region holds queued releases. The sequences
 * read and write these fields directly in guest memory. Hook and resume PCs mark where control
 * enters and leaves, and the routine addresses are what the sequences branch to.
 */
#pragma once

// Guest addresses and layout of the enlarged object bank, shared by its hook and sequence files (not
// part of the extension's interface).

#include <cstdint>

namespace TavroNativeGame::object_bank {

inline constexpr const char* kOverflow = "object bank guest address overflow";

inline constexpr std::uint32_t kPlayStateWord = 0x5043E0;
inline constexpr std::uint32_t kPlayVariant = 0x101;
inline constexpr std::uint32_t kNativeCount = 0x3A58;  // the native bank base
// The 19 records of 128 bytes cover play + 0x3A5C up to play + 0x43DC.
inline constexpr std::uint32_t kNativeRecords = 0x3A5C;
inline constexpr std::uint32_t kActorListBase = 0x209C;
inline constexpr std::uint32_t kActorLists = 12;
inline constexpr std::uint32_t kActorWalkLimit = 65536;
inline constexpr std::uint32_t kRecordSize = 128;
inline constexpr std::uint32_t kNativeSlots = 19;
inline constexpr std::uint32_t kFirstExtra = 19;
inline constexpr std::uint32_t kLastExtra = 38;

// Extension region.
inline constexpr std::uint32_t kCountByte = 0x6200000;
// The sweep stops once the count is down to this value, so slots below it stay loaded.
inline constexpr std::uint32_t kKeepByte = 0x6200001;
inline constexpr std::uint32_t kExtraRecords = 0x6200004;
// Follows the records directly: 20 * 128 = 0xA00 bytes from 0x6200004. Changing the slot count or
// record size moves this field and those after it.
inline constexpr std::uint32_t kAgeBytes = 0x6200A04;
inline constexpr std::uint32_t kSweepPendingByte = 0x6200A18;
inline constexpr std::uint32_t kMarkedPlayWord = 0x6200A1C;
inline constexpr std::uint32_t kMagicOffset = 0xFF0;
inline constexpr std::uint32_t kVersionOffset = 0xFF4;

// Release queue region.
inline constexpr std::uint32_t kQueueCountByte = 0x6201000;
inline constexpr std::uint32_t kQueueEntriesBase = 0x6201010;
// A record without its first 16 bytes: 128 - 16 = 112, or 28 words.
inline constexpr std::uint32_t kQueueEntrySize = 112;
inline constexpr std::uint32_t kQueueEntries = 19;

// Hook PCs other than the lookup sites.
inline constexpr std::uint32_t kSweepHook = 0x2E4FC8;
inline constexpr std::uint32_t kSpawnNoBufferHook = 0x32E274;
inline constexpr std::uint32_t kModelSlotHook = 0x33AB24;
inline constexpr std::uint32_t kSlotAddressHook = 0x34F270;
inline constexpr std::uint32_t kIdFallbackHook = 0x363CAC;
inline constexpr std::uint32_t kIsLoadedHook = 0x373074;
inline constexpr std::uint32_t kReplaceHook = 0x3A75F0;
inline constexpr std::uint32_t kRoomMarkHook = 0x3A7698;
inline constexpr std::uint32_t kRoomExitHook = 0x3A7700;
inline constexpr std::uint32_t kReleaseHookA = 0x44E768;
inline constexpr std::uint32_t kPlayEndHook = 0x44E778;
inline constexpr std::uint32_t kReleaseHookB = 0x452430;
inline constexpr std::uint32_t kActorLoadedHook = 0x4849F0;

// Resume PCs.
inline constexpr std::uint32_t kModelSlotResume = 0x33AB28;
inline constexpr std::uint32_t kLoadFailedResume = 0x33AB54;
inline constexpr std::uint32_t kSlotAddressResume = 0x34F274;
inline constexpr std::uint32_t kReplaceResume = 0x3A763C;
inline constexpr std::uint32_t kRoomMarkGreater = 0x3A76AC;
inline constexpr std::uint32_t kPlayEndResume = 0x44E784;
inline constexpr std::uint32_t kActorLoadedResume = 0x4849FC;

// The title's routines the sequences call.
inline constexpr std::uint32_t kFinishRequestRoutine = 0x2F70C4;
inline constexpr std::uint32_t kSpawnRoutine = 0x32E21C;  // also the spawn capacity guard's hook
inline constexpr std::uint32_t kCancelRoutine = 0x31B99C;
inline constexpr std::uint32_t kFreeRoutine = 0x34FC6C;
inline constexpr std::uint32_t kPlayEndRoutine = 0x46053C;

}  // namespace TavroNativeGame::object_bank
