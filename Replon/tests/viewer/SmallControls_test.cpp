// The auto-width combo box, the DVD file list and the folder picker.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include <string>
#include <vector>

#include "Replon/viewer/SmallControls.h"
#include "clientkit/tests/support/QtApp.h"
#include "clientkit/tests/support/RecordingUiServices.h"

using namespace replon;

namespace {

// Checks three small viewer classes by themselves: how wide a combo box's list opens, that a file
// list keeps its order, and what a folder picker returns and where it starts. The picker's dialog
// is answered by recording UI services, so no window waits for a user.
TEST(AutoWidthComboBox, ListWidensToTheLongestItemOnly) {
  clienttest::EnsureQtApp();
  CAutoWidthComboBox box;
  box.resize(120, 24);
  box.showPopup();  // no items: its own width
  box.hidePopup();
  EXPECT_EQ(box.DroppedWidth(), 120);

  box.addItem("short");
  box.OnDropDown();
  EXPECT_EQ(box.DroppedWidth(), 120);  // never narrower than the box

  const int screen = QGuiApplication::primaryScreen()->geometry().width();
  // On a screen 1920 wide this is 490 letters, so at more than 4 pixels each the text is wider
  // than the screen. The width expected below is the full one, not cut to the screen.
  const QString wide(screen / 4 + 10, QChar('W'));
  box.addItem(wide);
  box.showPopup();
  box.hidePopup();
  const QFontMetrics fm(box.font());
  ASSERT_GT(fm.horizontalAdvance(wide), screen);
  EXPECT_EQ(box.DroppedWidth(), fm.horizontalAdvance(wide) + box.style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                                    fm.horizontalAdvance("0"));
}

TEST(DropFiles, KeepsPathsInOrder) {
  CDropFiles files;
  files.AddFile("/b/2.dat");
  files.AddFile("/a/1.dat");
  EXPECT_EQ(files.Files(), std::vector<std::string>({"/b/2.dat", "/a/1.dat"}));
  EXPECT_EQ(files.DataSize(), 0u);
}

// The recording services, also noting the folder each dialog starts in.
class StartFolderUi : public clienttest::CRecordingUiServices {
 public:
  bool FolderDialog(clientkit::HWND owner, const std::string& title, std::string& folder) override {
    // Noted before the base call, which may put the chosen folder into the same string.
    starts.push_back(folder);
    return CRecordingUiServices::FolderDialog(owner, title, folder);
  }
  std::vector<std::string> starts;
};

TEST(BrowseForFolderDlg, ChosenCancelledAndTheStartFolder) {
  StartFolderUi ui;
  ui.AnswerFolderDialog("/media/backup");
  CBrowseForFolderDlg chosen(7, 0x41, "Backup folder", "/home/u");
  EXPECT_EQ(chosen.Browse(), 1);
  EXPECT_EQ(chosen.GetFolder(), "/media/backup");

  // The one answer was used up by the first picker, so this one is cancelled: it returns 2 and
  // keeps its empty start folder.
  CBrowseForFolderDlg cancelled(7, 0x41, "Backup folder", "");
  EXPECT_EQ(cancelled.Browse(), 2);
  EXPECT_EQ(cancelled.GetFolder(), "");
  EXPECT_EQ(ui.starts, std::vector<std::string>({"/home/u", ""}));
  EXPECT_EQ(ui.Calls(), std::vector<std::string>({"FolderDialog|Backup folder", "FolderDialog|Backup folder"}));
}

}  // namespace
