// The volumes browse-host mounts: each a read-only copy of a host folder,
// labelled with the folder's name, placed as the chosen kind of device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "testbed/file_system.h"

namespace browse_host {

class Volumes {
 public:
  explicit Volumes(testbed::Testbed &Firmware) : Firmware_(Firmware) {}

  // Copies Request.Folder into a new volume. False, with the reason in
  // Error, when the folder cannot be read or the kind cannot be built.
  bool Mount(const browse_host::Mount &Request, std::string &Error);

  // Handles of the mounted volumes still open: none after a clean walk.
  size_t OpenHandles() const;

 private:
  testbed::Testbed &Firmware_;
  std::vector<std::unique_ptr<testbed::FileSystem>> Mounted_;
};

// The last name of a folder path ("a/b/" gives "b"), the volume's label.
std::string FolderLabel(const std::string &Folder);

}  // namespace browse_host
