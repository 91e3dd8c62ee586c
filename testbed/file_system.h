// A read-only simple file system over an in-memory tree, as the FAT driver
// of real firmware presents one.
//
// The tree holds directories and files with names, attributes, optional
// file contents and an explicit read order per directory (the order in which
// entries were added, changeable with SetReadOrder). Every subdirectory
// reports "." and ".." first, with attribute EFI_FILE_DIRECTORY; the root
// reports neither, as FAT does.
//
// The file system is installed on a new handle of the testbed's handle
// database with EFI_SIMPLE_FILE_SYSTEM_PROTOCOL and a device path, so that
// code looking for volumes finds it, or on a handle that already exists (a
// partition of a topology), which keeps its own device path. Its EFI_FILE_PROTOCOL handles live in
// memory the file system owns, not in the pool; each is kept in a register
// for the file system's whole life, so a test can ask which handles are open
// and a use after Close or a second Close is reported as a violation of the
// Testbed (and refused) rather than undefined.
//
// Each counted member runs at TPL_CALLBACK, as the FAT driver's do, for the
// call time a test sets (none by default; see producer_call.h): a timer at
// TPL_CALLBACK never gets in during a call, only as one returns to a caller
// below that level.
//
// A FileSystem must not outlive the Testbed it was made on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/protocols/device_path.h"
#include "platform/protocols/simple_file_system.h"
#include "fault_schedule.h"
#include "producer_call.h"
#include "testbed.h"

namespace testbed {

// The file protocol members that a test can count and fail.
enum class FileCall : unsigned { OpenVolume, Open, Close, Read, SetPosition, GetInfo, Count };
const char *FileCallName(FileCall Which);

struct FileNode {
  std::u16string Name;
  UINT64 Attribute = 0;
  std::string Data;  // contents of a file
  // What EFI_FILE_INFO reports besides the size: zero unless a test sets them.
  EFI_TIME CreateTime{};
  EFI_TIME LastAccessTime{};
  EFI_TIME ModificationTime{};
  FileNode *Parent = nullptr;
  std::vector<std::unique_ptr<FileNode>> Children;  // read order
  // The record of this entry comes back from Read without the zero unit
  // behind its name: the reported size ends with the name's last unit.
  bool UnterminatedRecord = false;
  // Records no well-behaved file system returns: when set, Read of this
  // entry's record (in its parent's listing, not as "." or "..") copies
  // Bytes into the caller's buffer, as many as fit, reports ReportedSize
  // whatever that is, and succeeds whatever the buffer's size.
  struct RawRecord {
    std::vector<UINT8> Bytes;
    UINTN ReportedSize;
  };
  std::optional<RawRecord> Raw;
  // Contents made on first use instead of up front, for a tree read from
  // elsewhere as it is browsed (a host folder): Load fills a directory's
  // Children, or a file's Data, the first time the file system needs them,
  // and is cleared as it runs. Until then a file reports LoadSize as its
  // size.
  std::function<void(FileNode &)> Load;
  UINT64 LoadSize = 0;

  bool IsDirectory() const { return (Attribute & EFI_FILE_DIRECTORY) != 0; }
  // Runs Load if it is still pending.
  void EnsureLoaded() {
    if (!Load) return;
    std::function<void(FileNode &)> Pending = std::move(Load);
    Load = nullptr;
    Pending(*this);
  }
  // What a file's records give as its size.
  UINT64 Size() const { return Load ? LoadSize : Data.size(); }
  // Appends a child after the others, in read order, and returns it. Names
  // are compared by nobody here: the caller keeps them unique.
  FileNode &AddChild(std::u16string ChildName, UINT64 ChildAttribute);
};

class FileSystem {
 public:
  // A volume with an empty tree. DevicePath, when given, is copied and
  // installed with the protocol; otherwise a small unique path is made.
  explicit FileSystem(Testbed &Firmware, std::u16string Label = u"", std::vector<UINT8> DevicePath = {});
  // A volume on OnHandle, which must exist and not carry the protocol yet:
  // only EFI_SIMPLE_FILE_SYSTEM_PROTOCOL is installed there, and only it is
  // uninstalled again. DevicePath() is a copy of the handle's own path
  // (empty when it has none).
  FileSystem(Testbed &Firmware, EFI_HANDLE OnHandle, std::u16string Label = u"");
  ~FileSystem();
  FileSystem(const FileSystem &) = delete;
  FileSystem &operator=(const FileSystem &) = delete;

  // Building the tree. Paths are absolute ("\a\b"); parents must exist.
  // Directories always carry EFI_FILE_DIRECTORY; files never do.
  FileNode &AddDirectory(const std::u16string &Path, UINT64 Attribute = 0);
  FileNode &AddFile(const std::u16string &Path, UINT64 Attribute = EFI_FILE_ARCHIVE, std::string Data = {});
  // Makes the entry at Path read as raw Bytes with ReportedSize (see
  // FileNode::Raw); the entry must exist.
  void SetRawRecord(const std::u16string &Path, std::vector<UINT8> Bytes, UINTN ReportedSize);
  // Reorders a directory's children to Names (every child named once).
  void SetReadOrder(const std::u16string &DirectoryPath, const std::vector<std::u16string> &Names);
  FileNode &Root() { return Root_; }
  FileNode *Find(const std::u16string &Path);

  // What GetInfo answers as the volume label, from now on.
  void SetLabel(std::u16string Label) { Label_ = std::move(Label); }

  // Where the volume lives.
  EFI_HANDLE Handle() const { return Handle_; }
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *Protocol() { return &Volume_.Protocol; }
  // The whole path, End node included.
  const std::vector<UINT8> &DevicePath() const { return DevicePath_; }
  // OpenVolume without counting or faults, for setting up a test.
  EFI_FILE_PROTOCOL *OpenRoot();

  // The register of handles.
  bool IsOpen(const EFI_FILE_PROTOCOL *File) const;
  bool IsKnown(const EFI_FILE_PROTOCOL *File) const;
  std::vector<EFI_FILE_PROTOCOL *> OpenHandles() const;
  size_t OpenCount() const;
  // The path a handle was opened at, folded ("\" for the root).
  std::u16string PathOf(const EFI_FILE_PROTOCOL *File) const;
  // What a leak report says of a handle: the volume's label, the path and
  // the call that opened it, as in
  //   volume "BOOT": \EFI\BOOT, opened by Open("BOOT") on \EFI from PickFile+0x4c in harness
  // ("" for a handle of another volume).
  std::string HandleText(const EFI_FILE_PROTOCOL *File) const;
  // Every handle ever made, in the order they were opened.
  std::vector<EFI_FILE_PROTOCOL *> AllHandles() const;
  // Closes every open handle that the test left open (not counted).
  void CloseAll();

  // Call counting over every handle of this volume.
  uint64_t Calls(FileCall Which) const { return Schedule_.Calls(Which); }
  // Calls of Open, Read, SetPosition and GetInfo together, the ones
  // FailNthCall counts.
  uint64_t FaultableCalls() const { return Schedule_.TotalCalls(); }
  void ResetCalls() { Schedule_.ResetCalls(); }

  // Fault injection. After Skip calls of Which that behave normally, the
  // next Times calls return Status without doing anything (Times 0: every
  // call from then on).
  // Close takes no faults.
  void FailCall(FileCall Which, EFI_STATUS Status, unsigned Skip = 0, unsigned Times = 1) { Schedule_.Fail(Which, Status, Skip, Times); }
  // The Nth (1 = next) call of Open, Read, SetPosition or GetInfo, whichever
  // it is, returns Status. 0 disarms.
  void FailNthCall(uint64_t N, EFI_STATUS Status) { Schedule_.FailNth(N, Status); }
  // The next Times GetInfo calls answer EFI_BUFFER_TOO_SMALL and ask for a
  // buffer larger than the one they were given, whatever it was.
  void GrowInfo(unsigned Times) { GrowInfo_ = Times; }
  void ClearFaults() {
    Schedule_.Clear();
    GrowInfo_ = 0;
  }

  // Every counted call takes Ticks of simulated time, and Hook, when set,
  // runs first with the member called.
  void SetCallTime(uint64_t Ticks) { CallTime_ = Ticks; }
  void OnCall(std::function<void(FileCall)> Hook) { OnCall_ = std::move(Hook); }

  // The medium went away with its device (the handle is the remover's to
  // take away). From now on every counted call answers EFI_MEDIA_CHANGED,
  // as the FAT driver answers on the handles of a pulled stick; Close
  // still closes.
  void RemoveMedium() { MediumRemoved_ = true; }

  // For the member functions: the handle behind a protocol pointer.
  struct OpenFile;

 private:
  struct VolumeRecord {
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL Protocol;
    FileSystem *Owner;
  };

  friend struct FileMembers;
  void BeginCall(FileCall Which) {
    if (OnCall_) OnCall_(Which);
  }
  EFI_FILE_PROTOCOL *NewHandle(FileNode *Node);
  // Keeps, for HandleText, the member that made File, the name and the
  // directory it was opened with (Open only; NULL otherwise) and the call's
  // return address (NULL when not known).
  void NoteOpener(EFI_FILE_PROTOCOL *File, const char *Member, const CHAR16 *Name, const FileNode *From, const void *Caller);
  // Counts the call; an injected status when a fault is due, and
  // EFI_MEDIA_CHANGED once the medium is gone.
  std::optional<EFI_STATUS> Enter(FileCall Which);
  // The node that Name leads to from From, or NULL.
  FileNode *Resolve(FileNode *From, const CHAR16 *Name);
  FileNode &Add(const std::u16string &Path, UINT64 Attribute);
  void InstallVolume();

  Testbed &Firmware_;
  std::u16string Label_;
  FileNode Root_;
  VolumeRecord Volume_;
  std::vector<UINT8> DevicePath_;
  EFI_HANDLE Handle_ = nullptr;
  // FALSE when the handle and its device path belong to someone else.
  bool OwnsPath_ = true;
  std::vector<std::unique_ptr<OpenFile>> Handles_;
  FaultSchedule<FileCall> Schedule_;
  unsigned GrowInfo_ = 0;
  uint64_t CallTime_ = 0;
  std::function<void(FileCall)> OnCall_;
  bool MediumRemoved_ = false;
};

// EFI_FILE_INFO record of a name, as Read and GetInfo return it: the size
// counts the name's zero unit.
UINTN FileInfoSize(const std::u16string &Name);
// The bytes of such a record for an entry of that name and attribute (no
// contents), a start for raw records.
std::vector<UINT8> FileInfoRecord(const std::u16string &Name, UINT64 Attribute);

}  // namespace testbed
