// Image handles of the testbed: each carries an EFI_LOADED_IMAGE_PROTOCOL,
// as the handle that firmware passes to an image's entry point does, with
// load options the test chooses (a boot option's optional data, a shell
// command line).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "handle_database.h"
#include "platform/protocols/loaded_image.h"

namespace testbed {

class ImageRegistry {
 public:
  // A new handle with a loaded-image record: revision 0x1000, SystemTable
  // set, no device, no file path, no load options, image code and data of
  // an application (EfiLoaderCode, EfiLoaderData).
  EFI_HANDLE Create(HandleDatabase &Handles, EFI_SYSTEM_TABLE *Table, std::string Label);

  // The record on an image handle made here; NULL for any other handle.
  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage(EFI_HANDLE Image);

  // LoadOptions become a copy of Text with its zero unit, LoadOptionsSize
  // its size in bytes (zero unit included), as a shell or a boot option
  // passes a command line. Returns false for a handle not made here.
  bool SetLoadOptions(EFI_HANDLE Image, const std::u16string &Text);
  // Any bytes; an empty vector leaves LoadOptions NULL and the size 0.
  bool SetLoadOptions(EFI_HANDLE Image, std::vector<UINT8> Bytes);

 private:
  struct Record {
    EFI_LOADED_IMAGE_PROTOCOL Protocol;
    std::vector<UINT8> Options;
  };
  std::map<EFI_HANDLE, std::unique_ptr<Record>> Records_;
};

}  // namespace testbed
