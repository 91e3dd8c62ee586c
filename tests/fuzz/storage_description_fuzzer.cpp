// DescribeStorageDevice on machines built from the input: the PCI class
// code, the USB device (its Block I/O tag, the device-name variable's
// bytes, its language table, string indices and strings), the SD host
// lists with their selectors and 8-bit names, the parents and the inquiry
// data all come from the input bytes, read by the same generator the
// volume model uses (tests/host/model/storage_model.h). Each volume's
// description is compared with the model, its texts must be separate pool
// buffers, and nothing else may be left in the pool.
//
// Unlike the other targets this one makes a fresh Testbed per input: the
// driver images and devices of a machine stay in the handle database for
// the Testbed's life, and one input's machine must not meet the next.
#include <cstdint>
#include <cstring>

#include "driver/instance.h"
#include "fuzz_support.h"
#include "model/storage_model.h"
#include "volume/storage_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size > 4096) return 0;
  testbed::Testbed Firmware;
  Firmware.SetViolationHandler([](const std::string &What) { fuzz::Check(false, What.c_str()); });
  gBootServices = Firmware.BootServices();
  gRuntimeServices = Firmware.RuntimeServices();
  gSystemTable = Firmware.SystemTable();
  {
    testbed::Topology Machine{Firmware};
    storage_model::InputChoice Choices(Data, Size);
    storage_model::MachineModel Model;
    storage_model::BuildMachine(Choices, Firmware, Machine, Model, 3);
    for (const auto &Volume : Model.Volumes) {
      BROWSE_FILE_CONTEXT Context{};
      DescribeStorageDevice(&Context, Volume->Volume->Handle());
      const storage_model::Description Want = storage_model::Describe(*Volume, Model.Sd);
      const bool SameName = Want.DeviceName ? Context.DeviceName != nullptr && *Want.DeviceName == Context.DeviceName
                                            : Context.DeviceName == nullptr;
      const bool SameProduct = Want.ProductName ? Context.ProductName != nullptr && *Want.ProductName == Context.ProductName
                                                : Context.ProductName == nullptr;
      if (!SameName || !SameProduct || Context.DeviceKind != Want.DeviceKind) {
        std::fprintf(stderr, "volume:%s\n  driver: DeviceName %s, ProductName %s, kind %u\n  model:  DeviceName %s, ProductName %s, kind %u%s\n",
                     Volume->Story.str().c_str(),
                     storage_model::Show(Context.DeviceName ? std::optional<std::u16string>(Context.DeviceName) : std::nullopt).c_str(),
                     storage_model::Show(Context.ProductName ? std::optional<std::u16string>(Context.ProductName) : std::nullopt).c_str(),
                     unsigned{Context.DeviceKind}, storage_model::Show(Want.DeviceName).c_str(), storage_model::Show(Want.ProductName).c_str(),
                     unsigned{Want.DeviceKind}, Model.SdStory.c_str());
        fuzz::Check(false, "description differs from the model");
      }
      // The rest of the context is not the description's to write.
      fuzz::Check(Context.DevicePath == nullptr && Context.FileHandle == nullptr && Context.Path == nullptr && Context.FileName == nullptr &&
                      Context.VolumeLabel == nullptr && Context.IsRoot == 0 && Context.IsDirectory == 0,
                  "a field outside the description written");
      fuzz::Check(Context.DeviceName == nullptr || Firmware.Pool().IsLive(Context.DeviceName), "DeviceName is not a pool buffer");
      fuzz::Check(Context.ProductName == nullptr || Firmware.Pool().IsLive(Context.ProductName), "ProductName is not a pool buffer");
      fuzz::Check(Context.DeviceName == nullptr || Context.DeviceName != Context.ProductName, "the two texts share a buffer");
      if (Context.DeviceName != nullptr) gBootServices->FreePool(Context.DeviceName);
      if (Context.ProductName != nullptr) gBootServices->FreePool(Context.ProductName);
      fuzz::Check(Firmware.Pool().Leaks().empty(), "pool buffers left behind");
    }
  }
  gBootServices = nullptr;
  gRuntimeServices = nullptr;
  gSystemTable = nullptr;
  return 0;
}
