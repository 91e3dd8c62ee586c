// Owner of an open file or directory handle. Portable: it needs nothing
// but the handle's own Close, so the browser's host build uses it too.
//
// Not for globals: nothing runs static constructors or destructors in these
// images.
#pragma once

#include "platform/uefi.h"
#include "platform/protocols/file.h"

// Owns one open file or directory handle and closes it when it goes out of
// scope. A handle that someone else closes (the driver closes a directory
// list's shared handle when one of its entries is listed) must not be given
// to an OpenFile.
class OpenFile {
 public:
  OpenFile() = default;
  explicit OpenFile(EFI_FILE_PROTOCOL *File) : File_(File) {}
  OpenFile(const OpenFile &) = delete;
  OpenFile &operator=(const OpenFile &) = delete;
  ~OpenFile() { Reset(); }

  EFI_FILE_PROTOCOL *Get() const { return File_; }
  EFI_FILE_PROTOCOL *operator->() const { return File_; }

  // Gives up ownership without closing; the caller closes the handle.
  EFI_FILE_PROTOCOL *Release() {
    EFI_FILE_PROTOCOL *File = File_;
    File_ = nullptr;
    return File;
  }

  void Reset(EFI_FILE_PROTOCOL *File = nullptr) {
    if (File_ != nullptr) File_->Close(File_);
    File_ = File;
  }

  // For Open and OpenVolume: closes what is held first.
  EFI_FILE_PROTOCOL **Receive() {
    Reset();
    return &File_;
  }

 private:
  EFI_FILE_PROTOCOL *File_ = nullptr;
};
