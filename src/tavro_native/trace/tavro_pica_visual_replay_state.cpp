/*
 * Turns the visual replay state into one binary payload and back. Encoding gathers the lighting
 * tables used by the plans into a dictionary keyed by hash, checks the state against limits the
 * decoder also applies, then writes the header, dictionary, accumulator, snapshots, history,
 * frames, latest transfers and last ids. Decoding reads those fields in the same order, so a
 * change in one half needs its match in the other. Header flags tell the reader which parts a
 * payload carries. Both directions build a local result and hand it over after the last step has
 * succeeded.
 */
#include "tavro_native/trace/tavro_pica_visual_replay_state.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <set>

#include "tavro_native/trace/tavro_pica_visual_replay_lut_hash.h"
#include "tavro_native/trace/tavro_pica_visual_replay_plan.h"
#include "tavro_native/trace/tavro_pica_visual_replay_primitives.h"

namespace TavroNativeGame {

namespace {

using VisualReplay::FeatureFlags;
using VisualReplay::Letter;
using VisualReplay::LutDictionary;
using VisualReplay::Reader;
using VisualReplay::Writer;

// The read helpers return a bare false, so this one text stands for a rejected payload whichever
// check refused it.
constexpr const char* kIncompatible = "native PICA visual replay state is incompatible";
constexpr std::uint32_t kMaxListElements = 4096;
constexpr std::uint32_t kMaxLuts = 4096;
constexpr std::uint32_t kMaxHistory = 31;
constexpr std::uint8_t kMaxInterrupt = 6;
// Smallest encoded fill: two 8-byte ids, three 4-byte words, a 2-byte control and a 1-byte
// interrupt flag, 16 + 12 + 2 + 1 = 31. A fill that has an interrupt takes one byte more.
constexpr std::size_t kFillBytes = 31;
// Two 8-byte ids, seven 4-byte words and a flag byte: 16 + 28 + 1 = 45. The word that depends on
// Letter::D is left out, because a payload without that letter has transfers of exactly this size.
constexpr std::size_t kTransferBytesBeforeLetterD = 45;
// An 8-byte and a 4-byte target part plus the 8-byte completion id.
constexpr std::size_t kSnapshotEntryBytes = 20;
// The 8-byte hash is followed by the table's words at 4 bytes each.
constexpr std::size_t kLutEntryBytes = 8 + 4 * kTavroPicaLightingLutWordCount;

// Returns false so that a caller can set the message and fail in a single return statement. A null
// `error` just drops the message.
bool FailState(std::string* error, const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
}

// Reader and writer share this test, so they agree on which history is acceptable. NaN and
// infinities fail; -0.0 passes because it compares equal to 0.0.
bool HistoryValueValid(double value) { return std::isfinite(value) && value >= 0.0; }

// Reading ------------------------------------------------------------------------------------------

bool ReadFills(Reader& reader, std::vector<TavroPicaMemoryFillSubmission>& fills) {
    std::uint32_t count = 0;
    // The count is bounded before the resize, so a damaged count cannot ask for more than 4096
    // elements.
    if (!reader.Count(count, kMaxListElements, kFillBytes)) return false;
    fills.resize(count);
    for (auto& fill : fills) {
        bool has_interrupt = false;
        if (!reader.U64(fill.completion_id) || !reader.U64(fill.before_draw_submission_id) ||
            !reader.U32(fill.start_physical_address) || !reader.U32(fill.end_physical_address) ||
            !reader.U32(fill.value) || !reader.U16(fill.control) || !reader.Bool(has_interrupt)) {
            return false;
        }
        // The interrupt byte is present only when the flag is set; otherwise the freshly resized
        // element keeps its empty optional.
        if (has_interrupt) {
            std::uint8_t interrupt = 0;
            // The raw byte is checked before the cast: 6 is accepted, 7 fails the whole decode and
            // never becomes an enum value.
            if (!reader.U8(interrupt) || interrupt > kMaxInterrupt) return false;
            fill.interrupt = static_cast<TavroPicaInterruptId>(interrupt);
        }
    }
    return true;
}

// Reads straight into `t`, which may be half filled on failure; the callers then give up the whole
// decode. The field order must stay that of WriteTransfer.
bool ReadTransfer(Reader& reader, TavroPicaDisplayTransferSubmission& t) {
    if (!reader.U64(t.completion_id) || !reader.U64(t.after_draw_submission_id) ||
        !reader.U32(t.input_physical_address) || !reader.U32(t.output_physical_address) ||
        !reader.U32(t.input_address) || !reader.U32(t.output_address) || !reader.U32(t.input_size) ||
        !reader.U32(t.output_size) || !reader.U32(t.flags) || !reader.Bool(t.signal_interrupt)) {
        return false;
    }
    t.texture_copy_bytes = 0;
    // Without Letter::D the transfer ends here, with the copy size left at 0 from the line above.
    // With it, success depends on reading one more word.
    return !reader.Letter(Letter::D) || reader.U32(t.texture_copy_bytes);
}

bool ReadTransfers(Reader& reader, std::vector<TavroPicaDisplayTransferSubmission>& transfers) {
    std::uint32_t count = 0;
    if (!reader.Count(count, kMaxListElements, kTransferBytesBeforeLetterD)) return false;
    transfers.resize(count);
    for (auto& transfer : transfers) {
        if (!ReadTransfer(reader, transfer)) return false;
    }
    return true;
}

bool ReadOptionalFrame(Reader& reader, std::optional<TavroPicaVisualFrame>& frame, const FeatureFlags& flags,
                       const LutDictionary& luts) {
    bool present = false;
    if (!reader.Bool(present)) return false;
    // An absent frame is valid and leaves `frame` as it was, which is empty in the fresh state
    // that decoding starts from.
    if (!present) return true;
    TavroPicaVisualFrame f;
    if (!reader.U64(f.frame_id) || f.frame_id == 0 || !ReadTransfer(reader, f.closing_transfer) ||
        !VisualReplay::ReadPlans(reader, f.plans, flags, luts)) {
        return false;
    }
    std::uint32_t identities = 0;
    // The identities carry their own count although it must equal the number of plans: three plans
    // with two identities are refused. Code that uses a decoded frame can therefore index both
    // lists together.
    if (!reader.Count(identities, kMaxListElements, 8) || identities != f.plans.size()) return false;
    f.draw_identities.resize(identities);
    for (auto& identity : f.draw_identities) {
        if (!reader.U64(identity)) return false;
    }
    if (!ReadFills(reader, f.fills) || !ReadTransfers(reader, f.transfers)) return false;
    frame = std::move(f);
    return true;
}

bool ReadLuts(Reader& reader, LutDictionary& luts) {
    std::uint32_t count = 0;
    if (!reader.Count(count, kMaxLuts, kLutEntryBytes)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t hash = 0;
        // Plans refer to tables through this key, so zero and a repeated hash are refused before
        // the words are read.
        if (!reader.U64(hash) || hash == 0 || luts.contains(hash)) return false;
        auto table = std::make_shared<TavroPicaLightingLutState>();
        for (auto& word : table->words) {
            if (!reader.U32(word)) return false;
        }
        // The stored hash is not taken on trust: it is recomputed from the words just read, so a
        // table whose words were altered fails here.
        if (ComputeTavroPicaLightingLutContentHash(*table) != hash) return false;
        // Marks the hash as valid because CollectLightingLuts refuses a table without that mark; a
        // decoded state could not be encoded again otherwise.
        table->content_hash = hash;
        table->content_hash_valid = true;
        luts.emplace(hash, std::move(table));
    }
    return true;
}

// Fills `state` as it goes and leaves it partly set on failure, so it has to be called with a
// fresh object that can be thrown away.
bool ReadState(Reader& reader, TavroPicaVisualReplayState& state) {
    FeatureFlags flags;
    if (!reader.Header(flags)) return false;
    LutDictionary luts;
    // The dictionary comes before any plan because ReadPlans receives it. Below level 6 there is
    // none in the payload and the plans are read with an empty one.
    if (flags.level6 && !ReadLuts(reader, luts)) return false;
    auto& accumulator = state.scheduler.accumulator;
    if (!reader.U64(accumulator.next_frame_id) || accumulator.next_frame_id == 0 ||
        !VisualReplay::ReadPlans(reader, accumulator.plans, flags, luts) || !ReadFills(reader, accumulator.fills) ||
        !ReadTransfers(reader, accumulator.transfers)) {
        return false;
    }
    std::uint32_t count = 0;
    if (!reader.Count(count, kMaxListElements, kSnapshotEntryBytes)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        TavroPicaSnapshotTarget target;
        std::uint64_t completion = 0;
        // A second entry for the same target makes emplace report false, so duplicates fail the
        // decode rather than silently keeping the first.
        if (!reader.U64(target.first) || !reader.U32(target.second) || !reader.U64(completion) || completion == 0 ||
            !state.scheduler.snapshots.emplace(target, completion).second) {
            return false;
        }
    }
    if (!reader.Count(count, kMaxHistory, 8)) return false;
    state.continuity.resize(count);
    for (double& value : state.continuity) {
        if (!reader.Double(value) || !HistoryValueValid(value)) return false;
    }
    if (!ReadOptionalFrame(reader, state.previous_frame, flags, luts) ||
        !ReadOptionalFrame(reader, state.current_frame, flags, luts)) {
        return false;
    }
    std::uint8_t transition = 0;
    // A whole byte is stored, but only 0 and 1 are accepted.
    if (!reader.U8(transition) || transition > 1) return false;
    state.transition_prepared = transition == 1;
    // A prepared transition needs both frames, and WriteState enforces the same rule.
    if (state.transition_prepared && (!state.previous_frame || !state.current_frame)) return false;
    if (!reader.Count(count, kMaxListElements, 4 + kTransferBytesBeforeLetterD)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t address = 0;
        TavroPicaDisplayTransferSubmission transfer;
        // The address is stored twice, as the map key and inside the transfer. Both must agree, be
        // non-zero and be new to the map.
        if (!reader.U32(address) || address == 0 || !ReadTransfer(reader, transfer) ||
            transfer.output_address != address ||
            !state.transfers_by_output_address.emplace(address, transfer).second) {
            return false;
        }
    }
    // The payload must end exactly after the two ids; leftover bytes make it incompatible.
    return reader.U64(state.last_presented_transfer_id) && reader.U64(state.last_draw_submission_id) &&
           reader.AtEnd();
}

// Writing ------------------------------------------------------------------------------------------

bool CollectLightingLuts(const std::vector<TavroPicaVulkanDrawPlan>& plans, LutDictionary& luts,
                         VisualReplay::LutContentHash content_hash, std::string* error) {
    // Runs once per plan list into the same dictionary, so a table used by the accumulator and by
    // both frames is stored once. Plans without a table are skipped.
    for (const auto& plan : plans) {
        const auto& table = plan.lighting_luts;
        if (!table) continue;
        // Each plan's table is hashed again, even when several plans share it. A table changed
        // after its hash was set is caught here, before it is written under a key that ReadLuts
        // would reject.
        if (!table->content_hash_valid || content_hash(*table) != table->content_hash) {
            return FailState(error, "native PICA lighting LUT identity is invalid");
        }
        const auto [found, added] = luts.emplace(table->content_hash, table);
        // The pointer comparison comes first to spare comparing words when plans share one table.
        // Two separate tables with equal words use the first one's entry; equal hashes with
        // different words are refused, since one key cannot stand for both.
        if (!added && found->second != table && found->second->words != table->words) {
            return FailState(error, "native PICA lighting LUT hash collision");
        }
    }
    return true;
}

// `what` completes the message: 4097 plans give "... has more than 4096 draw plans in one list".
// The number is spelled out in the text, so it must be changed together with kMaxListElements.
bool CheckListSize(std::size_t size, const char* what, std::string* error) {
    if (size <= kMaxListElements) return true;
    return FailState(error, std::string("native PICA visual replay state has more than 4096 ") + what);
}

bool WritePlans(Writer& writer, const std::vector<TavroPicaVulkanDrawPlan>& plans, const LutDictionary& luts,
                std::string* error) {
    if (!CheckListSize(plans.size(), "draw plans in one list", error)) return false;
    writer.Count(static_cast<std::uint32_t>(plans.size()));
    for (const auto& plan : plans) {
        if (!VisualReplay::WritePlan(writer, plan, luts, error)) return false;
    }
    return true;
}

bool WriteFills(Writer& writer, const std::vector<TavroPicaMemoryFillSubmission>& fills, std::string* error) {
    if (!CheckListSize(fills.size(), "memory fills in one list", error)) return false;
    // Checks the entire list before its count is written, applying the limit that ReadFills uses.
    for (const auto& fill : fills) {
        if (fill.interrupt && static_cast<std::uint8_t>(*fill.interrupt) > kMaxInterrupt) {
            return FailState(error, "native PICA memory fill signals an interrupt above 6");
        }
    }
    writer.Count(static_cast<std::uint32_t>(fills.size()));
    for (const auto& fill : fills) {
        writer.U64(fill.completion_id);
        writer.U64(fill.before_draw_submission_id);
        writer.U32(fill.start_physical_address);
        writer.U32(fill.end_physical_address);
        writer.U32(fill.value);
        writer.U16(fill.control);
        writer.Bool(fill.interrupt.has_value());
        if (fill.interrupt) writer.U8(static_cast<std::uint8_t>(*fill.interrupt));
    }
    return true;
}

// Writes the copy size unconditionally, 45 + 4 = 49 bytes in total, so the header written by
// WriteState has to announce Letter::D.
void WriteTransfer(Writer& writer, const TavroPicaDisplayTransferSubmission& t) {
    writer.U64(t.completion_id);
    writer.U64(t.after_draw_submission_id);
    writer.U32(t.input_physical_address);
    writer.U32(t.output_physical_address);
    writer.U32(t.input_address);
    writer.U32(t.output_address);
    writer.U32(t.input_size);
    writer.U32(t.output_size);
    writer.U32(t.flags);
    writer.Bool(t.signal_interrupt);
    writer.U32(t.texture_copy_bytes);
}

bool WriteTransfers(Writer& writer, const std::vector<TavroPicaDisplayTransferSubmission>& transfers,
                    std::string* error) {
    if (!CheckListSize(transfers.size(), "display transfers in one list", error)) return false;
    writer.Count(static_cast<std::uint32_t>(transfers.size()));
    for (const auto& transfer : transfers) WriteTransfer(writer, transfer);
    return true;
}

bool WriteOptionalFrame(Writer& writer, const std::optional<TavroPicaVisualFrame>& frame, const LutDictionary& luts,
                        std::string* error) {
    writer.Bool(frame.has_value());
    if (!frame) return true;
    if (frame->frame_id == 0) return FailState(error, "native PICA visual frame has sequence number 0");
    // Checked before the lists go out. As WritePlans limits the plans to 4096, the identity count
    // written further down is within the reader's limit too.
    if (frame->draw_identities.size() != frame->plans.size()) {
        return FailState(error, "native PICA visual frame has not one draw identity per plan");
    }
    writer.U64(frame->frame_id);
    WriteTransfer(writer, frame->closing_transfer);
    if (!WritePlans(writer, frame->plans, luts, error)) return false;
    writer.Count(static_cast<std::uint32_t>(frame->draw_identities.size()));
    for (const std::uint64_t identity : frame->draw_identities) writer.U64(identity);
    return WriteFills(writer, frame->fills, error) && WriteTransfers(writer, frame->transfers, error);
}

bool WriteState(Writer& writer, const TavroPicaVisualReplayState& state, VisualReplay::LutContentHash content_hash,
                std::string* error) {
    const auto& accumulator = state.scheduler.accumulator;
    LutDictionary luts;
    // All three plan lists are collected before anything is written, because the complete
    // dictionary precedes the first plan in the payload.
    if (!CollectLightingLuts(accumulator.plans, luts, content_hash, error) ||
        (state.previous_frame && !CollectLightingLuts(state.previous_frame->plans, luts, content_hash, error)) ||
        (state.current_frame && !CollectLightingLuts(state.current_frame->plans, luts, content_hash, error))) {
        return false;
    }
    if (luts.size() > kMaxLuts) return FailState(error, "native PICA lighting LUT dictionary is too large");
    if (accumulator.next_frame_id == 0) return FailState(error, "native PICA visual frame sequence number is 0");
    if (state.scheduler.snapshots.size() > kMaxListElements) {
        return FailState(error, "native PICA visual replay state has more than 4096 display snapshots");
    }
    for (const auto& [target, completion] : state.scheduler.snapshots) {
        if (completion == 0) return FailState(error, "native PICA display snapshot has completion id 0");
    }
    if (state.continuity.size() > kMaxHistory) {
        return FailState(error, "native PICA visual continuity history has more than 31 values");
    }
    for (const double value : state.continuity) {
        if (!HistoryValueValid(value)) {
            return FailState(error, "native PICA visual continuity history holds a negative or non-finite value");
        }
    }
    if (state.transition_prepared && (!state.previous_frame || !state.current_frame)) {
        return FailState(error, "native PICA visual transition is prepared without both frames");
    }
    if (state.transfers_by_output_address.size() > kMaxListElements) {
        return FailState(error, "native PICA visual replay state has more than 4096 latest transfers");
    }
    for (const auto& [address, transfer] : state.transfers_by_output_address) {
        if (address == 0 || transfer.output_address != address) {
            return FailState(error, "native PICA latest transfer is not keyed by its non-zero output address");
        }
    }

    // Later steps can still refuse a plan or an oversized list after output has begun. That is
    // harmless because the writer belongs to EncodeWithLutContentHash, which drops it on failure.
    writer.Header();
    // The dictionary count is written even when it is 0, as the reader expects one whenever level
    // 6 is set.
    writer.Count(static_cast<std::uint32_t>(luts.size()));
    for (const auto& [hash, table] : luts) {
        writer.U64(hash);
        for (const std::uint32_t word : table->words) writer.U32(word);
    }
    writer.U64(accumulator.next_frame_id);
    if (!WritePlans(writer, accumulator.plans, luts, error) || !WriteFills(writer, accumulator.fills, error) ||
        !WriteTransfers(writer, accumulator.transfers, error)) {
        return false;
    }
    writer.Count(static_cast<std::uint32_t>(state.scheduler.snapshots.size()));
    for (const auto& [target, completion] : state.scheduler.snapshots) {
        writer.U64(target.first);
        writer.U32(target.second);
        writer.U64(completion);
    }
    writer.Count(static_cast<std::uint32_t>(state.continuity.size()));
    for (const double value : state.continuity) writer.Double(value);
    if (!WriteOptionalFrame(writer, state.previous_frame, luts, error) ||
        !WriteOptionalFrame(writer, state.current_frame, luts, error)) {
        return false;
    }
    writer.U8(state.transition_prepared ? 1 : 0);
    writer.Count(static_cast<std::uint32_t>(state.transfers_by_output_address.size()));
    for (const auto& [address, transfer] : state.transfers_by_output_address) {
        writer.U32(address);
        WriteTransfer(writer, transfer);
    }
    writer.U64(state.last_presented_transfer_id);
    writer.U64(state.last_draw_submission_id);
    return true;
}

}  // namespace

namespace VisualReplay {

// `content_hash` is used only to check the tables while encoding. ReadLuts uses
// ComputeTavroPicaLightingLutContentHash, so a payload with tables made under another function
// decodes only if both give the same values.
bool EncodeWithLutContentHash(const TavroPicaVisualReplayState& replay, std::vector<std::uint8_t>& bytes,
                              std::string* error, LutContentHash content_hash) {
    // Callers get a result, never an exception: running out of memory while a large state is
    // written fails the encode like any refused state.
    try {
        Writer writer;
        if (!WriteState(writer, replay, content_hash, error)) {
            bytes.clear();
            return false;
        }
        bytes = writer.TakeOutput();
        return true;
    } catch (const std::exception& failure) {
        bytes.clear();
        return FailState(error, failure.what());
    }
}

}  // namespace VisualReplay

// Passes the same hash function that ReadLuts checks with, so the stored table keys hold up when
// decoded.
bool EncodeTavroPicaVisualReplayState(const TavroPicaVisualReplayState& replay, std::vector<std::uint8_t>& bytes,
                                      std::string* error) {
    return VisualReplay::EncodeWithLutContentHash(replay, bytes, error, ComputeTavroPicaLightingLutContentHash);
}

bool DecodeTavroPicaVisualReplayState(std::span<const std::uint8_t> bytes, TavroPicaVisualReplayState& replay,
                                      std::string* error) {
    Reader reader(bytes);
    // Everything is read into this local, and `replay` is assigned only after ReadState has
    // accepted the last byte.
    TavroPicaVisualReplayState decoded;
    if (!ReadState(reader, decoded)) return FailState(error, kIncompatible);
    replay = std::move(decoded);
    return true;
}

}  // namespace TavroNativeGame
