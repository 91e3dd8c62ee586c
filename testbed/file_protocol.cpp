// The volume as code under test meets it: installed on its handle, the
// handles it opens (the register), and every member of the simple file
// system and file protocols. The tree and its paths are in file_system.cpp.
#include "file_system.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "code_address.h"
#include "device_path_nodes.h"
#include "utf8.h"

namespace testbed {

std::optional<EFI_STATUS> FileSystem::Enter(FileCall Which) {
  std::optional<EFI_STATUS> Fault = Schedule_.Enter(Which);
  if (MediumRemoved_) return EFI_MEDIA_CHANGED;
  return Fault;
}

struct FileSystem::OpenFile {
  EFI_FILE_PROTOCOL Protocol;  // first: the driver's pointer is this record's address
  FileSystem *Owner;
  FileNode *Node;
  UINT64 Position = 0;
  bool Open = true;
  // For the leak reports, kept as they came and put into words only when a
  // report asks: the member that made the handle, the name it was given
  // and the handle it was opened from (Open only), and the call's return
  // address (NULL when not known).
  const char *OpenedBy = nullptr;
  std::u16string OpenedName;
  const FileNode *OpenedFrom = nullptr;
  const void *Caller = nullptr;
};

namespace {

constexpr const char *FileCallNames[] = {"OpenVolume", "Open", "Close", "Read", "SetPosition", "GetInfo"};
static_assert(sizeof(FileCallNames) / sizeof(FileCallNames[0]) == static_cast<unsigned>(FileCall::Count));

// Every handle of every live file system, so a member can tell a pointer it
// handed out from anything else before it looks inside.
std::set<const EFI_FILE_PROTOCOL *> &AllFiles() {
  static std::set<const EFI_FILE_PROTOCOL *> Files;
  return Files;
}

// Record Index of a directory in read order: "." and ".." first in every
// directory but the root, then the children. FALSE past the end. Found in
// constant time, so a pass over a large directory stays linear.
bool RecordAt(FileNode *Directory, size_t Index, const std::u16string **Name, const FileNode **Node) {
  static const std::u16string Dot = u".";
  static const std::u16string DotDot = u"..";
  if (Directory->Parent != nullptr) {
    if (Index == 0) {
      *Name = &Dot;
      *Node = Directory;
      return true;
    }
    if (Index == 1) {
      *Name = &DotDot;
      *Node = Directory->Parent;
      return true;
    }
    Index -= 2;
  }
  Directory->EnsureLoaded();
  if (Index >= Directory->Children.size()) return false;
  *Node = Directory->Children[Index].get();
  *Name = &(*Node)->Name;
  return true;
}

// Writes the EFI_FILE_INFO of Node under Name into Buffer, which has room
// for Bytes bytes. Terminated tells whether the zero unit is part of the
// record.
void WriteInfo(const FileNode *Node, const std::u16string &Name, bool Terminated, void *Buffer, UINTN Bytes) {
  EFI_FILE_INFO Header{};
  Header.Size = Bytes;
  Header.FileSize = Node->IsDirectory() ? 0 : Node->Size();
  Header.PhysicalSize = (Header.FileSize + 511) / 512 * 512;
  Header.Attribute = Node->Parent == nullptr ? EFI_FILE_DIRECTORY : Node->Attribute;
  Header.CreateTime = Node->CreateTime;
  Header.LastAccessTime = Node->LastAccessTime;
  Header.ModificationTime = Node->ModificationTime;
  auto *Bytes8 = static_cast<UINT8 *>(Buffer);
  std::memcpy(Bytes8, &Header, SIZE_OF_EFI_FILE_INFO);
  std::memcpy(Bytes8 + SIZE_OF_EFI_FILE_INFO, Name.data(), Name.size() * 2);
  if (Terminated) std::memset(Bytes8 + SIZE_OF_EFI_FILE_INFO + Name.size() * 2, 0, 2);
}

}  // namespace

const char *FileCallName(FileCall Which) { return FileCallNames[static_cast<unsigned>(Which)]; }

UINTN FileInfoSize(const std::u16string &Name) { return SIZE_OF_EFI_FILE_INFO + (Name.size() + 1) * 2; }

std::vector<UINT8> FileInfoRecord(const std::u16string &Name, UINT64 Attribute) {
  // Any entry but the root, whose attribute is fixed, needs a parent.
  FileNode Parent;
  FileNode Node;
  Node.Name = Name;
  Node.Attribute = Attribute;
  Node.Parent = &Parent;
  std::vector<UINT8> Bytes(FileInfoSize(Name));
  WriteInfo(&Node, Name, true, Bytes.data(), Bytes.size());
  return Bytes;
}

// The protocol members. Each looks the handle up in the register first.
// Simple file systems and their files may be called up to TPL_CALLBACK.
struct FileMembers {
  static void CheckTpl(const char *Member) {
    Testbed &Firmware = Testbed::Current();
    if (Firmware.Events().Tpl() > TPL_CALLBACK) Firmware.ReportTplViolation(std::string("file protocol ") + Member, TPL_CALLBACK);
  }

  static FileSystem::OpenFile *Lookup(EFI_FILE_PROTOCOL *This, const char *Member) {
    CheckTpl(Member);
    if (This == nullptr || AllFiles().count(This) == 0) {
      Testbed::Current().ReportViolation(std::string("file protocol ") + Member + " called on a handle no file system made");
      return nullptr;
    }
    auto *File = reinterpret_cast<FileSystem::OpenFile *>(This);
    if (!File->Open) {
      File->Owner->Firmware_.ReportViolation(std::string("file protocol ") + Member + " called on a closed handle");
      return nullptr;
    }
    return File;
  }

  static EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **Root) {
    CheckTpl("OpenVolume");
    auto *Volume = reinterpret_cast<FileSystem::VolumeRecord *>(This);
    FileSystem &Owner = *Volume->Owner;
    Owner.BeginCall(FileCall::OpenVolume);
    const ProducerCall Call(Owner.Firmware_, TPL_CALLBACK, Owner.CallTime_);
    if (auto Fault = Owner.Enter(FileCall::OpenVolume)) return *Fault;
    if (Root == nullptr) return EFI_INVALID_PARAMETER;
    *Root = Owner.NewHandle(&Owner.Root_);
    Owner.NoteOpener(*Root, "OpenVolume", nullptr, nullptr, __builtin_return_address(0));
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI Open(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, CHAR16 *FileName, UINT64 OpenMode,
                                UINT64 Attributes) {
    (void)Attributes;
    FileSystem::OpenFile *File = Lookup(This, "Open");
    if (File == nullptr) return EFI_INVALID_PARAMETER;
    FileSystem &Owner = *File->Owner;
    Owner.BeginCall(FileCall::Open);
    const ProducerCall Call(Owner.Firmware_, TPL_CALLBACK, Owner.CallTime_);
    if (auto Fault = Owner.Enter(FileCall::Open)) return *Fault;
    if (NewHandle == nullptr || FileName == nullptr) return EFI_INVALID_PARAMETER;
    if (OpenMode != EFI_FILE_MODE_READ) {
      bool Known = OpenMode == (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE) ||
                   OpenMode == (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE);
      return Known ? EFI_WRITE_PROTECTED : EFI_INVALID_PARAMETER;
    }
    FileNode *Node = Owner.Resolve(File->Node, FileName);
    if (Node == nullptr) return EFI_NOT_FOUND;
    *NewHandle = Owner.NewHandle(Node);
    Owner.NoteOpener(*NewHandle, "Open", FileName, File->Node, __builtin_return_address(0));
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI Close(EFI_FILE_PROTOCOL *This) {
    CheckTpl("Close");
    if (This != nullptr && AllFiles().count(This) != 0) {
      auto *Known = reinterpret_cast<FileSystem::OpenFile *>(This);
      Known->Owner->Schedule_.Note(FileCall::Close);
      if (!Known->Open) {
        Known->Owner->Firmware_.ReportViolation("file handle closed twice");
        return EFI_INVALID_PARAMETER;
      }
      Known->Open = false;
      return EFI_SUCCESS;
    }
    Lookup(This, "Close");
    return EFI_INVALID_PARAMETER;
  }

  static EFI_STATUS EFIAPI Delete(EFI_FILE_PROTOCOL *This) {
    FileSystem::OpenFile *File = Lookup(This, "Delete");
    if (File == nullptr) return EFI_INVALID_PARAMETER;
    // A read-only volume closes the handle and reports that nothing was
    // deleted.
    File->Open = false;
    return EFI_WARN_DELETE_FAILURE;
  }

  static EFI_STATUS EFIAPI Read(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
    FileSystem::OpenFile *File = Lookup(This, "Read");
    if (File == nullptr) return EFI_INVALID_PARAMETER;
    File->Owner->BeginCall(FileCall::Read);
    const ProducerCall Call(File->Owner->Firmware_, TPL_CALLBACK, File->Owner->CallTime_);
    if (auto Fault = File->Owner->Enter(FileCall::Read)) return *Fault;
    if (BufferSize == nullptr) return EFI_INVALID_PARAMETER;

    if (!File->Node->IsDirectory()) {
      File->Node->EnsureLoaded();
      const std::string &Data = File->Node->Data;
      if (File->Position > Data.size()) return EFI_DEVICE_ERROR;
      UINTN Count = std::min<UINTN>(*BufferSize, Data.size() - File->Position);
      if (Count != 0 && Buffer == nullptr) return EFI_INVALID_PARAMETER;
      if (Count != 0) std::memcpy(Buffer, Data.data() + File->Position, Count);
      File->Position += Count;
      *BufferSize = Count;
      return EFI_SUCCESS;
    }

    const std::u16string *Name = nullptr;
    const FileNode *Node = nullptr;
    if (!RecordAt(File->Node, File->Position, &Name, &Node)) {
      *BufferSize = 0;
      return EFI_SUCCESS;
    }
    // "." and ".." stand for directories whose own records are elsewhere.
    const bool Alias = Node == File->Node || Node == File->Node->Parent;
    if (Node->Raw && !Alias) {
      UINTN Count = std::min<UINTN>(*BufferSize, Node->Raw->Bytes.size());
      if (Count != 0 && Buffer == nullptr) return EFI_INVALID_PARAMETER;
      if (Count != 0) std::memcpy(Buffer, Node->Raw->Bytes.data(), Count);
      *BufferSize = Node->Raw->ReportedSize;
      ++File->Position;
      return EFI_SUCCESS;
    }
    bool Terminated = !(Node->UnterminatedRecord && !Alias);
    UINTN Needed = FileInfoSize(*Name) - (Terminated ? 0 : 2);
    if (*BufferSize < Needed) {
      *BufferSize = Needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
    WriteInfo(Node, *Name, Terminated, Buffer, Needed);
    *BufferSize = Needed;
    ++File->Position;
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI Write(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
    (void)BufferSize;
    (void)Buffer;
    FileSystem::OpenFile *File = Lookup(This, "Write");
    if (File == nullptr) return EFI_INVALID_PARAMETER;
    return File->Node->IsDirectory() ? EFI_UNSUPPORTED : EFI_WRITE_PROTECTED;
  }

  static EFI_STATUS EFIAPI GetPosition(EFI_FILE_PROTOCOL *This, UINT64 *Position) {
    FileSystem::OpenFile *File = Lookup(This, "GetPosition");
    if (File == nullptr) return EFI_INVALID_PARAMETER;
    if (File->Node->IsDirectory()) return EFI_UNSUPPORTED;
    if (Position == nullptr) return EFI_INVALID_PARAMETER;
    *Position = File->Position;
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI SetPosition(EFI_FILE_PROTOCOL *This, UINT64 Position) {
    FileSystem::OpenFile *File = Lookup(This, "SetPosition");
    if (File == nullptr) return EFI_INVALID_PARAMETER;
    File->Owner->BeginCall(FileCall::SetPosition);
    const ProducerCall Call(File->Owner->Firmware_, TPL_CALLBACK, File->Owner->CallTime_);
    if (auto Fault = File->Owner->Enter(FileCall::SetPosition)) return *Fault;
    if (File->Node->IsDirectory()) {
      // Directories can only be rewound.
      if (Position != 0) return EFI_UNSUPPORTED;
      File->Position = 0;
      return EFI_SUCCESS;
    }
    File->Position = Position == ~static_cast<UINT64>(0) ? File->Node->Size() : Position;
    return EFI_SUCCESS;
  }

  static EFI_STATUS Answer(UINTN *BufferSize, VOID *Buffer, const std::vector<UINT8> &Bytes) {
    if (*BufferSize < Bytes.size()) {
      *BufferSize = Bytes.size();
      return EFI_BUFFER_TOO_SMALL;
    }
    if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
    std::memcpy(Buffer, Bytes.data(), Bytes.size());
    *BufferSize = Bytes.size();
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI GetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *InformationType, UINTN *BufferSize, VOID *Buffer) {
    FileSystem::OpenFile *File = Lookup(This, "GetInfo");
    if (File == nullptr) return EFI_INVALID_PARAMETER;
    FileSystem &Owner = *File->Owner;
    Owner.BeginCall(FileCall::GetInfo);
    const ProducerCall Call(Owner.Firmware_, TPL_CALLBACK, Owner.CallTime_);
    if (auto Fault = Owner.Enter(FileCall::GetInfo)) return *Fault;
    if (InformationType == nullptr || BufferSize == nullptr) return EFI_INVALID_PARAMETER;
    if (Owner.GrowInfo_ > 0) {
      --Owner.GrowInfo_;
      *BufferSize += 8;
      return EFI_BUFFER_TOO_SMALL;
    }

    std::vector<UINT8> Bytes;
    if (GuidEquals(*InformationType, EFI_FILE_INFO::Guid)) {
      const std::u16string &Name = File->Node->Name;
      Bytes.resize(FileInfoSize(Name));
      WriteInfo(File->Node, Name, true, Bytes.data(), Bytes.size());
    } else if (GuidEquals(*InformationType, EFI_FILE_SYSTEM_VOLUME_LABEL::Guid)) {
      Bytes.resize((Owner.Label_.size() + 1) * 2);
      std::memcpy(Bytes.data(), Owner.Label_.data(), Owner.Label_.size() * 2);
    } else if (GuidEquals(*InformationType, EFI_FILE_SYSTEM_INFO::Guid)) {
      EFI_FILE_SYSTEM_INFO Header{};
      size_t LabelOffset = offsetof(EFI_FILE_SYSTEM_INFO, VolumeLabel);
      Bytes.resize(LabelOffset + (Owner.Label_.size() + 1) * 2);
      Header.Size = Bytes.size();
      Header.ReadOnly = TRUE;
      Header.VolumeSize = 64ull << 20;
      Header.BlockSize = 512;
      std::memcpy(Bytes.data(), &Header, LabelOffset);
      std::memcpy(Bytes.data() + LabelOffset, Owner.Label_.data(), Owner.Label_.size() * 2);
    } else {
      return EFI_UNSUPPORTED;
    }
    return Answer(BufferSize, Buffer, Bytes);
  }

  static EFI_STATUS EFIAPI SetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *InformationType, UINTN BufferSize, VOID *Buffer) {
    (void)InformationType;
    (void)BufferSize;
    (void)Buffer;
    return Lookup(This, "SetInfo") == nullptr ? EFI_INVALID_PARAMETER : EFI_WRITE_PROTECTED;
  }

  static EFI_STATUS EFIAPI Flush(EFI_FILE_PROTOCOL *This) {
    return Lookup(This, "Flush") == nullptr ? EFI_INVALID_PARAMETER : EFI_WRITE_PROTECTED;
  }

  // Revision 1 volumes have no asynchronous members; they are filled in so
  // that a caller that ignores the revision gets an answer, not a crash.
  static EFI_STATUS EFIAPI OpenEx(EFI_FILE_PROTOCOL *, EFI_FILE_PROTOCOL **, CHAR16 *, UINT64, UINT64, EFI_FILE_IO_TOKEN *) {
    return EFI_UNSUPPORTED;
  }
  static EFI_STATUS EFIAPI TokenMember(EFI_FILE_PROTOCOL *, EFI_FILE_IO_TOKEN *) { return EFI_UNSUPPORTED; }
};

FileSystem::FileSystem(Testbed &Firmware, std::u16string Label, std::vector<UINT8> DevicePath)
    : Firmware_(Firmware), Label_(std::move(Label)), DevicePath_(std::move(DevicePath)) {
  if (DevicePath_.empty()) {
    // A vendor media node whose data is this object's address keeps the
    // paths of several volumes apart.
    const EFI_GUID Vendor = {0xD0BE577E, 0x1EF1, 0x555F, {0x7E, 0x57, 0xBE, 0xD0, 0xF1, 0x1E, 0x5F, 0x55}};
    uint64_t Self = reinterpret_cast<uintptr_t>(this);
    std::vector<UINT8> Data(sizeof(Self));
    std::memcpy(Data.data(), &Self, sizeof(Self));
    DevicePath_ = Terminated(MediaVendorNode(Vendor, Data));
  }
  InstallVolume();
  Firmware_.Handles().Install(&Handle_, ProtocolGuidValue<EFI_DEVICE_PATH_PROTOCOL>, DevicePath_.data());
}

FileSystem::FileSystem(Testbed &Firmware, EFI_HANDLE OnHandle, std::u16string Label)
    : Firmware_(Firmware), Label_(std::move(Label)), Handle_(OnHandle), OwnsPath_(false) {
  if (Firmware_.Handles().Find(OnHandle) == nullptr) {
    Firmware_.ReportViolation("file system: placed on a handle that does not exist");
    Handle_ = nullptr;
    return;
  }
  const auto *Node = static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(
      Firmware_.Handles().Interface(OnHandle, ProtocolGuidValue<EFI_DEVICE_PATH_PROTOCOL>));
  if (Node != nullptr) {
    const auto *Start = reinterpret_cast<const UINT8 *>(Node);
    while (!(Node->Type == END_DEVICE_PATH_TYPE && Node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) &&
           DevicePathNodeLength(Node) >= sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
      Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(reinterpret_cast<const UINT8 *>(Node) + DevicePathNodeLength(Node));
    }
    DevicePath_.assign(Start, reinterpret_cast<const UINT8 *>(Node) + sizeof(EFI_DEVICE_PATH_PROTOCOL));
  }
  InstallVolume();
}

void FileSystem::InstallVolume() {
  Schedule_.Uncounted(FileCall::OpenVolume);
  Schedule_.Uncounted(FileCall::Close);
  Root_.Attribute = EFI_FILE_DIRECTORY;
  Volume_.Protocol.Revision = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION;
  Volume_.Protocol.OpenVolume = FileMembers::OpenVolume;
  Volume_.Owner = this;
  if (EFI_ERROR(Firmware_.Handles().Install(&Handle_, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL::Guid, &Volume_.Protocol))) {
    Firmware_.ReportViolation("file system: the handle already carries a simple file system");
  }
}

FileSystem::~FileSystem() {
  if (Handle_ != nullptr) {
    if (OwnsPath_) Firmware_.Handles().Uninstall(Handle_, ProtocolGuidValue<EFI_DEVICE_PATH_PROTOCOL>, DevicePath_.data());
    Firmware_.Handles().Uninstall(Handle_, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL::Guid, &Volume_.Protocol);
  }
  for (auto &File : Handles_) AllFiles().erase(&File->Protocol);
}

EFI_FILE_PROTOCOL *FileSystem::NewHandle(FileNode *Node) {
  auto File = std::make_unique<OpenFile>();
  EFI_FILE_PROTOCOL &P = File->Protocol;
  P.Revision = EFI_FILE_PROTOCOL_REVISION;
  P.Open = FileMembers::Open;
  P.Close = FileMembers::Close;
  P.Delete = FileMembers::Delete;
  P.Read = FileMembers::Read;
  P.Write = FileMembers::Write;
  P.GetPosition = FileMembers::GetPosition;
  P.SetPosition = FileMembers::SetPosition;
  P.GetInfo = FileMembers::GetInfo;
  P.SetInfo = FileMembers::SetInfo;
  P.Flush = FileMembers::Flush;
  P.OpenEx = FileMembers::OpenEx;
  P.ReadEx = FileMembers::TokenMember;
  P.WriteEx = FileMembers::TokenMember;
  P.FlushEx = FileMembers::TokenMember;
  File->Owner = this;
  File->Node = Node;
  AllFiles().insert(&File->Protocol);
  Handles_.push_back(std::move(File));
  return &Handles_.back()->Protocol;
}

EFI_FILE_PROTOCOL *FileSystem::OpenRoot() {
  EFI_FILE_PROTOCOL *Root = NewHandle(&Root_);
  NoteOpener(Root, "the test's OpenRoot", nullptr, nullptr, nullptr);
  return Root;
}

void FileSystem::NoteOpener(EFI_FILE_PROTOCOL *File, const char *Member, const CHAR16 *Name, const FileNode *From, const void *Caller) {
  auto *Record = reinterpret_cast<OpenFile *>(File);
  Record->OpenedBy = Member;
  if (Name != nullptr) Record->OpenedName = Name;
  Record->OpenedFrom = From;
  Record->Caller = Caller;
}

bool FileSystem::IsKnown(const EFI_FILE_PROTOCOL *File) const {
  return std::any_of(Handles_.begin(), Handles_.end(), [&](const std::unique_ptr<OpenFile> &H) { return &H->Protocol == File; });
}

bool FileSystem::IsOpen(const EFI_FILE_PROTOCOL *File) const {
  for (const auto &H : Handles_) {
    if (&H->Protocol == File) return H->Open;
  }
  return false;
}

std::vector<EFI_FILE_PROTOCOL *> FileSystem::OpenHandles() const {
  std::vector<EFI_FILE_PROTOCOL *> Open;
  for (const auto &H : Handles_) {
    if (H->Open) Open.push_back(&H->Protocol);
  }
  return Open;
}

size_t FileSystem::OpenCount() const { return OpenHandles().size(); }

std::vector<EFI_FILE_PROTOCOL *> FileSystem::AllHandles() const {
  std::vector<EFI_FILE_PROTOCOL *> All;
  for (const auto &H : Handles_) All.push_back(&H->Protocol);
  return All;
}

namespace {

std::u16string NodePath(const FileNode *Node) {
  std::u16string Path;
  for (; Node->Parent != nullptr; Node = Node->Parent) Path = u"\\" + Node->Name + Path;
  return Path.empty() ? u"\\" : Path;
}

}  // namespace

std::u16string FileSystem::PathOf(const EFI_FILE_PROTOCOL *File) const {
  for (const auto &H : Handles_) {
    if (&H->Protocol == File) return NodePath(H->Node);
  }
  return {};
}

std::string FileSystem::HandleText(const EFI_FILE_PROTOCOL *File) const {
  for (const auto &H : Handles_) {
    if (&H->Protocol != File) continue;
    std::string Text = "volume \"" + Utf8FromUtf16(Label_) + "\": " + Utf8FromUtf16(NodePath(H->Node)) + ", opened by " + H->OpenedBy;
    if (H->OpenedFrom != nullptr) Text += "(\"" + Utf8FromUtf16(H->OpenedName) + "\") on " + Utf8FromUtf16(NodePath(H->OpenedFrom));
    const std::string From = CodeAddressText(H->Caller);
    if (!From.empty()) Text += " from " + From;
    return Text;
  }
  return {};
}

void FileSystem::CloseAll() {
  for (auto &H : Handles_) H->Open = false;
}

}  // namespace testbed
