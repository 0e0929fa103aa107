// The fixture converter sends data-processing, multiply and extend words straight to the core
// arithmetic and the other loads and stores straight to the core memory operations. For those words
// the group operation must do exactly what the whole core chain does.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tavro_native/guest/a32/a32_core_ops.h"
#include "test_bus.h"

namespace {

using namespace tavro::recomp::a32;
using tavro_test::TestBus;

// The bus covers 0x10000 to 0x13FFF. Base registers mostly start between 0x11000 and 0x12FFC, so a
// 12-bit immediate offset in either direction still lands on it.
constexpr std::uint32_t kGroupsBase = 0x10000;

bool Bit(std::uint32_t word, unsigned index) {
    return ((word >> index) & 1u) != 0;
}

// The converter's word families (tests/support/elf_title/packed_op_classes.py).
bool IsDataProcessingWord(std::uint32_t word) {
    // Group 0 with bits 4 and 7 both set holds multiplies and extra loads and stores, not a
    // register-shifted operand.
    const unsigned group = (word >> 25) & 7u;
    const unsigned opcode = (word >> 21) & 0xFu;
    if (group == 0 && Bit(word, 4) && Bit(word, 7)) return false;
    if (group > 1) return false;
    // Opcodes 8 to 11 are compares that exist only with S set. Without it the encoding means
    // something else: 0xE10F0000 has opcode 8 and is MRS.
    return !(opcode >= 8 && opcode <= 11 && !Bit(word, 20));
}

bool IsMultiplyOrExtendWord(std::uint32_t word) {
    const std::uint32_t extend = word & 0x0FF000F0u;
    // The first mask leaves bits 20 and 21 free (MUL, MLA and their S forms), the second bits 20
    // to 22 (the long multiplies).
    return (word & 0x0FC000F0u) == 0x00000090u || (word & 0x0F8000F0u) == 0x00800090u ||
           extend == 0x06A00070u || extend == 0x06B00070u || extend == 0x06E00070u || extend == 0x06F00070u;
}

bool IsMemoryWord(std::uint32_t word) {
    const unsigned group = (word >> 25) & 7u;
    // Register offsets need bit 4 clear, since group 3 with it set is the media space. In group 0,
    // bits 5-6 equal to zero mean multiply, swap or exclusive, so those words stay out.
    return group == 2 || (group == 3 && !Bit(word, 4)) || group == 4 ||
           (group == 0 && Bit(word, 7) && Bit(word, 4) && ((word >> 5) & 3u) != 0);
}

struct Run {
    ExecutionResult result;
    GuestState state;
    std::vector<std::uint8_t> memory;
};

template <typename Operation>
Run RunOn(const GuestState& start, Operation operation) {
    TestBus bus(kGroupsBase, 0x4000);
    // 37 is odd, so any 256 consecutive bytes differ and a transfer from a wrong nearby address
    // shows up.
    for (std::size_t i = 0; i < bus.bytes().size(); ++i) bus.bytes()[i] = static_cast<std::uint8_t>(i * 37u + 11u);
    // Works on a copy of the start state, so both runs begin alike.
    Run run{{}, start, {}};
    run.result = operation(run.state, bus);
    run.memory = bus.bytes();
    return run;
}

void ExpectSameAsCoreChain(bool (*family)(std::uint32_t), bool memory, std::uint32_t seed) {
    std::mt19937 random(seed);
    int checked = 0;
    while (checked < 4000) {
        // Condition 15 is never drawn, as it selects a separate encoding space.
        const std::uint32_t raw = (random() & 0x0FFFFFFFu) | ((random() % 15u) << 28);
        if (!family(raw)) continue;
        ++checked;
        GuestState start;
        for (unsigned r = 0; r < 15; ++r) {
            // mostly addresses in the middle of the bus, so that transfers reach memory
            start.r[r] = r % 4 == 3 ? random() : kGroupsBase + 0x1000 + (random() & 0x1FFCu);
        }
        // Lies below the bus, so r15-relative immediate loads exercise the fault path.
        start.r[15] = 0x2000;
        start.cpsr = random() & 0xF8000010u;
        const std::uint32_t pc = 0x2000;
        const Run chain = RunOn(start, [&](GuestState& s, TestBus& bus) { return ExecuteCore(raw, pc, s, bus); });
        const Run group = RunOn(start, [&](GuestState& s, TestBus& bus) {
            return memory ? internal::ExecuteCoreMemory(raw, pc, s, bus) : internal::ExecuteCoreAlu(raw, pc, s, bus);
        });
        SCOPED_TRACE(::testing::Message() << std::hex << "word " << raw);
        EXPECT_EQ(chain.result.kind, group.result.kind);
        EXPECT_EQ(chain.result.pc, group.result.pc);
        EXPECT_EQ(chain.result.reason, group.result.reason);
        EXPECT_EQ(chain.result.detail, group.result.detail);
        // Only the first kHashedBytes of the state are compared.
        EXPECT_EQ(std::memcmp(&chain.state, &group.state, GuestState::kHashedBytes), 0);
        EXPECT_TRUE(chain.memory == group.memory);
        // Stops after one bad word, with all its mismatches reported. HasFailure covers the whole
        // test, so a later family then checks just one word.
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(CoreGroups, ArithmeticWordsRunAsTheWholeChainRunsThem) {
    ExpectSameAsCoreChain(IsDataProcessingWord, false, 1);
    ExpectSameAsCoreChain(IsMultiplyOrExtendWord, false, 2);
}

TEST(CoreGroups, MemoryWordsRunAsTheWholeChainRunsThem) {
    ExpectSameAsCoreChain(IsMemoryWord, true, 3);
}

}  // namespace
