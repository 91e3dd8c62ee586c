// The three forms as the firmware's browser walks them: what each shows,
// the callbacks in the firmware's order, pages, question ids, and what is
// held and let go.
#include <set>

#include "setup_fixture.h"

namespace {

class SetupFormsTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    StartDriver();
    StartSetup();
    EnterFormSet();
  }

  // The prompts of the directory form's entries, without the fixed items.
  std::vector<std::string> Entries() {
    std::vector<std::string> Out;
    for (const std::string &Prompt : Browser->QuestionPrompts()) {
      if (Prompt == "<DIR> ..") continue;
      if (Prompt.rfind("<DIR> ", 0) == 0 || Prompt.rfind("      ", 0) == 0) Out.push_back(Prompt);
    }
    return Out;
  }

  void AddFiles(const std::u16string &Directory, size_t Count) {
    for (size_t I = 0; I < Count; ++I) {
      char16_t Name[16];
      for (int D = 0; D < 4; ++D) Name[D] = static_cast<char16_t>(u'0' + (I / std::vector<int>{1000, 100, 10, 1}[D]) % 10);
      std::u16string File = Directory + u"\\f" + std::u16string(Name, 4) + u".txt";
      Data->AddFile(File);
    }
  }
};

TEST_F(SetupFormsTest, WalksVolumesDirectoriesAndAFile) {
  EXPECT_TRUE(ShowsLine("Volumes")) << Shown();
  EXPECT_TRUE(ShowsLine("BOOT")) << Shown();
  EXPECT_TRUE(ShowsLine("DATA")) << Shown();
  Choose("BOOT");
  EXPECT_EQ(Browser->FormId(), kDirectoryForm);
  EXPECT_TRUE(ShowsLine("BOOT \\")) << Shown();
  // Directories first, then files, each with its size; "." and ".." of the
  // file system are not shown, the form's own ".." is first.
  std::vector<std::string> Expected = {"<DIR> EFI", "      driver.efi           512 bytes", "      hello.efi            512 bytes",
                                       "      notes.txt            12 bytes"};
  EXPECT_EQ(Entries(), Expected) << Shown();
  EXPECT_EQ(Browser->QuestionPrompts().front(), "<DIR> ..");
  Choose("<DIR> EFI");
  EXPECT_TRUE(ShowsLine("BOOT \\EFI")) << Shown();
  EXPECT_EQ(Entries(), std::vector<std::string>{"<DIR> BOOT"});
  Choose("<DIR> BOOT");
  Choose("      BOOTX64.EFI");
  EXPECT_EQ(Browser->FormId(), kFileForm);
  EXPECT_TRUE(ShowsLine("Name | BOOTX64.EFI")) << Shown();
  EXPECT_TRUE(ShowsLine("Path | \\EFI\\BOOT\\BOOTX64.EFI")) << Shown();
  EXPECT_TRUE(ShowsLine("Size | 512 bytes")) << Shown();
  EXPECT_TRUE(ShowsLine("Attributes | archive")) << Shown();
  EXPECT_TRUE(ShowsLine("Device path | ")) << Shown();
  Choose("Back to the directory");
  EXPECT_TRUE(ShowsLine("BOOT \\EFI\\BOOT")) << Shown();
  Choose("<DIR> ..");
  EXPECT_TRUE(ShowsLine("BOOT \\EFI")) << Shown();
  Choose("<DIR> ..");
  Choose("<DIR> ..");
  EXPECT_EQ(Browser->FormId(), kVolumesForm);
}

// FORM_OPEN and RETRIEVE for every callback question of the opened form,
// CHANGING for a REF, FORM_CLOSE for the form left: the order the
// firmware's browser calls in, and each answered as it expects.
TEST_F(SetupFormsTest, AnswersTheBrowsersCallbacksInItsOrder) {
  Browser->ClearLog();
  EFI_QUESTION_ID Boot = Browser->QuestionIds().front();
  Choose("BOOT");
  const std::vector<std::string> &Log = Browser->Log();
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log.front(), "CHANGING " + std::to_string(Boot));
  std::vector<std::string> Kinds;
  for (const std::string &Line : Log) {
    std::string Kind = Line.substr(0, Line.find(' '));
    if (Kinds.empty() || Kinds.back() != Kind) Kinds.push_back(Kind);
    EXPECT_EQ(Line.find("->"), std::string::npos) << Line;
  }
  EXPECT_EQ(Kinds, (std::vector<std::string>{"CHANGING", "FORM_CLOSE", "FORM_OPEN", "RETRIEVE"}));
  // An action: CHANGING, then CHANGED.
  Browser->ClearLog();
  Choose(".efi files only");
  EXPECT_EQ(Browser->Log()[0].rfind("CHANGING", 0), 0u);
  EXPECT_EQ(Browser->Log()[1].rfind("CHANGED", 0), 0u);
  // What the model does not take it leaves to the browser.
  ASSERT_NE(Browser->Reopenings(), 0u);
}

// Opening the volume form lists afresh, and the update that causes makes
// the browser open it again: the same bytes then are not published again,
// so that second opening is the last.
TEST_F(SetupFormsTest, AnUpdateWithTheSameBytesIsSkipped) {
  UINTN Skipped = Setup->SkippedUpdates();
  Browser->Back();
  EnterFormSet();
  EXPECT_GT(Setup->SkippedUpdates(), Skipped);
  EXPECT_LE(Browser->Reopenings(), 2u);
  // A volume that went between two openings of the form is gone from it.
  Browser->Back();
  Data.reset();
  EnterFormSet();
  EXPECT_FALSE(ShowsLine("DATA")) << Shown();
}

TEST_F(SetupFormsTest, QuestionIdsChangeBetweenListings) {
  std::vector<EFI_QUESTION_ID> Volumes = Browser->QuestionIds();
  Choose("BOOT");
  std::vector<EFI_QUESTION_ID> Root = Browser->QuestionIds();
  Choose("<DIR> EFI");
  std::vector<EFI_QUESTION_ID> Efi = Browser->QuestionIds();
  auto Disjoint = [](const std::vector<EFI_QUESTION_ID> &A, const std::vector<EFI_QUESTION_ID> &B) {
    std::set<EFI_QUESTION_ID> Seen(A.begin(), A.end());
    for (EFI_QUESTION_ID Id : B) {
      if (Seen.count(Id) != 0) return false;
    }
    return true;
  };
  EXPECT_TRUE(Disjoint(Volumes, Root));
  EXPECT_TRUE(Disjoint(Root, Efi));
  // So the browser cannot put the selection on an entry of the listing
  // before: it lands on the first question.
  EXPECT_EQ(Browser->Selected(), Efi.front());
  // A callback for a question of an earlier listing changes nothing.
  Browser->ChooseId(Root.back());
  EXPECT_TRUE(ShowsLine("BOOT \\EFI")) << Shown();
}

// Pages of kPageEntries entries: "Next page" on every page but the last,
// "Previous page" on every page but the first, and the entries of each.
TEST_F(SetupFormsTest, PagesADirectoryAtItsEdges) {
  struct Case {
    size_t Files;
    size_t Pages;
    size_t LastPageEntries;
  } const Cases[] = {
      {kPageEntries - 1, 1, kPageEntries - 1},
      {kPageEntries, 1, kPageEntries},
      {kPageEntries + 1, 2, 1},
      {2 * kPageEntries, 2, kPageEntries},
      {2 * kPageEntries + 7, 3, 7},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(std::to_string(C.Files) + " files");
    // A volume of its own, while the form set holds no root of the last.
    for (int Esc = 0; Esc < 16 && Browser->InFormSet(); ++Esc) Browser->Back();
    ASSERT_FALSE(Browser->InFormSet());
    Data = std::make_unique<testbed::FileSystem>(Firmware, u"DATA");
    Data->AddDirectory(u"\\big");
    AddFiles(u"\\big", C.Files);
    EnterFormSet();
    Choose("DATA");
    Choose("<DIR> big");
    std::string First;
    for (size_t Page = 1; Page <= C.Pages; ++Page) {
      SCOPED_TRACE("page " + std::to_string(Page));
      std::vector<std::string> Shown = Entries();
      bool Last = Page == C.Pages;
      EXPECT_EQ(Shown.size(), Last ? C.LastPageEntries : kPageEntries);
      EXPECT_EQ(ShowsLine("Previous page"), Page > 1);
      EXPECT_EQ(ShowsLine("Next page"), !Last);
      if (C.Pages > 1) EXPECT_TRUE(ShowsLine("Entries: " + std::to_string(C.Files) + ", page " + std::to_string(Page) + " of "));
      // Each page starts where the one before ended, in order.
      if (!First.empty()) EXPECT_LT(First, Shown.front());
      First = Shown.back();
      if (!Last) Choose("Next page");
    }
    if (C.Pages > 1) {
      Choose("Previous page");
      EXPECT_EQ(Entries().size(), kPageEntries);
    }
    Choose("<DIR> ..");
    Choose("<DIR> ..");
    EXPECT_EQ(Browser->FormId(), kVolumesForm);
    EXPECT_EQ(Data->OpenCount(), 1u) << "the volume form holds only the root";
  }
}

TEST_F(SetupFormsTest, TheFilterShowsOnlyImages) {
  Choose("BOOT");
  Choose(".efi files only: off");
  EXPECT_TRUE(ShowsLine(".efi files only: on")) << Shown();
  EXPECT_EQ(Entries(), (std::vector<std::string>{"<DIR> EFI", "      driver.efi           512 bytes", "      hello.efi            512 bytes"}));
  Choose(".efi files only: on");
  EXPECT_EQ(Entries().size(), 4u);
}

// Leaving a form for the one above lets go of what it held; leaving the
// form set lets go of the volumes and their roots.
TEST_F(SetupFormsTest, ReleasesEveryListWhenItsFormCloses) {
  Choose("BOOT");
  Choose("<DIR> EFI");
  Choose("<DIR> BOOT");
  EXPECT_GT(Boot->OpenCount(), 0u);
  // Esc on a directory goes up a level, to the directory form again.
  Browser->Back();
  EXPECT_TRUE(ShowsLine("BOOT \\EFI")) << Shown();
  EXPECT_FALSE(ShowsLine("BOOT \\EFI\\BOOT")) << Shown();
  Browser->Back();
  EXPECT_TRUE(ShowsLine("BOOT \\")) << Shown();
  Browser->Back();
  EXPECT_EQ(Browser->FormId(), kVolumesForm);
  EXPECT_FALSE(Setup->Menu().InDirectory());
  Browser->Back();  // out of the form set
  EXPECT_FALSE(Browser->InFormSet());
  EXPECT_EQ(Boot->OpenCount(), 0u);
  EXPECT_EQ(Data->OpenCount(), 0u);
  EXPECT_EQ(Setup->Menu().VolumeCount(), 0u);
}

TEST_F(SetupFormsTest, AFailedListingShowsItsStatusAndTheWayBack) {
  Choose("DATA");
  Data->RemoveMedium();
  Choose("<DIR> big");
  EXPECT_TRUE(ShowsLine("Cannot list \\big: " + Words(EFI_MEDIA_CHANGED) + " (EFI_MEDIA_CHANGED)")) << Shown();
  EXPECT_EQ(Browser->QuestionPrompts().front(), "<DIR> ..");
  Choose("<DIR> ..");
  EXPECT_EQ(Browser->FormId(), kDirectoryForm);
  Choose("<DIR> ..");
  EXPECT_EQ(Browser->FormId(), kVolumesForm);
}

// The pool running out in the middle of a listing: said in words, nothing
// held, and the forms still work once the pool is back.
TEST_F(SetupFormsTest, ThePoolRunningOutIsShownInWords) {
  bool SawFailure = false;
  for (unsigned Nth = 1; Nth <= 12; ++Nth) {
    SCOPED_TRACE("allocation " + std::to_string(Nth));
    Firmware.Pool().FailAllocation(Nth);
    Choose("BOOT");
    Firmware.Pool().FailAllocation(0);
    for (const std::string &Line : Browser->Screen()) SawFailure = SawFailure || Line.find("EFI_OUT_OF_RESOURCES") != std::string::npos;
    // Esc always leads back, whatever the forms could be rebuilt to.
    Browser->Back();
    ASSERT_EQ(Browser->FormId(), kVolumesForm) << Shown();
  }
  EXPECT_TRUE(SawFailure);
  Choose("BOOT");
  EXPECT_EQ(Entries().size(), 4u) << Shown();
}

}  // namespace
