// The viewer's output words over an engine playing small record files,
// with no dialog slot installed: "setting" opens the setting dialog,
// "saveavi" checks the cue range, "saveimage" writes the stamped picture,
// "print" reaches the print seam, and the engine's export notices reach
// their messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <sys/stat.h>

#include <memory>

#include "Replon/app/InstanceTables.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/app/ViewerSettings.h"
#include "Replon/app/VolumeOutMaster.h"
#include "Replon/export/ExportStamp.h"
#include "Replon/tests/engine/PlayerFixture.h"
#include "Replon/viewer/DialogLayout.h"
#include "Replon/viewer/OutputTexts.h"
#include "Replon/viewer/SettingDlg.h"
#include "Replon/viewer/VideoExportDlg.h"
#include "Replon/viewer/ViewerCommands.h"
#include "Replon/viewer/ViewerDlg.h"
#include "Replon/viewer/ViewerGridSeam.h"
#include "Replon/viewer/ViewerOutput.h"
#include "Replon/viewer/ViewerOutputWindows.h"
#include "ViewerFakes.h"
#include "ViewerOnEngine.h"
#include "clientkit/res/ImageStamp.h"
#include "clientkit/tests/support/QtApp.h"
#include "clientkit/tests/support/RecordingUiServices.h"
#include "support/TestRoot.h"

using namespace replon;
namespace ck = clientkit;

namespace {

// Keeps what is drawn; a page of 1000 x 600 at the screen's resolution.
class CRecordingPrinter : public IPrintDevice {
 public:
  struct Drawn {
    QRect target;
    QImage picture;
  };
  explicit CRecordingPrinter(std::vector<Drawn>& drawn) : m_drawn(drawn) {}
  bool CanStretch() override { return true; }
  int PageWidth() override { return 1000; }
  int PageHeight() override { return 600; }
  int DpiX() override { return 96; }
  int DpiY() override { return 96; }
  bool StartDoc(const std::string&) override { return true; }
  bool StartPage() override { return true; }
  bool Draw(const QRect& target, const QImage& picture) override {
    m_drawn.push_back({target, picture.copy()});
    return true;
  }
  bool EndPage() override { return true; }
  bool EndDoc() override { return true; }

 private:
  std::vector<Drawn>& m_drawn;
};

// Pictures of 400 x 300 whose grey level is their packet's number, on the
// engine of an instance of its own; the viewer has no grid window.
class ViewerOutputsTest : public viewertest::CViewerOnEngineTest {
 protected:
  ViewerOutputsTest() {
    clienttest::EnsureQtApp();
    m_width = 400;
    m_height = 300;
    m_player->SetStampers([](const std::string& path, const std::string& ext, const ck::CDateTime& time,
                             const std::string& label) { return AppendImageDigest(path, ext, time, label); },
                          nullptr);
    OpenViewer(static_cast<int>(g_ViewerEngines.size()));
    Values().osd.enabled = 0;
    Values().pos.enabled = 0;
  }
  ViewerSettings& Values() { return m_viewer->Settings()->Values(); }

  void OpenChannel(int level) {
    Attach(0, WriteFile("c0.rec", Frames(10, 5, level, 100)), 1000);
    m_player->Play();
    Tick();
    m_player->Pause();
    Tick();
    // The viewer takes the stream-header notices (and frees their values).
    m_log.Take();
  }
};

TEST_F(ViewerOutputsTest, SaveAviWithoutCuePointsGives219) {
  OpenChannel(90);
  bool shown = false;
  ViewerOutputWindows windows;
  windows.exportDialog = [&](CVideoExportDlg&) {
    shown = true;
    return ck::IDCANCEL;
  };
  m_viewer->SetOutputWindows(windows);
  m_viewer->OnSaveAvi();
  EXPECT_FALSE(shown);
  ASSERT_FALSE(m_ui.Calls().empty());
  EXPECT_EQ(m_ui.Calls().back(), "MessageBox|Error|" + OutputText(kOutTextNoCuePoints) + "|0");

  // With a cue range the export dialog is asked; Cancel exports nothing.
  m_player->Seek(100, TRUE);
  m_player->SetCuePoint(true);
  m_player->Seek(700, TRUE);
  m_player->SetCuePoint(false);
  m_player->RunCommands();
  const size_t calls = m_ui.Calls().size();
  m_viewer->OnSaveAvi();
  EXPECT_TRUE(shown);
  EXPECT_EQ(m_ui.Calls().size(), calls);
  EXPECT_FALSE(m_player->IsExporting());
}

// CaptureType 2 into a folder: "C<channel><time>.bmp", stamped by the engine.
TEST_F(ViewerOutputsTest, SaveImageWritesTheStampedPicture) {
  OpenChannel(90);
  const std::string shots = Path("shots");
  ASSERT_EQ(mkdir(shots.c_str(), 0700), 0);
  Values().captureType = 2;
  Values().captureDirectory = shots;
  Values().imageFormat = "bmp";
  const int ms = m_player->GetPlayTime();
  const std::string name =
      AutoSnapshotName(0, m_player->GetBeginDateTime() + ck::CDateTimeSpan(0, 0, 0, ms / 1000, ms % 1000), "bmp");
  m_viewer->OnSaveImage();
  m_player->RunCommands();
  const std::string file = vigiltest::ReadFile(shots + "/" + name);
  ASSERT_FALSE(file.empty()) << name;
  EXPECT_EQ(file.compare(0, 2, "BM"), 0);
  const ck::StampCheck check = ck::CheckImageStamp(file);
  EXPECT_TRUE(check.found);
  EXPECT_TRUE(check.valid);
}

// Fit to page: the 400 x 300 picture on a 1000 x 600 page is 800 x 600,
// centred across; the selected channel as decoded (OSD and POS off).
TEST_F(ViewerOutputsTest, PrintReachesThePrintSeam) {
  OpenChannel(120);
  std::vector<CRecordingPrinter::Drawn> drawn;
  int asked = 0;
  ViewerOutputWindows windows;
  windows.print.setup = [&](PrintChoice& c) {
    ++asked;
    c.pageMode = 1;
    return true;
  };
  windows.print.printer = [&] { return std::unique_ptr<IPrintDevice>(new CRecordingPrinter(drawn)); };
  windows.print.screenDpiX = windows.print.screenDpiY = 96;
  m_viewer->SetOutputWindows(windows);
  m_viewer->OnPrint();
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].target, QRect(100, 0, 800, 600));
  ASSERT_EQ(drawn[0].picture.size(), QSize(400, 300));
  std::vector<BYTE> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(m_player->GetFrameBitmap(0, pixels, w, h));
  EXPECT_EQ(QColor(drawn[0].picture.pixel(200, 150)), QColor(pixels[2], pixels[1], pixels[0]));
  // The setup cancelled: no printer is asked for.
  windows.print.setup = [](PrintChoice&) { return false; };
  m_viewer->SetOutputWindows(windows);
  m_viewer->OnPrint();
  EXPECT_EQ(drawn.size(), 1u);
}

// The real dialog, modal: OK takes the General page back and the settings
// file holds it; Cancel leaves both.
TEST_F(ViewerOutputsTest, SettingOpensTheDialogAndItsOkSaves) {
  Values().nextInterval = 5;
  struct Answer {
    const char* next;
    bool ok;
    DWORD want;
  } answers[] = {{"42", true, 42}, {"7", false, 42}};
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.next);
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dlg = dynamic_cast<CSettingDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr) return;
      poll.stop();
      seen = true;
      DlgItem<QLineEdit>(&dlg->General(), COptionDlg::IDC_NEXT_INTERVAL)->setText(a.next);
      if (a.ok) {
        dlg->accept();
      } else {
        dlg->reject();
      }
    });
    poll.start(10);
    m_viewer->OnSetting();
    EXPECT_TRUE(seen);
    EXPECT_EQ(Values().nextInterval, a.want);
    CViewerSettingsStore stored([](std::string& address) {
      const ServerEntry* e = ReplonApp().GetCurrentServer();
      if (e == nullptr) return false;
      address = e->address;
      return true;
    });
    stored.LoadSettings();
    EXPECT_EQ(stored.Values().nextInterval, a.want);
  }
}

// 1127 and 1133 posted to the viewer's message window, as the engine does.
TEST_F(ViewerOutputsTest, ExportNoticesReachTheirMessages) {
  ASSERT_NE(m_viewer->Hwnd(), 0u);
  static const char kPath[] = "/v/clip.asf";
  m_ui.AnswerMessageBox(ck::IDNO);
  ck::PostMessage(m_viewer->Hwnd(), kMsgExportEnded, 1, reinterpret_cast<ck::LPARAM>(kPath));
  ck::PostMessage(m_viewer->Hwnd(), kMsgQuickExportRefused, 0, 0);
  m_log.Take();
  std::vector<std::string> boxes;
  for (const std::string& c : m_ui.Calls()) {
    if (c.compare(0, 11, "MessageBox|") == 0) boxes.push_back(c);
  }
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "MessageBox|Confirmation|Export asf file successfully. Do you want to open /v/clip.asf?|36");
  EXPECT_EQ(boxes[1].compare(0, 16, "MessageBox|Error"), 0);
  EXPECT_NE(boxes[1].find("select ASF format"), std::string::npos) << boxes[1];
}

// One overlay for the viewer's life, through a closed and remade window.
TEST_F(ViewerOutputsTest, OneExportOverlay) {
  CExportOverlay* overlay = m_viewer->ExportOverlay();
  ASSERT_NE(overlay, nullptr);
  m_viewer->DestroyWindow();
  ASSERT_TRUE(m_viewer->Create(CViewerDlg::kTemplateId, nullptr));
  EXPECT_EQ(m_viewer->ExportOverlay(), overlay);
}

}  // namespace
