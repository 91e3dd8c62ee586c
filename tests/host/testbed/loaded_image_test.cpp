// Image handles carry a loaded-image record with the load options a test
// chooses.
#include <cstring>

#include "platform/protocols/loaded_image.h"
#include "testbed/gtest/testbed_test.h"

namespace {

class LoadedImageTest : public testbed::TestbedTest {
 protected:
  EFI_LOADED_IMAGE_PROTOCOL *Lookup(EFI_HANDLE Image) {
    VOID *Interface = nullptr;
    EXPECT_EQ(BS()->HandleProtocol(Image, ProtocolGuid<EFI_LOADED_IMAGE_PROTOCOL>(), &Interface), EFI_SUCCESS);
    return static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(Interface);
  }
};

TEST_F(LoadedImageTest, AnImageHandleCarriesItsRecordWithoutOptions) {
  EFI_HANDLE Image = Firmware.CreateImageHandle("front-end");
  EFI_LOADED_IMAGE_PROTOCOL *Loaded = Lookup(Image);
  ASSERT_NE(Loaded, nullptr);
  EXPECT_EQ(Loaded, Firmware.Images().LoadedImage(Image));
  EXPECT_EQ(Loaded->SystemTable, Firmware.SystemTable());
  EXPECT_EQ(Loaded->LoadOptions, nullptr);
  EXPECT_EQ(Loaded->LoadOptionsSize, 0u);
  // Two images, two records.
  EXPECT_NE(Lookup(Firmware.CreateImageHandle("other")), Loaded);
}

TEST_F(LoadedImageTest, TextOptionsArriveAsUcs2WithTheirZeroUnit) {
  EFI_HANDLE Image = Firmware.CreateImageHandle();
  ASSERT_TRUE(Firmware.Images().SetLoadOptions(Image, u"script depth=3"));
  EFI_LOADED_IMAGE_PROTOCOL *Loaded = Lookup(Image);
  ASSERT_EQ(Loaded->LoadOptionsSize, 30u);  // 14 units and the zero unit
  const auto *Units = static_cast<const CHAR16 *>(Loaded->LoadOptions);
  EXPECT_EQ(std::u16string(Units), u"script depth=3");
  EXPECT_EQ(Units[14], 0);
}

TEST_F(LoadedImageTest, RawOptionsAreKeptByteForByteAndCanBeCleared) {
  EFI_HANDLE Image = Firmware.CreateImageHandle();
  ASSERT_TRUE(Firmware.Images().SetLoadOptions(Image, std::vector<UINT8>{1, 2, 3}));
  EFI_LOADED_IMAGE_PROTOCOL *Loaded = Lookup(Image);
  ASSERT_EQ(Loaded->LoadOptionsSize, 3u);
  EXPECT_EQ(std::memcmp(Loaded->LoadOptions, "\x01\x02\x03", 3), 0);
  ASSERT_TRUE(Firmware.Images().SetLoadOptions(Image, std::vector<UINT8>{}));
  EXPECT_EQ(Loaded->LoadOptions, nullptr);
  EXPECT_EQ(Loaded->LoadOptionsSize, 0u);
}

TEST_F(LoadedImageTest, OnlyImageHandlesTakeOptions) {
  EFI_HANDLE Plain = Firmware.Handles().CreateHandle("device");
  EXPECT_FALSE(Firmware.Images().SetLoadOptions(Plain, u"x"));
  EXPECT_EQ(Firmware.Images().LoadedImage(Plain), nullptr);
}

}  // namespace
