/*
 * Checks the binding table as it stands, then feeds altered copies to its validator to show what
 * it rejects. The validator looks at the set of binding numbers, while the order of the entries is
 * checked separately by index.
 */
#include <gtest/gtest.h>

#include <array>

#include "fast/tavro/shaders/variants/pica_nri_descriptor_contract.h"

namespace Fast::Renderer3ds {
namespace {

using Kind = PicaNriDescriptorKind;

TEST(PicaNriDescriptorContract, TheTableListsBindings0To30OnceWithItsCountsPerKind) {
    EXPECT_TRUE(ValidatePicaNriDescriptorContract());
    for (std::uint32_t i = 0; i < kPicaNriDescriptorBindings.size(); ++i) {
        EXPECT_EQ(kPicaNriDescriptorBindings[i].binding, i);
    }
    // The five counts add up to 31, one for each binding from 0 to 30.
    EXPECT_EQ(CountPicaNriDescriptors(Kind::UniformBuffer), 5u);
    EXPECT_EQ(CountPicaNriDescriptors(Kind::Texture), 11u);
    EXPECT_EQ(CountPicaNriDescriptors(Kind::StorageTexture), 1u);
    EXPECT_EQ(CountPicaNriDescriptors(Kind::Sampler), 11u);
    EXPECT_EQ(CountPicaNriDescriptors(Kind::StructuredBuffer), 3u);
    // Only the two vertex uniform blocks are seen by the vertex stage.
    for (const PicaNriDescriptorBinding& entry : kPicaNriDescriptorBindings) {
        const bool vertex = entry.binding == 0 || entry.binding == 6;
        EXPECT_EQ(entry.stage, vertex ? PicaNriDescriptorStage::Vertex : PicaNriDescriptorStage::Fragment)
            << entry.binding;
    }
}

TEST(PicaNriDescriptorContract, TheSelfCheckFailsForADuplicatedMissingOrOutOfRangeBinding) {
    auto duplicated = kPicaNriDescriptorBindings;
    // Binding 29 now appears twice and 30 not at all, while the number of entries stays right.
    duplicated[30].binding = 29;
    EXPECT_FALSE(ValidatePicaNriDescriptorContract(duplicated));

    auto beyond = kPicaNriDescriptorBindings;
    beyond[30].binding = 31;
    EXPECT_FALSE(ValidatePicaNriDescriptorContract(beyond));

    // Views the first 30 entries without copying: bindings 0 to 29, no duplicates, 30 absent.
    const std::span<const PicaNriDescriptorBinding> shortened(kPicaNriDescriptorBindings.data(), 30);
    EXPECT_FALSE(ValidatePicaNriDescriptorContract(shortened));

    auto reordered = kPicaNriDescriptorBindings;
    // Order is no part of validity, so swapping two entries must still pass.
    std::swap(reordered[3], reordered[17]);
    EXPECT_TRUE(ValidatePicaNriDescriptorContract(reordered));
}

}  // namespace
}  // namespace Fast::Renderer3ds
