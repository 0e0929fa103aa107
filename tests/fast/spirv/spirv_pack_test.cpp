/*
 * Checks ReadSpirvPack against the embedded fixture pack: that it reads back entry for entry, that
 * its pass shaders are found by key, and that damaged copies give one message and no entries. The
 * intact pack is read in place, while the damage and boundary tests overwrite fields in a
 * PackBuffer copy, so no test changes what another one reads. The byte offsets of the format are
 * spelled out here, so a change of layout must be followed by hand. The last test damages copies
 * at random and counts the outcomes to show that each message was reached.
 */
#include "fast/spirv/spirv_pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "fast/spirv/pass_shader_artifacts.h"
#include "fast_test_support.h"
#include "spirv/spirv_pack_fixture.h"
#include "tavro_native/shader/tavro_pica_shader_source_identity.h"

namespace {

using Fast::Renderer::ReadSpirvPack;
using Fast::Renderer::SpirvPackEntry;

// The tests compare these messages whole, so rewording one in the reader needs the same change
// here.
constexpr const char* kTruncated = "SPIR-V pack is truncated or unaligned";
constexpr const char* kVersion = "not a SPIR-V pack of this version";
constexpr const char* kSize = "SPIR-V pack size does not match its header";
constexpr const char* kKind = "unknown SPIR-V pack entry kind";
constexpr const char* kEntry = "SPIR-V pack entry exceeds the pack";
constexpr const char* kDefine = "SPIR-V pack define exceeds the pack";
// Put into the error string before a read. On success the reader must leave it alone, which an
// empty start value could not tell from a reader that clears the string.
constexpr const char* kUntouched = "(untouched)";

// The header takes 16 bytes: magic at 0, version at 4, entry count at 8, total size at 12. Entries
// of 64 bytes follow directly. The offsets below count from the start of an entry; text, defines
// and payload are each an offset with its length or count 4 bytes later, so the define count lies
// at 52.
constexpr std::uint32_t kEntryBytes = 64;
constexpr std::uint32_t kTextOffset = 40;
constexpr std::uint32_t kTextLength = 44;
constexpr std::uint32_t kDefinesOffset = 48;
constexpr std::uint32_t kPayloadOffset = 56;
constexpr std::uint32_t kWordCount = 60;

std::string FixtureText(const char* name) {
    const std::vector<std::uint8_t> bytes =
        fast_test::ReadBytes(std::string(FAST_TEST_DIR) + "/spirv/fixtures/" + name);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint32_t> FixtureModule(const char* name) {
    const std::vector<std::uint8_t> bytes = fast_test::ReadBytes(std::string(TAVRO_SPVK_FIXTURE_DIR) + "/" + name);
    std::vector<std::uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// A writable copy of a pack on a 4-byte boundary (or `shift` bytes past one).
class PackBuffer {
public:
    // Rounds up to whole words so that the shifted copy fits: 16 bytes with shift 1 need 17, and
    // (16 + 1 + 3) / 4 gives 5 words or 20 bytes. The word vector supplies the 4-byte boundary
    // that shift 1 then moves off.
    explicit PackBuffer(std::span<const std::uint8_t> pack, std::size_t shift = 0)
        : storage_((pack.size() + shift + 3) / 4), size_(pack.size()), shift_(shift) {
        std::memcpy(Bytes(), pack.data(), pack.size());
    }

    std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(storage_.data()) + shift_; }
    std::span<const std::uint8_t> Span() { return {Bytes(), size_}; }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(size_); }
    // Only the visible size shrinks; the storage keeps its bytes. Get and Set past the cut
    // therefore still reach valid memory, which the random test needs when it truncates first and
    // then writes a table field.
    void Truncate(std::size_t size) { size_ = size; }

    std::uint32_t Get(std::size_t offset) {
        std::uint32_t value;
        std::memcpy(&value, Bytes() + offset, 4);
        return value;
    }
    void Set(std::size_t offset, std::uint32_t value) { std::memcpy(Bytes() + offset, &value, 4); }
    // The text length of entry 3, for example, is at 16 + 64 * 3 + 44 = 252.
    static std::size_t EntryField(std::uint32_t entry, std::uint32_t field) { return 16 + kEntryBytes * entry + field; }

private:
    std::vector<std::uint32_t> storage_;
    std::size_t size_;
    std::size_t shift_;
};

// The start is checked before the subtraction, since a pointer past the end would give a negative
// distance that turns into a huge size_t. An empty range may sit right at the end of the pack, but
// a null pointer fails even with length 0, so empty views must also point into the pack.
bool Inside(const void* begin, std::size_t length, std::span<const std::uint8_t> pack) {
    const auto* first = static_cast<const std::uint8_t*>(begin);
    return first >= pack.data() && first <= pack.data() + pack.size() &&
           length <= static_cast<std::size_t>(pack.data() + pack.size() - first);
}

TEST(ReadSpirvPack, TheWrittenPackReadsBackEntryForEntryWithViewsIntoIt) {
    struct Expected {
        std::uint32_t kind, stage, variant, flags;
        const char* text;  // the fixture text: kept for kind 2, identified for kind 1
        std::vector<std::pair<std::string, std::string>> defines;
        const char* module;
    };
    // The rows follow the order of the entries in the pack. Other tests rely on the same
    // positions, such as entry 3 without defines and entries 6 and 7 with two each, so moving an
    // entry means changing those indices too.
    const Expected expected[] = {
        {1, 0, 0, 0, "tint.frag", {}, "tint_vulkan11.spv"},
        {1, 0, 0, 1, "tint.frag", {}, "tint_vulkan10.spv"},
        {1, 0, 0, 0, "triangle.vert", {}, "triangle.spv"},
        {2, 1, 1, 0, "triangle.vert", {}, "triangle.spv"},
        {2, 2, 1, 0, "tint.frag", {}, "tint_vulkan10.spv"},
        {2, 2, 2, 0, "tint.frag", {}, "tint_vulkan11.spv"},
        {2, 3, 2, 0, "blur_pass.comp", {{"BLUR_RADIUS", "2"}, {"BLUR_STEP", "1"}}, "blur_radius2.spv"},
        {2, 3, 2, 0, "blur_pass.comp", {{"BLUR_STEP", "1"}, {"BLUR_RADIUS", "3"}}, "blur_radius3.spv"},
    };
    const std::span<const std::uint8_t> pack = fast_test::FixtureSpirvPack();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pack.data()) % 4, 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(pack.begin(), pack.end()),
              fast_test::ReadBytes(std::string(TAVRO_SPVK_FIXTURE_DIR) + "/fixture_pack.spvk"));

    std::string error = kUntouched;
    const std::vector<SpirvPackEntry> entries = ReadSpirvPack(pack, &error);
    EXPECT_EQ(error, kUntouched);
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const SpirvPackEntry& entry = entries[i];
        const Expected& want = expected[i];
        EXPECT_EQ(entry.kind, want.kind);
        EXPECT_EQ(entry.stage, want.stage);
        EXPECT_EQ(entry.variant, want.variant);
        EXPECT_EQ(entry.flags, want.flags);
        const std::string text = FixtureText(want.text);
        if (want.kind == 1) {
            // The writer's identity is computed in python; it must agree with the renderer's.
            const auto identity = Fast::Renderer3ds::IdentifyPicaShaderSource(
                {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
            EXPECT_EQ(entry.hashA, identity.hash_a);
            EXPECT_EQ(entry.hashB, identity.hash_b);
            EXPECT_EQ(entry.sourceLength, text.size());
            EXPECT_TRUE(entry.source.empty());
        } else {
            EXPECT_EQ(entry.hashA, 0u);
            EXPECT_EQ(entry.hashB, 0u);
            EXPECT_EQ(entry.sourceLength, 0u);
            EXPECT_EQ(entry.source, text);
        }
        EXPECT_TRUE(Inside(entry.source.data(), entry.source.size(), pack));
        ASSERT_EQ(entry.defines.size(), want.defines.size());
        for (std::size_t j = 0; j < want.defines.size(); ++j) {
            EXPECT_EQ(entry.defines[j].first, want.defines[j].first);
            EXPECT_EQ(entry.defines[j].second, want.defines[j].second);
            EXPECT_TRUE(Inside(entry.defines[j].first.data(), entry.defines[j].first.size(), pack));
            EXPECT_TRUE(Inside(entry.defines[j].second.data(), entry.defines[j].second.size(), pack));
        }
        EXPECT_EQ(std::vector<std::uint32_t>(entry.words.begin(), entry.words.end()), FixtureModule(want.module));
        EXPECT_TRUE(Inside(entry.words.data(), entry.words.size_bytes(), pack));
    }
    // Identical texts, strings and modules are stored once.
    EXPECT_EQ(entries[0].words.data(), entries[5].words.data());
    EXPECT_EQ(entries[2].words.data(), entries[3].words.data());
    EXPECT_EQ(entries[4].source.data(), entries[5].source.data());
    // BLUR_STEP is the second define of entry 6 and the first of entry 7, so a string is shared
    // whatever its place in a list. The pointers are compared, so an equal copy would fail.
    EXPECT_EQ(entries[6].defines[1].first.data(), entries[7].defines[0].first.data());
}

TEST(ReadSpirvPack, PassShadersOfAReadPackAreFoundByTheirKeys) {
    using Fast::Renderer::FindPassShaderArtifact;
    using Fast::Renderer::PassShaderArtifact;
    using Fast::Renderer::SpirvStage;
    const std::vector<SpirvPackEntry> entries = ReadSpirvPack(fast_test::FixtureSpirvPack(), nullptr);
    std::vector<PassShaderArtifact> artifacts;
    for (const SpirvPackEntry& entry : entries) {
        if (entry.kind == Fast::Renderer::kSpirvPackPassShaderKind) {
            artifacts.push_back({entry.stage, entry.source, entry.defines, entry.words, entry.variant});
        }
    }
    ASSERT_EQ(artifacts.size(), 5u);

    struct Case {
        const char* what;
        const char* text;
        SpirvStage stage;
        Fast::Renderer::ShaderDefines defines;
        std::uint32_t variant;
        const char* module;  // null: no match
    };
    // Each miss differs from a stored artifact in one part of the key. The reordered case has the
    // names and values of entry 6 with BLUR_STEP first, so the define list must match in order,
    // not as a set; entry 7 has that order but radius 3.
    const Case cases[] = {
        {"variant 1", "tint.frag", SpirvStage::Fragment, {}, 1, "tint_vulkan10.spv"},
        {"variant 2", "tint.frag", SpirvStage::Fragment, {}, 2, "tint_vulkan11.spv"},
        {"no variant 3", "tint.frag", SpirvStage::Fragment, {}, 3, nullptr},
        {"defines in order",
         "blur_pass.comp",
         SpirvStage::Compute,
         {{"BLUR_RADIUS", "2"}, {"BLUR_STEP", "1"}},
         2,
         "blur_radius2.spv"},
        {"the other list",
         "blur_pass.comp",
         SpirvStage::Compute,
         {{"BLUR_STEP", "1"}, {"BLUR_RADIUS", "3"}},
         2,
         "blur_radius3.spv"},
        {"defines reordered",
         "blur_pass.comp",
         SpirvStage::Compute,
         {{"BLUR_STEP", "1"}, {"BLUR_RADIUS", "2"}},
         2,
         nullptr},
        {"without its defines", "blur_pass.comp", SpirvStage::Compute, {}, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::span<const std::uint32_t> words =
            FindPassShaderArtifact(artifacts, FixtureText(c.text), c.stage, c.defines, c.variant);
        if (c.module == nullptr) {
            EXPECT_TRUE(words.empty());
        } else {
            EXPECT_EQ(std::vector<std::uint32_t>(words.begin(), words.end()), FixtureModule(c.module));
        }
    }
}

TEST(ReadSpirvPack, AnEmptyPackIsAnEmptyListWithoutError) {
    // Magic, version 1, count 0 and total size 16, with no table after the header. The alignas is
    // needed because a plain byte array may start off a 4-byte boundary and would then be refused.
    alignas(4) const std::uint8_t empty[16] = {'S', 'P', 'V', 'K', 1, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0};
    std::string error = kUntouched;
    EXPECT_TRUE(ReadSpirvPack(empty, &error).empty());
    // An empty list is also what a failed read returns, so only the untouched error marks this as
    // success.
    EXPECT_EQ(error, kUntouched);
}

TEST(ReadSpirvPack, EachDamageGivesItsMessageAndNoEntries) {
    using Mutation = void (*)(PackBuffer&);
    struct Case {
        const char* what;
        std::size_t shift;
        Mutation mutate;
        const char* message;
    };
    // Each case damages one field or range and leaves the rest valid, so that the expected check
    // is the one that fires. For the define records, two of 16 bytes from size - 16 end at size +
    // 16, and a count of 0x10000000 times 16 is 2^32, which is 0 in 32 bits and would pass for an
    // empty range.
    const Case cases[] = {
        {"one byte past a 4-byte boundary", 1, [](PackBuffer&) {}, kTruncated},
        {"15 bytes", 0, [](PackBuffer& p) { p.Truncate(15); }, kTruncated},
        {"magic", 0, [](PackBuffer& p) { p.Bytes()[3] = 'L'; }, kVersion},
        {"version 2", 0, [](PackBuffer& p) { p.Set(4, 2); }, kVersion},
        {"total size one more", 0, [](PackBuffer& p) { p.Set(12, p.Size() + 1); }, kSize},
        {"total size one less", 0, [](PackBuffer& p) { p.Set(12, p.Size() - 1); }, kSize},
        {"one byte cut off", 0, [](PackBuffer& p) { p.Truncate(p.Size() - 1); }, kSize},
        {"count one entry more than fits", 0, [](PackBuffer& p) { p.Set(8, (p.Size() - 16) / kEntryBytes + 1); },
         kSize},
        {"kind 0 before valid entries", 0, [](PackBuffer& p) { p.Set(PackBuffer::EntryField(0, 0), 0); }, kKind},
        {"kind 4 before valid entries", 0, [](PackBuffer& p) { p.Set(PackBuffer::EntryField(0, 0), 4); }, kKind},
        {"payload offset 2", 0, [](PackBuffer& p) { p.Set(PackBuffer::EntryField(3, kPayloadOffset), 2); }, kEntry},
        {"text one byte past the end", 0,
         [](PackBuffer& p) {
             const std::uint32_t length = p.Get(PackBuffer::EntryField(3, kTextLength));
             p.Set(PackBuffer::EntryField(3, kTextOffset), p.Size() - length + 1);
         },
         kEntry},
        {"text offset past the end", 0,
         [](PackBuffer& p) { p.Set(PackBuffer::EntryField(3, kTextOffset), p.Size() + 1); }, kEntry},
        {"payload one word past the end", 0,
         [](PackBuffer& p) {
             const std::uint32_t words = p.Get(PackBuffer::EntryField(3, kWordCount));
             p.Set(PackBuffer::EntryField(3, kPayloadOffset), p.Size() - 4 * words + 4);
         },
         kEntry},
        {"define records one record past the end", 0,
         [](PackBuffer& p) { p.Set(PackBuffer::EntryField(6, kDefinesOffset), p.Size() - 16); }, kEntry},
        {"define count wraps in 32 bits", 0,
         [](PackBuffer& p) { p.Set(PackBuffer::EntryField(6, kDefinesOffset + 4), 0x10000000); }, kEntry},
        {"define name one byte past the end", 0,
         [](PackBuffer& p) {
             // The defines offset leads to the first 16-byte record of entry 6: name offset at 0,
             // name length at 4, value offset at 8, value length at 12. Four bytes from size - 3
             // end at size + 1.
             const std::uint32_t record = p.Get(PackBuffer::EntryField(6, kDefinesOffset));
             p.Set(record + 0, p.Size() - 3);
             p.Set(record + 4, 4);
         },
         kDefine},
        {"define value offset past the end", 0,
         [](PackBuffer& p) { p.Set(p.Get(PackBuffer::EntryField(7, kDefinesOffset)) + 16 + 8, p.Size() + 1); },
         kDefine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackBuffer pack(fast_test::FixtureSpirvPack(), c.shift);
        c.mutate(pack);
        std::string error = kUntouched;
        EXPECT_TRUE(ReadSpirvPack(pack.Span(), &error).empty());
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(ReadSpirvPack(pack.Span(), nullptr).empty());
    }
}

TEST(ReadSpirvPack, RangesEndingAtTheLastByteAndKindThreeAreAccepted) {
    PackBuffer pack(fast_test::FixtureSpirvPack());
    const std::uint32_t length = pack.Get(PackBuffer::EntryField(3, kTextLength));
    // Offset plus length is now exactly the pack size. The end is exclusive, so the bound must
    // accept it; one more is refused in the damage cases.
    pack.Set(PackBuffer::EntryField(3, kTextOffset), pack.Size() - length);
    // Entry 4 had kind 2. The reader takes 3 as well, while the damage cases show 0 and 4 refused.
    pack.Set(PackBuffer::EntryField(4, 0), 3);
    // The last define record's value ends at the pack's end.
    const std::uint32_t record = pack.Get(PackBuffer::EntryField(7, kDefinesOffset)) + 16;
    pack.Set(record + 8, pack.Size() - 1);
    pack.Set(record + 12, 1);

    std::string error = kUntouched;
    const std::vector<SpirvPackEntry> entries = ReadSpirvPack(pack.Span(), &error);
    EXPECT_EQ(error, kUntouched);
    ASSERT_EQ(entries.size(), 8u);
    const std::uint8_t* end = pack.Bytes() + pack.Size();
    EXPECT_EQ(entries[3].source.data() + entries[3].source.size(), reinterpret_cast<const char*>(end));
    EXPECT_EQ(entries[3].source.size(), length);
    EXPECT_EQ(entries[4].kind, 3u);
    EXPECT_EQ(entries[7].defines[1].second.data() + 1, reinterpret_cast<const char*>(end));
}

// Random damage never makes the reader leave the pack or hand out part of a list.
TEST(ReadSpirvPack, RandomDamageGivesTheWholeListOrOneMessage) {
    const std::span<const std::uint8_t> original = fast_test::FixtureSpirvPack();
    const auto tableEnd = static_cast<std::uint32_t>(16 + kEntryBytes * 8);
    PackBuffer reference(original);
    // Taken from an undamaged copy, because a mutated pack may already hold wrong define offsets.
    // The second record of each list lies 16 bytes after the first.
    const std::size_t defineRecords[] = {reference.Get(PackBuffer::EntryField(6, kDefinesOffset)),
                                         reference.Get(PackBuffer::EntryField(6, kDefinesOffset)) + 16,
                                         reference.Get(PackBuffer::EntryField(7, kDefinesOffset)),
                                         reference.Get(PackBuffer::EntryField(7, kDefinesOffset)) + 16};
    // The fixed seed gives the same raw numbers in each run, so a failing round can be repeated
    // with the same build.
    std::mt19937 random(0x5350564B);
    std::map<std::string, int> outcomes;
    for (int round = 0; round < 20000; ++round) {
        PackBuffer pack(original);
        const int mutations = 1 + static_cast<int>(random() % 3);
        // A truncation can leave fewer than 16 bytes, even none. Stopping there keeps size above
        // zero for the remainders below.
        for (int m = 0; m < mutations && pack.Size() >= 16; ++m) {
            const std::uint32_t size = pack.Size();
            const std::uint32_t interesting[] = {0,
                                                 1,
                                                 2,
                                                 3,
                                                 4,
                                                 16,
                                                 tableEnd,
                                                 size - 1,
                                                 size,
                                                 size + 1,
                                                 0x7FFFFFFF,
                                                 0xFFFFFFFF,
                                                 static_cast<std::uint32_t>(random() % size),
                                                 static_cast<std::uint32_t>(random())};
            switch (random() % 5) {
                case 0:  // a bit anywhere
                    pack.Bytes()[random() % size] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                    break;
                case 1:  // a header or entry field
                    pack.Set(4 * (random() % (tableEnd / 4)), interesting[random() % std::size(interesting)]);
                    break;
                case 2:  // a word of the data area, where the define records lie
                    // Without a whole word behind the table, the remainder below would divide by
                    // zero, or the subtraction would wrap for a shorter pack. The mutation is then
                    // spent without effect.
                    if (size < tableEnd + 4) break;
                    pack.Set(tableEnd + 4 * (random() % ((size - tableEnd) / 4)),
                             interesting[random() % std::size(interesting)]);
                    break;
                case 3: {  // a range whose end wraps past 2^32 to inside the pack
                    // Clearing the low two bits keeps the offset aligned, so a payload is not
                    // refused for its alignment before its length matters.
                    const std::uint32_t offset = static_cast<std::uint32_t>(random() % size) & ~3u;
                    const auto over = static_cast<std::uint32_t>(random() % 64);
                    const std::uint32_t pick = random() % 5;
                    const std::uint32_t scale = pick == 1 ? 16 : pick == 2 ? 4 : 1;  // define records, words
                    // Picks 0, 1 and 2 are the text, defines and payload pairs of an entry at 40,
                    // 48 and 56; 3 and 4 are the name and value pairs of a define record.
                    const std::size_t field = pick < 3 ? PackBuffer::EntryField(random() % 8, kTextOffset + 8 * pick)
                                                       : defineRecords[random() % 4] + (pick == 3 ? 0 : 8);
                    pack.Set(field, offset);
                    // The 64-bit constant keeps the subtraction from wrapping. With define records
                    // at offset 512, (2^32 - 512) / 16 = 268435424, and over = 3 makes the range
                    // end at 2^32 + 48, which 32-bit arithmetic would take for byte 48.
                    pack.Set(field + 4, static_cast<std::uint32_t>((0x100000000u - offset) / scale) + over);
                    break;
                }
                default:  // a shorter pack whose header may or may not say so
                    pack.Truncate(random() % size);
                    // Updating the size field in half of these cases lets a cut pack get past the
                    // comparison with its header and reach later checks.
                    if (pack.Size() >= 16 && random() % 2 == 0) pack.Set(12, pack.Size());
                    break;
            }
        }

        std::string error = kUntouched;
        const std::vector<SpirvPackEntry> entries = ReadSpirvPack(pack.Span(), &error);
        if (entries.empty()) {
            if (error == kUntouched) {
                // An empty list without a message is right only for a pack whose count is 0.
                // Otherwise the reader would have failed silently.
                ASSERT_EQ(pack.Get(8), 0u) << "round " << round;
            }
            ++outcomes[error];
            continue;
        }
        ++outcomes["read"];
        ASSERT_EQ(error, kUntouched) << "round " << round;
        ASSERT_EQ(entries.size(), pack.Get(8)) << "round " << round;
        for (const SpirvPackEntry& entry : entries) {
            ASSERT_TRUE(entry.kind >= 1 && entry.kind <= 3) << "round " << round;
            ASSERT_TRUE(Inside(entry.source.data(), entry.source.size(), pack.Span())) << "round " << round;
            for (const auto& [name, value] : entry.defines) {
                ASSERT_TRUE(Inside(name.data(), name.size(), pack.Span())) << "round " << round;
                ASSERT_TRUE(Inside(value.data(), value.size(), pack.Span())) << "round " << round;
            }
            ASSERT_TRUE(Inside(entry.words.data(), entry.words.size_bytes(), pack.Span())) << "round " << round;
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(entry.words.data()) % 4, 0u) << "round " << round;
        }
    }
    // Every message and whole reads turn up, so the damage reached each check.
    for (const char* outcome : {"read", kTruncated, kVersion, kSize, kKind, kEntry, kDefine}) {
        EXPECT_GT(outcomes[outcome], 0) << outcome;
    }
    // Seven expected outcomes, plus the untouched one if a pack with count 0 came up. Another
    // message would make the map larger. An expected outcome that never occurred was added with
    // count 0 by the indexing above and has failed there.
    EXPECT_EQ(outcomes.size(), 7u + outcomes.count(kUntouched));
}

}  // namespace
