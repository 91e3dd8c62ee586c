// The PE header check: what it says of images of each processor and
// subsystem, and of every way a header can be wrong, read through the
// file protocol without a read past what the file holds.
#include <string>

#include "common/pe_image_bytes.h"
#include "support/pe_image.h"
#include "testbed/file_system.h"
#include "testbed/gtest/testbed_test.h"

namespace {

using testbed::FileCall;
using V = PE_IMAGE_VERDICT;

const PE_MACHINE_TYPE &X64 = PeMachineTypes[0];

class PeImageTest : public testbed::TestbedTest {
 protected:
  PeImageCheck CheckBytes(const std::string &Data, const PE_MACHINE_TYPE &Machine = X64) {
    Volume.AddFile(u"\\f.efi", EFI_FILE_ARCHIVE, Data);
    EFI_FILE_PROTOCOL *Root = Volume.OpenRoot();
    PeImageCheck Check = CheckPeImageAt(Root, u"\\f.efi", Machine);
    EXPECT_EQ(Volume.OpenCount(), 1u) << "the file closed again, the root left open";
    Root->Close(Root);
    Volume.Root().Children.clear();
    return Check;
  }

  testbed::FileSystem Volume{Firmware};
};

std::string With(PeImageShape Shape) { return PeImageBytes(Shape); }

TEST_F(PeImageTest, MalformedHeadersAreRefusedForWhatIsWrong) {
  PeImageShape Pe32;
  Pe32.Magic = 0x10B;
  Pe32.SizeOfOptionalHeader = 0xE0;
  std::string BadSignature = PeImageBytes();
  BadSignature[0x83] = 1;  // "PE\0\1"
  std::string CutInOptional = PeImageBytes();
  CutInOptional.resize(0x80 + 24 + 40);
  std::string CutInCoff = PeImageBytes();
  CutInCoff.resize(0x80 + 10);
  std::string CutInSignature = PeImageBytes();
  CutInSignature.resize(0x80 + 2);
  struct Case {
    const char *What;
    std::string Data;
    V Verdict;
    UINT16 Machine;  // as read, where it was
  } const Cases[] = {
      {"a 30-byte text file", "echo this is not an image!!\r\n", V::NoDosSignature, 0},
      {"an empty file", "", V::TooShort, 0},
      {"\"MZ\" alone", "MZ", V::TooShort, 0},
      {"cut inside the MS-DOS header", PeImageBytes().substr(0, 0x3C), V::TooShort, 0},
      {"e_lfanew beyond the file", With({.NewHeaderOffset = 0x80, .FileSize = 0}).substr(0, 0x60), V::BadHeaderOffset, 0},
      {"e_lfanew at the file's end", PeImageBytes().substr(0, 0x80), V::BadHeaderOffset, 0},
      {"e_lfanew 0xFFFFFFFF", [] { std::string D = PeImageBytes(); PutLittleEndian(D, 0x3C, 0xFFFFFFFF, 4); return D; }(),
       V::BadHeaderOffset, 0},
      {"e_lfanew into the stub's zeros", [] { std::string D = PeImageBytes(); PutLittleEndian(D, 0x3C, 0x40, 4); return D; }(),
       V::NoPeSignature, 0},
      {"\"PE\\0\\1\"", BadSignature, V::NoPeSignature, 0},
      {"cut inside the signature", CutInSignature, V::NoPeSignature, 0},
      {"cut inside the COFF header", CutInCoff, V::TooShort, 0},
      {"an IA32 image", With({.Machine = 0x14C, .Magic = 0x10B, .SizeOfOptionalHeader = 0xE0}), V::OtherMachine, 0x14C},
      {"an AArch64 image", With({.Machine = 0xAA64}), V::OtherMachine, 0xAA64},
      {"an optional header too short for the subsystem", With({.SizeOfOptionalHeader = 68}), V::NoOptionalHeader, 0x8664},
      {"cut inside the optional header", CutInOptional, V::TooShort, 0x8664},
      {"PE32 on a PE32+ machine", PeImageBytes(Pe32), V::OtherMagic, 0x8664},
      {"a ROM image's magic", With({.Magic = 0x107}), V::OtherMagic, 0x8664},
      {"subsystem 0xA", With({.Subsystem = 0xA}), V::Application, 0x8664},
      {"subsystem 0xB", With({.Subsystem = 0xB}), V::Driver, 0x8664},
      {"subsystem 0xC", With({.Subsystem = 0xC}), V::Driver, 0x8664},
      {"subsystem 0xD (EFI ROM)", With({.Subsystem = 0xD}), V::NotUefi, 0x8664},
      {"subsystem 3 (a Windows console program)", With({.Subsystem = 3}), V::NotUefi, 0x8664},
      {"subsystem 0", With({.Subsystem = 0}), V::NotUefi, 0x8664},
      {"headers and nothing after them", With({.FileSize = 0}), V::Application, 0x8664},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    const PeImageCheck Check = CheckBytes(C.Data);
    EXPECT_EQ(static_cast<int>(Check.Verdict), static_cast<int>(C.Verdict));
    EXPECT_EQ(Check.Status, EFI_SUCCESS);
    EXPECT_EQ(Check.Machine, C.Machine);
    EXPECT_EQ(IsStartableImage(Check), C.Verdict == V::Application || C.Verdict == V::Driver);
  }
}

// Each processor's images are its own, and no other's.
TEST_F(PeImageTest, EachMachineTypeTakesItsOwnImagesOnly) {
  for (const PE_MACHINE_TYPE &Machine : PeMachineTypes) {
    SCOPED_TRACE(Machine.Name);
    const UINT16 OptionalSize = Machine.Magic == PE_OPTIONAL_MAGIC_PE32 ? 0xE0 : 0xF0;
    for (UINT16 Type : {Machine.Machine, Machine.AlsoMachine}) {
      EXPECT_EQ(static_cast<int>(CheckBytes(With({.Machine = Type, .Magic = Machine.Magic, .Subsystem = 0xB, .SizeOfOptionalHeader = OptionalSize}),
                                             Machine)
                                      .Verdict),
                static_cast<int>(V::Driver));
    }
    for (const PE_MACHINE_TYPE &Other : PeMachineTypes) {
      if (&Other == &Machine) continue;
      EXPECT_EQ(static_cast<int>(CheckBytes(With({.Machine = Other.Machine, .Magic = Other.Magic}), Machine).Verdict),
                static_cast<int>(V::OtherMachine))
          << Other.Name;
    }
  }
  // The table's numbers, as the firmware of each processor takes them.
  EXPECT_EQ(PeMachineTypes[3].Machine, 0x1C2);
  EXPECT_EQ(PeMachineTypes[3].AlsoMachine, 0x1C4);
#if defined(__x86_64__)
  EXPECT_EQ(&BuildMachineType, &PeMachineTypes[0]);
#endif
}

TEST_F(PeImageTest, AFailedReadIsReportedWithItsStatus) {
  struct Case {
    const char *What;
    FileCall Call;
    unsigned Skip;
  } const Cases[] = {
      {"the move to the end", FileCall::SetPosition, 0},
      {"the MS-DOS header's read", FileCall::Read, 0},
      {"the PE header's position", FileCall::SetPosition, 2},
      {"the PE header's read", FileCall::Read, 1},
      {"the open", FileCall::Open, 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    Volume.FailCall(C.Call, EFI_DEVICE_ERROR, C.Skip);
    const PeImageCheck Check = CheckBytes(PeImageBytes());
    EXPECT_EQ(static_cast<int>(Check.Verdict), static_cast<int>(V::ReadFailed));
    EXPECT_EQ(Check.Status, EFI_DEVICE_ERROR);
    Volume.ClearFaults();
  }
  EFI_FILE_PROTOCOL *Root = Volume.OpenRoot();
  EXPECT_EQ(CheckPeImageAt(Root, u"\\missing.efi").Status, EFI_NOT_FOUND);
  EXPECT_EQ(CheckPeImage(nullptr).Status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(Volume.OpenCount(), 1u);
  Root->Close(Root);
}

}  // namespace
