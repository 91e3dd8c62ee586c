// BuildHandleRelations and FindRelatedHandles against a model of the
// documented rules: random handle databases with random open records, every
// (Driver, Controller) pair, and per-handle and per-protocol query failures.
// Then the relation table of one call against the model on the same
// databases: every question it answers must be answered exactly as a walk
// of the database at the moment of its snapshot answers it.
#include <functional>
#include <sstream>

#include "model_support.h"
#include "naming/handle_relations.h"
#include "naming/relation_table.h"

namespace {

using model::Chance;
using model::Pick;

// The protocols the rules recognise, with their GUIDs written out as the
// UEFI specification gives them, and a few the rules must ignore.
struct KnownProtocol {
  const char *Name;
  EFI_GUID Guid;
  UINT32 Bit;
};
const KnownProtocol kProtocols[] = {
    {"LoadedImage", {0x5B1B31A1, 0x9562, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}}, 0x001},
    {"DriverBinding", {0x18A031AB, 0xB443, 0x4D1A, {0xA5, 0xC0, 0x0C, 0x09, 0x26, 0x1E, 0x9F, 0x71}}, 0x002},
    {"DriverConfiguration2", {0xBFD7DC1D, 0x24F1, 0x40D9, {0x82, 0xE7, 0x2E, 0x09, 0xBB, 0x6B, 0x4E, 0xBE}}, 0x010},
    {"DriverConfiguration", {0x107A772B, 0xD5E1, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}}, 0x010},
    {"DriverDiagnostics2", {0x4D330321, 0x025F, 0x4AAC, {0x90, 0xD8, 0x5E, 0xD9, 0x00, 0x17, 0x3B, 0x63}}, 0x020},
    {"DriverDiagnostics", {0x0784924F, 0xE296, 0x11D4, {0x9A, 0x49, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}}, 0x020},
    {"ComponentName2", {0x6A7A5CFF, 0xE8D9, 0x4F70, {0xBA, 0xDA, 0x75, 0xAB, 0x30, 0x25, 0xCE, 0x14}}, 0x040},
    {"ComponentName", {0x107A772C, 0xD5E1, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}}, 0x040},
    {"DevicePath", {0x09576E91, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}}, 0x080},
    {"BlockIo", {0x964E5B21, 0x6459, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}}, 0},
    {"PciIo", {0x4CF5B200, 0x68B8, 0x4CA5, {0x9E, 0xEC, 0xB2, 0x3E, 0x3F, 0x50, 0x02, 0x9A}}, 0},
    // Differs from ComponentName in the last byte only.
    {"NearComponentName", {0x107A772C, 0xD5E1, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4E}}, 0},
};
constexpr size_t kProtocolCount = sizeof(kProtocols) / sizeof(kProtocols[0]);

constexpr UINT32 kByChild = 0x08;   // EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER
constexpr UINT32 kByDriver = 0x10;  // EFI_OPEN_PROTOCOL_BY_DRIVER

// Handles that open records name but the database does not hold.
UINT8 AbsentHandles[3];

struct Entry {
  EFI_HANDLE Agent;
  EFI_HANDLE Controller;
  UINT32 Attributes;
};
struct Protocol {
  size_t Known;  // index into kProtocols
  std::vector<Entry> Entries;
};
struct Handle {
  EFI_HANDLE Value;
  std::vector<Protocol> Protocols;
};

// The database as generated, in database order, and what was installed
// from it on the testbed.
struct Database {
  std::vector<Handle> Handles;

  size_t IndexOf(EFI_HANDLE Value) const {
    for (size_t I = 0; I < Handles.size(); ++I)
      if (Handles[I].Value == Value) return I;
    return Handles.size();
  }
  std::string Name(EFI_HANDLE Value) const {
    if (Value == nullptr) return "NULL";
    for (size_t I = 0; I < 3; ++I)
      if (Value == &AbsentHandles[I]) return "absent" + std::to_string(I);
    size_t I = IndexOf(Value);
    return I < Handles.size() ? "h" + std::to_string(I) : "?";
  }
  std::string Describe() const {
    std::ostringstream Out;
    for (size_t I = 0; I < Handles.size(); ++I) {
      Out << "\n  h" << I << ":";
      for (const Protocol &P : Handles[I].Protocols) {
        Out << " " << kProtocols[P.Known].Name << "[";
        for (const Entry &E : P.Entries)
          Out << " (" << Name(E.Agent) << "," << Name(E.Controller) << ",0x" << std::hex << E.Attributes << std::dec << ")";
        Out << " ]";
      }
    }
    return Out.str();
  }
};

// Which query of one walk fails: the Nth ProtocolsPerHandle (that handle
// is skipped), the Nth OpenProtocolInformation (that protocol's records are
// skipped), or the snapshot itself.
struct Faults {
  size_t ProtocolsPerHandle = SIZE_MAX;
  size_t OpenProtocolInformation = SIZE_MAX;
  bool LocateHandleBuffer = false;

  std::string Describe() const {
    std::ostringstream Out;
    if (ProtocolsPerHandle != SIZE_MAX) Out << " ProtocolsPerHandle call " << ProtocolsPerHandle << " fails;";
    if (OpenProtocolInformation != SIZE_MAX) Out << " OpenProtocolInformation call " << OpenProtocolInformation << " fails;";
    if (LocateHandleBuffer) Out << " LocateHandleBuffer fails;";
    return Out.str();
  }
  void Arm(testbed::Testbed &Firmware) const {
    if (ProtocolsPerHandle != SIZE_MAX)
      Firmware.FailService(testbed::Service::ProtocolsPerHandle, EFI_DEVICE_ERROR, static_cast<unsigned>(ProtocolsPerHandle));
    if (OpenProtocolInformation != SIZE_MAX)
      Firmware.FailService(testbed::Service::OpenProtocolInformation, EFI_NOT_FOUND, static_cast<unsigned>(OpenProtocolInformation));
    if (LocateHandleBuffer) Firmware.FailService(testbed::Service::LocateHandleBuffer, EFI_OUT_OF_RESOURCES);
  }
};

// The relation bits of every handle, as the rules describe them.
std::vector<UINT32> ModelRelations(const Database &Db, EFI_HANDLE Driver, EFI_HANDLE Controller, const Faults &Fault) {
  const size_t Count = Db.Handles.size();
  std::vector<UINT32> Bits(Count, 0);
  auto AddTo = [&](EFI_HANDLE Target, UINT32 Value) {
    for (size_t K = 0; K < Count; ++K)
      if (Db.Handles[K].Value == Target) Bits[K] |= Value;
  };
  size_t InformationCall = 0;
  for (size_t I = 0; I < Count; ++I) {
    if (I == Fault.ProtocolsPerHandle) continue;
    const Handle &Here = Db.Handles[I];
    for (const Protocol &P : Here.Protocols) {
      Bits[I] |= kProtocols[P.Known].Bit;
      if (InformationCall++ == Fault.OpenProtocolInformation) continue;
      for (const Entry &E : P.Entries) {
        const bool ByDriver = (E.Attributes & kByDriver) != 0;
        const bool ByChild = (E.Attributes & kByChild) != 0;
        if (Driver != nullptr) {
          if (E.Agent != Driver) continue;
          if (ByDriver || ByChild) Bits[I] |= 0x280;
          if (Controller != nullptr && Here.Value == Controller && ByChild) AddTo(E.Controller, 0x480);
          continue;
        }
        if (Here.Value == Controller) {
          if (ByDriver) AddTo(E.Agent, 0x004);
          if (ByChild) {
            AddTo(E.Agent, 0x00C);
            AddTo(E.Controller, 0x480);
          }
        }
        if (E.Controller == Controller && ByChild) {
          Bits[I] |= 0x100;
          AddTo(E.Agent, 0x008);
        }
      }
    }
  }
  return Bits;
}

EFI_HANDLE RandomReference(std::mt19937_64 &Rng, const Database &Db, bool AllowNull) {
  const uint64_t Roll = Pick(Rng, 0, 99);
  if (AllowNull && Roll < 10) return nullptr;
  if (Roll < 22) return &AbsentHandles[Pick(Rng, 0, 2)];
  return Db.Handles[Pick(Rng, 0, Db.Handles.size() - 1)].Value;
}

Database Generate(std::mt19937_64 &Rng, testbed::Testbed &Firmware) {
  Database Db;
  const size_t Count = Pick(Rng, 1, 12);
  for (size_t I = 0; I < Count; ++I) Db.Handles.push_back({Firmware.Handles().CreateHandle("h" + std::to_string(I)), {}});
  for (Handle &Here : Db.Handles) {
    // Distinct protocols in a random order: the database refuses a GUID twice.
    std::vector<size_t> Order(kProtocolCount);
    for (size_t K = 0; K < kProtocolCount; ++K) Order[K] = K;
    std::shuffle(Order.begin(), Order.end(), Rng);
    Order.resize(Pick(Rng, 0, 5));
    for (size_t Known : Order) {
      Protocol P{Known, {}};
      const size_t Entries = Chance(Rng, 40) ? 0 : Pick(Rng, 1, 4);
      for (size_t E = 0; E < Entries; ++E) {
        UINT32 Attributes = static_cast<UINT32>(Pick(Rng, 0, 0x3F));
        if (Chance(Rng, 50)) Attributes = Chance(Rng, 50) ? kByChild : kByDriver | (Chance(Rng, 30) ? 0x20 : 0);
        // A record by child controller always names a controller.
        const bool NeedsController = (Attributes & kByChild) != 0;
        P.Entries.push_back({RandomReference(Rng, Db, true), RandomReference(Rng, Db, !NeedsController), Attributes});
      }
      Here.Protocols.push_back(P);
    }
  }
  for (Handle &Here : Db.Handles) {
    for (const Protocol &P : Here.Protocols) {
      EFI_HANDLE Value = Here.Value;
      EXPECT_EQ(Firmware.Handles().Install(&Value, kProtocols[P.Known].Guid, &AbsentHandles[0]), EFI_SUCCESS);
      testbed::ProtocolRecord *Record = Firmware.Handles().FindProtocol(Here.Value, kProtocols[P.Known].Guid);
      for (const Entry &E : P.Entries) Record->Opens.push_back({E.Agent, E.Controller, E.Attributes, 1});
    }
  }
  return Db;
}

Faults RandomFaults(std::mt19937_64 &Rng, const Database &Db) {
  Faults Fault;
  size_t Protocols = 0;
  for (const Handle &Here : Db.Handles) Protocols += Here.Protocols.size();
  if (Chance(Rng, 15)) Fault.ProtocolsPerHandle = Pick(Rng, 0, Db.Handles.size() - 1);
  if (Chance(Rng, 15) && Protocols > 0) Fault.OpenProtocolInformation = Pick(Rng, 0, Protocols - 1);
  if (Chance(Rng, 2)) Fault.LocateHandleBuffer = true;
  return Fault;
}

std::string Hex(const std::vector<UINT32> &Bits) {
  std::ostringstream Out;
  for (size_t I = 0; I < Bits.size(); ++I) Out << (I ? " " : "") << "h" << I << "=0x" << std::hex << Bits[I] << std::dec;
  return Out.str();
}

TEST(RelationsModel, EveryPairOfRandomDatabasesGetsTheDocumentedBitsAndMatches) {
  model::ForEachRun(25, [](std::mt19937_64 &Rng, testbed::Testbed &Firmware) {
    const Database Db = Generate(Rng, Firmware);
    std::vector<EFI_HANDLE> Candidates = {nullptr, &AbsentHandles[1]};
    for (const Handle &Here : Db.Handles) Candidates.push_back(Here.Value);

    for (EFI_HANDLE Driver : Candidates) {
      for (EFI_HANDLE Controller : Candidates) {
        const std::string Pair = "Driver " + Db.Name(Driver) + ", Controller " + Db.Name(Controller);
        Faults Fault = RandomFaults(Rng, Db);
        const std::vector<UINT32> Expected = ModelRelations(Db, Driver, Controller, Fault);

        UINTN Count = 99;
        EFI_HANDLE *Handles = nullptr;
        UINT32 *Bits = nullptr;
        Fault.Arm(Firmware);
        EFI_STATUS Status = BuildHandleRelations(Driver, Controller, &Count, &Handles, &Bits);
        Firmware.ClearFaults();
        if (Fault.LocateHandleBuffer) {
          EXPECT_EQ(Status, EFI_OUT_OF_RESOURCES) << Pair;
          EXPECT_TRUE(Count == 0 && Handles == nullptr && Bits == nullptr) << Pair;
        } else {
          ASSERT_EQ(Status, EFI_SUCCESS) << Pair;
          ASSERT_EQ(Count, Db.Handles.size()) << Pair;
          std::vector<UINT32> Got(Bits, Bits + Count);
          for (size_t I = 0; I < Count; ++I) EXPECT_EQ(Handles[I], Db.Handles[I].Value) << "database order, " << Pair;
          EXPECT_EQ(Got, Expected) << Pair << ";" << Fault.Describe() << "\n  driver: " << Hex(Got) << "\n  model:  " << Hex(Expected)
                                   << "\ndatabase:" << Db.Describe();
        }
        if (Handles != nullptr) Firmware.BootServices()->FreePool(Handles);
        if (Bits != nullptr) Firmware.BootServices()->FreePool(Bits);

        // The masks the driver asks for, and one taken from a handle's bits.
        std::vector<UINT32> Masks = {0x006, 0x100, 0x480, static_cast<UINT32>(Pick(Rng, 0, 0x7FF))};
        if (!Expected.empty()) Masks.push_back(Expected[Pick(Rng, 0, Expected.size() - 1)]);
        for (UINT32 Mask : Masks) {
          Fault = RandomFaults(Rng, Db);
          const std::vector<UINT32> Model = ModelRelations(Db, Driver, Controller, Fault);
          std::vector<EFI_HANDLE> Want;
          for (size_t I = 0; I < Model.size(); ++I)
            if ((Model[I] & Mask) == Mask) Want.push_back(Db.Handles[I].Value);
          const EFI_STATUS WantStatus = Fault.LocateHandleBuffer ? EFI_OUT_OF_RESOURCES : Want.empty() ? EFI_NOT_FOUND : EFI_SUCCESS;
          if (WantStatus != EFI_SUCCESS) Want.clear();

          UINTN MatchCount = 99;
          EFI_HANDLE *Matches = reinterpret_cast<EFI_HANDLE *>(&Candidates);
          Fault.Arm(Firmware);
          Status = FindRelatedHandles(Driver, Controller, Mask, &MatchCount, &Matches);
          Firmware.ClearFaults();
          std::vector<EFI_HANDLE> Got;
          if (Status == EFI_SUCCESS) Got.assign(Matches, Matches + MatchCount);
          auto Names = [&](const std::vector<EFI_HANDLE> &List) {
            std::string Text;
            for (EFI_HANDLE H : List) Text += " " + Db.Name(H);
            return Text;
          };
          EXPECT_EQ(Status, WantStatus) << Pair << ", mask 0x" << std::hex << Mask;
          EXPECT_EQ(Got, Want) << Pair << ", mask 0x" << std::hex << Mask << std::dec << ";" << Fault.Describe() << "\n  driver:"
                               << Names(Got) << "\n  model: " << Names(Want) << "\ndatabase:" << Db.Describe();
          if (Status != EFI_SUCCESS) {
            EXPECT_EQ(MatchCount, 0u);
            EXPECT_EQ(Matches, nullptr);
          } else {
            Firmware.BootServices()->FreePool(Matches);
          }
        }
        if (::testing::Test::HasFailure()) return;
      }
    }
  });
}

// A question's answer as a caller sees it, the array released.
struct Answer {
  EFI_STATUS Status;
  UINTN Count;
  std::vector<EFI_HANDLE> Handles;
  bool operator==(const Answer &) const = default;
};

Answer Collect(testbed::Testbed &Firmware, EFI_STATUS Status, UINTN Count, EFI_HANDLE *Matches) {
  Answer Got{Status, Count, {}};
  if (Status == EFI_SUCCESS) {
    Got.Handles.assign(Matches, Matches + Count);
    Firmware.BootServices()->FreePool(Matches);
  } else if (Matches != nullptr) {
    ADD_FAILURE() << "an array handed out with a failure";
  }
  return Got;
}

std::string Show(const Database &Db, const Answer &A) {
  std::ostringstream Out;
  Out << "status 0x" << std::hex << A.Status << std::dec << ", count " << A.Count << ":";
  for (EFI_HANDLE H : A.Handles) Out << " " << Db.Name(H);
  return Out.str();
}

// One table per database, asked every (Driver, Controller, Mask) question,
// each answer set beside the model's walk of the same database with the
// same firmware faults as when the table made its snapshot: the same
// per-handle and per-protocol query failures, so the model sees the
// database exactly as the table did. The masks: the three the driver asks,
// none at all, every single bit (those the open records alone give select
// among the handles the rules reach, the others among every handle), and
// two at random.
TEST(RelationsModel, OneTableAnswersEveryQuestionAsAFreshWalk) {
  model::ForEachRun(12, [](std::mt19937_64 &Rng, testbed::Testbed &Firmware) {
    const Database Db = Generate(Rng, Firmware);
    std::vector<EFI_HANDLE> Candidates = {nullptr, &AbsentHandles[1]};
    for (const Handle &Here : Db.Handles) Candidates.push_back(Here.Value);
    std::vector<UINT32> Masks = {RELATION_MASK_MANAGING_DRIVERS, RELATION_MASK_PARENTS, RELATION_MASK_CHILDREN, 0};
    for (UINT32 Bit = 1; Bit <= RELATION_CHILD; Bit <<= 1) Masks.push_back(Bit);
    Masks.push_back(static_cast<UINT32>(Pick(Rng, 0, RELATION_ALL)));
    Masks.push_back(static_cast<UINT32>(Pick(Rng, 0, RELATION_ALL)));
    Faults Fault = RandomFaults(Rng, Db);
    Fault.LocateHandleBuffer = false;

    RelationTable Table;
    uint64_t TableWalks = 0;
    for (EFI_HANDLE Driver : Candidates) {
      for (EFI_HANDLE Controller : Candidates) {
        const std::vector<UINT32> Model = ModelRelations(Db, Driver, Controller, Fault);
        for (UINT32 Mask : Masks) {
          UINTN Count = 99;
          EFI_HANDLE *Matches = reinterpret_cast<EFI_HANDLE *>(&Candidates);
          const bool First = !Table.HasSnapshot();
          if (First) Fault.Arm(Firmware);
          uint64_t Before = Firmware.Calls(testbed::Service::LocateHandleBuffer);
          EFI_STATUS Status = Table.Find(Driver, Controller, Mask, &Count, &Matches);
          TableWalks += Firmware.Calls(testbed::Service::LocateHandleBuffer) - Before;
          Firmware.ClearFaults();
          const Answer FromTable = Collect(Firmware, Status, Count, Matches);

          Answer FromWalk{EFI_NOT_FOUND, 0, {}};
          for (size_t I = 0; I < Model.size(); ++I)
            if ((Model[I] & Mask) == Mask) FromWalk.Handles.push_back(Db.Handles[I].Value);
          if (!FromWalk.Handles.empty()) FromWalk = {EFI_SUCCESS, FromWalk.Handles.size(), FromWalk.Handles};

          EXPECT_EQ(FromTable, FromWalk) << "Driver " << Db.Name(Driver) << ", Controller " << Db.Name(Controller) << ", mask 0x"
                                         << std::hex << Mask << std::dec << ";" << Fault.Describe() << "\n  table: " << Show(Db, FromTable)
                                         << "\n  walk:  " << Show(Db, FromWalk) << "\ndatabase:" << Db.Describe();
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
    EXPECT_EQ(TableWalks, 1u) << "one walk for every question";
  });
}

// A snapshot that fails answers its question as the failed walk does,
// holds nothing, and the next question makes the snapshot.
TEST(RelationsModel, AFailedSnapshotAnswersAsTheFailedWalkAndTheNextQuestionTriesAgain) {
  model::ForEachRun(10, [](std::mt19937_64 &Rng, testbed::Testbed &Firmware) {
    const Database Db = Generate(Rng, Firmware);
    const EFI_HANDLE Controller = Db.Handles[Pick(Rng, 0, Db.Handles.size() - 1)].Value;
    struct Failure {
      const char *What;
      std::function<void()> Arm;
    };
    const Failure Failures[] = {
        {"no snapshot", [&] { Firmware.FailService(testbed::Service::LocateHandleBuffer, EFI_DEVICE_ERROR); }},
        {"no pool for the protocol bits", [&] { Firmware.Pool().FailAllocation(2); }},
    };
    for (const Failure &F : Failures) {
      SCOPED_TRACE(F.What);
      F.Arm();
      UINTN Count = 99;
      EFI_HANDLE *Matches = nullptr;
      const EFI_STATUS WalkStatus = FindRelatedHandles(nullptr, Controller, RELATION_MASK_PARENTS, &Count, &Matches);
      Firmware.ClearFaults();
      Firmware.Pool().FailAllocation(0);
      Collect(Firmware, WalkStatus, Count, Matches);
      ASSERT_TRUE(EFI_ERROR(WalkStatus));

      RelationTable Table;
      const size_t Live = Firmware.Pool().LiveCount();
      F.Arm();
      Count = 99;
      EXPECT_EQ(Table.Find(nullptr, Controller, RELATION_MASK_PARENTS, &Count, &Matches), WalkStatus);
      Firmware.ClearFaults();
      Firmware.Pool().FailAllocation(0);
      EXPECT_EQ(Count, 0u);
      EXPECT_EQ(Matches, nullptr);
      EXPECT_FALSE(Table.HasSnapshot());
      EXPECT_EQ(Firmware.Pool().LiveCount(), Live) << "a failed snapshot holds nothing";

      const uint64_t Walks = Firmware.Calls(testbed::Service::LocateHandleBuffer);
      const EFI_STATUS Status = Table.Find(nullptr, Controller, RELATION_MASK_PARENTS, &Count, &Matches);
      EXPECT_EQ(Firmware.Calls(testbed::Service::LocateHandleBuffer), Walks + 1) << "the next question makes the snapshot";
      EXPECT_TRUE(Table.HasSnapshot());
      const Answer Again = Collect(Firmware, Status, Count, Matches);
      Count = 99;
      Matches = nullptr;
      const EFI_STATUS Fresh = FindRelatedHandles(nullptr, Controller, RELATION_MASK_PARENTS, &Count, &Matches);
      EXPECT_EQ(Again, Collect(Firmware, Fresh, Count, Matches));
    }
  });
}

}  // namespace
