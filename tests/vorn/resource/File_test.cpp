/*
 * Checks the default member values of the file record and of the resource header record, which
 * loading code fills in later.
 */
#include "vorn/resource/File.h"

#include <gtest/gtest.h>

#include "vorn/resource/ResourceInitData.h"

namespace {

TEST(FileRecordTest, NewRecordsAreEmpty) {
    const Vorn::File file;
    // Index 0 must hold first: std::get<0> throws when another alternative is active.
    EXPECT_EQ(file.Reader.index(), 0u);
    EXPECT_EQ(std::get<0>(file.Reader), nullptr);
    EXPECT_EQ(file.Buffer, nullptr);
    EXPECT_EQ(file.ReaderOffset, 0u);
    EXPECT_FALSE(file.IsLoaded);

    const Vorn::ResourceInitData data;
    EXPECT_EQ(data.Parent, nullptr);
    EXPECT_EQ(data.Path, "");
    EXPECT_EQ(data.ByteOrder, Vorn::Endianness::LittleEndian);
    EXPECT_EQ(data.Type, 0u);
    EXPECT_EQ(data.ResourceVersion, 0);
    EXPECT_EQ(data.Id, 0u);
    EXPECT_FALSE(data.IsCustom);
    EXPECT_EQ(data.Format, 0u);
}

}  // namespace
