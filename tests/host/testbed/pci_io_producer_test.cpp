// The PCI I/O producer: configuration reads of every width, at any offset
// and count, refused past the end of the 256-byte space.
#include "testbed/pci_io_producer.h"

#include <cstring>

#include "testbed/gtest/testbed_test.h"

namespace {

using testbed::PciIoProducer;

class PciIoProducerTest : public testbed::TestbedTest {
 protected:
  PciIoProducerTest() {
    // Every byte its own offset, so a read shows where it came from.
    for (size_t I = 0; I < PciIoProducer::kConfigSize; ++I) Device.Config()[I] = static_cast<UINT8>(I);
  }
  EFI_STATUS Read(EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset, UINTN Count, VOID *Buffer) {
    return Device.Protocol()->Pci.Read(Device.Protocol(), Width, Offset, Count, Buffer);
  }
  PciIoProducer Device{Firmware, "controller", {0x01, 0x01, 6, 0, 0, 0x1F}, testbed::kSdHostClass};
};

TEST_F(PciIoProducerTest, HeaderReadAsSixteenDwordsCarriesTheClassCode) {
  PciIoProducer Xhci(Firmware, "xhci", {0x01, 0x01, 6, 0, 0, 0x02}, testbed::kXhciClass, 0x1B36, 0x000D);
  VOID *Interface = nullptr;
  ASSERT_EQ(BS()->HandleProtocol(Xhci.Handle(), ProtocolGuid<EFI_PCI_IO_PROTOCOL>(), &Interface), EFI_SUCCESS);
  auto *Io = static_cast<EFI_PCI_IO_PROTOCOL *>(Interface);
  UINT32 Header[16];
  ASSERT_EQ(Io->Pci.Read(Io, EfiPciIoWidthUint32, 0, 16, Header), EFI_SUCCESS);
  const auto *Bytes = reinterpret_cast<const UINT8 *>(Header);
  EXPECT_EQ(Bytes[PCI_CLASS_PROGRAMMING_INTERFACE_OFFSET], 0x30);
  EXPECT_EQ(Bytes[PCI_CLASS_SUBCLASS_OFFSET], 0x03);
  EXPECT_EQ(Bytes[PCI_CLASS_BASE_CLASS_OFFSET], 0x0C);
  EXPECT_EQ(Header[0], 0x000D1B36u);  // device and vendor identifiers
  ASSERT_EQ(Xhci.Reads().size(), 1u);
  EXPECT_EQ(Xhci.Reads()[0].Width, EfiPciIoWidthUint32);
  EXPECT_EQ(Xhci.Reads()[0].Count, 16u);
  // Nothing but configuration reads is served.
  EXPECT_EQ(Io->Pci.Write, nullptr);
  EXPECT_EQ(Io->Mem.Read, nullptr);
  EXPECT_EQ(Io->Io.Read, nullptr);
  EXPECT_EQ(Io->GetLocation, nullptr);
}

struct WidthCase {
  const char *Name;
  EFI_PCI_IO_PROTOCOL_WIDTH Width;
  UINT32 Offset;
  UINTN Count;
  EFI_STATUS Expected;
  std::vector<UINT8> Bytes;  // the start of the buffer afterwards
};
void PrintTo(const WidthCase &Case, std::ostream *Out) { *Out << Case.Name; }

class PciReadWidths : public PciIoProducerTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(PciReadWidths, MoveWhatTheWidthOffsetAndCountSay) {
  const WidthCase &Case = GetParam();
  UINT8 Buffer[32];
  std::memset(Buffer, 0xEE, sizeof(Buffer));
  EXPECT_EQ(Read(Case.Width, Case.Offset, Case.Count, Buffer), Case.Expected);
  std::vector<UINT8> Got(Buffer, Buffer + Case.Bytes.size());
  EXPECT_EQ(Got, Case.Bytes);
}

constexpr EFI_STATUS kOk = EFI_SUCCESS;
const UINT8 E = 0xEE;  // untouched

INSTANTIATE_TEST_SUITE_P(Cases, PciReadWidths,
                         ::testing::Values(WidthCase{"Bytes", EfiPciIoWidthUint8, 9, 3, kOk, {9, 10, 11, E}},
                                           WidthCase{"Words", EfiPciIoWidthUint16, 2, 2, kOk, {2, 3, 4, 5, E}},
                                           WidthCase{"Dword", EfiPciIoWidthUint32, 8, 1, kOk, {8, 9, 10, 11, E}},
                                           WidthCase{"Qwords",
                                                     EfiPciIoWidthUint64,
                                                     240,
                                                     2,
                                                     kOk,
                                                     {240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255, E}},
                                           WidthCase{"LastByte", EfiPciIoWidthUint8, 255, 1, kOk, {255, E}},
                                           WidthCase{"CountZero", EfiPciIoWidthUint32, 0, 0, kOk, {E}},
                                           WidthCase{
                                               "FifoReadsOneAddress", EfiPciIoWidthFifoUint16, 10, 3, kOk, {10, 11, 10, 11, 10, 11, E}},
                                           WidthCase{"FillKeepsOneSlot", EfiPciIoWidthFillUint8, 9, 3, kOk, {11, E}},
                                           WidthCase{"OneBytePastTheEnd", EfiPciIoWidthUint8, 255, 2, EFI_UNSUPPORTED, {E, E}},
                                           WidthCase{"DwordStraddlesTheEnd", EfiPciIoWidthUint32, 253, 1, EFI_UNSUPPORTED, {E}},
                                           WidthCase{"WholeSpacePlusOne", EfiPciIoWidthUint32, 0, 65, EFI_UNSUPPORTED, {E}},
                                           WidthCase{"OffsetPastTheEnd", EfiPciIoWidthUint8, 256, 1, EFI_UNSUPPORTED, {E}},
                                           WidthCase{"CountThatWouldWrap", EfiPciIoWidthUint64, 8, ~UINTN{0} / 4, EFI_UNSUPPORTED, {E}},
                                           WidthCase{"UnknownWidth", EfiPciIoWidthMaximum, 0, 1, EFI_INVALID_PARAMETER, {E}}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(PciIoProducerTest, WholeSpaceReadsAndNullBufferIsRefused) {
  std::vector<UINT8> All(PciIoProducer::kConfigSize);
  ASSERT_EQ(Read(EfiPciIoWidthUint64, 0, 32, All.data()), EFI_SUCCESS);
  for (size_t I = 0; I < All.size(); ++I) ASSERT_EQ(All[I], static_cast<UINT8>(I));
  EXPECT_EQ(Read(EfiPciIoWidthUint8, 0, 1, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(PciIoProducerTest, ChosenReadsFail) {
  Device.Faults().Fail(testbed::PciCall::PciRead, EFI_DEVICE_ERROR, /*Skip=*/0, /*Times=*/0);
  UINT32 Value = 0xEEEEEEEE;
  EXPECT_EQ(Read(EfiPciIoWidthUint32, 8, 1, &Value), EFI_DEVICE_ERROR);
  EXPECT_EQ(Read(EfiPciIoWidthUint32, 8, 1, &Value), EFI_DEVICE_ERROR);
  EXPECT_EQ(Value, 0xEEEEEEEEu);
  EXPECT_EQ(Device.Calls(testbed::PciCall::PciRead), 2u);
}

}  // namespace
