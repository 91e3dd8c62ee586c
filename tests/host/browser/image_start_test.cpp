// Choosing a .efi file: the file screen offers to start it, Enter loads it
// from its whole device path and starts it, and the browser comes back on
// the same directory saying what the image returned.
#include "browser_session_fixture.h"
#include "image_start.h"
#include "testbed/device_path_nodes.h"

namespace {

using Shown = std::vector<std::string>;
using K = BrowserKey;

// Volume's path with a file-path node for File behind it: what LoadImage
// must be given for a file of that volume.
std::vector<UINT8> PathOfFile(const testbed::FileSystem &Volume, const std::u16string &File) {
  std::vector<UINT8> Nodes(Volume.DevicePath().begin(), Volume.DevicePath().end() - 4);
  return testbed::Terminated(testbed::Join(Nodes, testbed::FilePathNode(File)));
}

std::vector<UINT8> Bytes(const EFI_DEVICE_PATH_PROTOCOL *Path, size_t Size) {
  const auto *First = reinterpret_cast<const UINT8 *>(Path);
  return std::vector<UINT8>(First, First + Size);
}

TEST_F(BrowserTest, AnImageFileOffersToStartAndEnterAsksForItsWholePath) {
  StartBrowser();
  Press({K::Down, K::Open, K::Down, K::Open});  // DATA, x.efi
  ASSERT_EQ(Model.View(), BrowserView::File);
  std::vector<UINT8> Want = PathOfFile(*Data, u"\\x.efi");
  ASSERT_NE(Model.ImagePath(), nullptr);
  EXPECT_EQ(Bytes(Model.ImagePath(), Want.size()), Want);
  EXPECT_EQ(Row(23), "A UEFI image: Enter starts it, and the browser comes back when it returns.");
  EXPECT_EQ(Row(24), "Up/Down: choose   Enter: do it   Any other key: back to the directory   Q: quit");
  EXPECT_EQ(Model.HandleKey(K::Open), BrowserAction::StartImage);
  EXPECT_EQ(Model.View(), BrowserView::File);  // until the image has run

  // It ran: back on the directory, listed again, and what it returned said.
  EFI_FILE_PROTOCOL *Before = Model.Level(0).Entries.List->Context.FileHandle;
  Model.ImageReturned(ImageRun{true, EFI_SUCCESS});
  ExpectOwnedHandlesOnly();
  EXPECT_EQ(Model.View(), BrowserView::Directory);
  EXPECT_NE(Model.Level(0).Entries.List->Context.FileHandle, Before);
  EXPECT_EQ(ListShown(), (Shown{"  <DIR> ..", ">       x.efi"}));
  EXPECT_EQ(Row(23), "x.efi ran and returned success (EFI_SUCCESS)");
  EXPECT_EQ(Model.ImagePath(), nullptr);
}

TEST_F(BrowserTest, OnlyImageNamesAreOfferedAndOtherKeysGoBack) {
  StartBrowser();
  Press({K::Open, K::End, K::Open});  // readme
  ASSERT_EQ(Model.View(), BrowserView::File);
  EXPECT_EQ(Model.ImagePath(), nullptr);
  EXPECT_EQ(Row(24), "Any key: back to the directory   Q: quit");
  EXPECT_EQ(Model.HandleKey(K::Open), BrowserAction::Stay);
  EXPECT_EQ(Model.View(), BrowserView::Directory);
  // ".EFI" in capitals is an image too; Esc leaves the offer.
  Press({K::Home, K::Down, K::Down, K::Open, K::Down, K::Open, K::Down, K::Open});  // \EFI\BOOT\BOOTX64.EFI
  ASSERT_EQ(Row(0), "File: BOOTX64.EFI");
  EXPECT_NE(Model.ImagePath(), nullptr);
  EXPECT_EQ(Model.HandleKey(K::Back), BrowserAction::Stay);
  EXPECT_EQ(Model.View(), BrowserView::Directory);
  // A failed load is said as such.
  Press({K::Open});
  Model.ImageReturned(ImageRun{false, EFI_LOAD_ERROR});
  EXPECT_EQ(Row(23), "BOOTX64.EFI did not load: the image did not load (EFI_LOAD_ERROR)");
}

// The whole way on the testbed's console, with a loadable image.
class ImageSessionTest : public BrowserSessionTest {
 protected:
  // To x.efi on DATA, its file screen, and Enter.
  void ChooseAndStart() {
    Screen.QueueScan(SCAN_DOWN);
    Screen.QueueText(u"\n");
    Screen.QueueScan(SCAN_DOWN);
    Screen.QueueText(u"\n\n");
  }

  testbed::Console &Screen = Firmware.Console();
};

TEST_F(ImageSessionTest, TheImageGetsTheConsoleAndTheBrowserComesBackOnTheSameDirectory) {
  struct Seen {
    EFI_HANDLE Parent = nullptr;
    INT32 Mode = -1;
    bool Cursor = false;
    std::string ScreenAtStart;
    CHAR16 Key = 0;
  } Inside;
  Firmware.Images().AddLoadable(PathOfFile(*Data, u"\\x.efi"), [&](EFI_HANDLE Started, EFI_SYSTEM_TABLE *Table) {
    Inside.Parent = Firmware.Images().LoadedImage(Started)->ParentHandle;
    Inside.Mode = Table->ConOut->Mode->Mode;
    Inside.Cursor = Table->ConOut->Mode->CursorVisible != 0;
    Inside.ScreenAtStart = Screen.ScreenText();
    Table->ConOut->OutputString(Table->ConOut, const_cast<CHAR16 *>(u"Hello from x.efi. Press a key."));
    UINTN Index = 0;
    Table->BootServices->WaitForEvent(1, &Table->ConIn->WaitForKey, &Index);
    EFI_INPUT_KEY Key{};
    Table->ConIn->ReadKeyStroke(Table->ConIn, &Key);
    Inside.Key = Key.UnicodeChar;
    return EFI_SUCCESS;
  });
  ChooseAndStart();
  Screen.QueueText(u"k");  // for the image
  Screen.QueueText(u"q");
  ASSERT_EQ(Run(u"size=100x30"), EFI_SUCCESS);
  EXPECT_EQ(Firmware.Images().Started(), std::vector<size_t>{0});
  // Started by the browser, in the firmware's mode (the browser draws in
  // 100x31), on a clear screen with the cursor on; and it had its key.
  EXPECT_EQ(Inside.Parent, Image);
  EXPECT_EQ(Inside.Mode, 0);
  EXPECT_TRUE(Inside.Cursor);
  EXPECT_EQ(Inside.ScreenAtStart, "");
  EXPECT_EQ(Inside.Key, u'k');
  // Back: the directory drawn whole again in the browser's mode, with the
  // image's status.
  const std::vector<std::string> &Screens = Screen.ScreensAtKeys();
  ASSERT_EQ(Screens.size(), 7u);
  EXPECT_EQ(Screens[5], "Hello from x.efi. Press a key.");
  const std::string &After = Screens[6];
  EXPECT_EQ(After.substr(0, 2), "\\\n");
  EXPECT_NE(After.find(">       x.efi"), std::string::npos);
  EXPECT_NE(After.find("x.efi ran and returned success (EFI_SUCCESS)"), std::string::npos);
  EXPECT_EQ(std::count(After.begin(), After.end(), '\n'), 29);
}

TEST_F(ImageSessionTest, AnImageThatDoesNotLoadIsSaidAndNothingIsLeftLoaded) {
  struct Case {
    EFI_STATUS LoadStatus;
    const char *Said;
  } Cases[] = {
      {EFI_LOAD_ERROR, "x.efi did not load: the image did not load (EFI_LOAD_ERROR)"},
      // Loaded, refused: the browser unloads it (the leak check counts it).
      {EFI_SECURITY_VIOLATION, "x.efi did not load: refused by the security policy (EFI_SECURITY_VIOLATION)"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Said);
    Firmware.Images().AddLoadable(PathOfFile(*Data, u"\\x.efi"), nullptr, testbed::ImageKind::Application, C.LoadStatus);
    ChooseAndStart();
    Screen.QueueText(u"q");
    ASSERT_EQ(Run(u"size=80x25"), EFI_SUCCESS);
    EXPECT_NE(Screen.ScreensAtKeys().back().find(C.Said), std::string::npos) << Screen.ScreensAtKeys().back();
    EXPECT_EQ(Firmware.Images().UnstartedCount(), 0u);
    EXPECT_TRUE(Firmware.Images().Started().empty());
  }
}

TEST_F(ImageSessionTest, AnImageThatIsNotLoadableAtAllIsSaid) {
  // No loadable for the path: the firmware finds no image there.
  ChooseAndStart();
  Screen.QueueText(u"q");
  ASSERT_EQ(Run(u"size=80x25"), EFI_SUCCESS);
  EXPECT_NE(Screen.ScreensAtKeys().back().find("x.efi did not load: not found (EFI_NOT_FOUND)"), std::string::npos);
}

}  // namespace
