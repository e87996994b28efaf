// The export dialog driven offscreen: the path's extension follows the
// format, the OSD and POS boxes follow the viewer's overlays and the
// format, the six profiles with entry 4 chosen, and what OK hands over.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "Replon/app/InstanceTables.h"
#include "Replon/export/ExportProfiles.h"
#include "Replon/viewer/SmallControls.h"
#include "Replon/viewer/VideoExportDlg.h"
#include "Replon/viewer/ViewerOutput.h"
#include "clientkit/tests/support/QtApp.h"
#include "support/RecordingUiServices.h"

using replon::CVideoExportDlg;

namespace {

class ExportDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    clienttest::EnsureQtApp();
    replon::ResetInstanceSwitches(*replon::GetInstanceSwitches(0));
  }
  // The entries: ASF, AVI (Microsoft Video 1), AVI (original format).
  static void ChooseFormat(CVideoExportDlg& dlg, int entry) {
    dlg.FormatBox()->setCurrentIndex(entry);
    dlg.OnFormatChange();
  }
  clienttest::CRecordingUiServices m_ui;
};

TEST(ExportExtension, FollowsTheKind) {
  const struct {
    const char* path;
    int kind;
    const char* want;
  } cases[] = {
      {"clip", 0, "clip.asf"},
      {"clip.asf", 1, "clip.avi"},
      {"clip.avi", 2, "clip.avi"},
      {"C:\\dir.2\\clip", 0, "C:\\dir.2\\clip.asf"},
      {"/tmp/dir.2/clip", 0, "/tmp/dir.2/clip.asf"},
      {"movie.mpeg4", 0, "movie.asf"},
      {"MOVIE.ASF", 0, "MOVIE.ASF"},
      {"a.b.c", 1, "a.b.avi"},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CVideoExportDlg::FixExtension(c.path, c.kind), c.want) << c.path << " " << c.kind;
  }
}

TEST_F(ExportDialogTest, ProfilesAndFormats) {
  CVideoExportDlg dlg;
  dlg.show();
  ASSERT_EQ(dlg.ProfileBox()->count(), replon::kExportProfileCount);
  EXPECT_EQ(dlg.ProfileBox()->currentIndex(), 4);
  for (int i = 0; i < replon::kExportProfileCount; ++i) {
    EXPECT_EQ(dlg.ProfileBox()->itemText(i).toStdString(), replon::GetExportProfile(i).name);
  }
  EXPECT_EQ(replon::ExportProfileText(replon::GetExportProfile(4)), "{0F10D9D3-3B04-4FB0-A3D3-88D4AC854ACC}");
  ASSERT_EQ(dlg.FormatBox()->count(), 3);
  EXPECT_EQ(dlg.FormatBox()->itemText(0), "ASF");
  EXPECT_EQ(dlg.FormatBox()->itemText(1), "AVI (Microsoft Video 1)");
  EXPECT_EQ(dlg.FormatBox()->itemText(2), "AVI (original format)");
  EXPECT_TRUE(dlg.ProfileBox()->isEnabled());
  ChooseFormat(dlg, 1);
  EXPECT_FALSE(dlg.ProfileBox()->isEnabled());
  EXPECT_FALSE(dlg.PosBox()->isVisible());

  // Without the export-format switches only the original AVI is offered.
  replon::GetInstanceSwitches(1)->exportFormat[0] = replon::GetInstanceSwitches(1)->exportFormat[1] = 0;
  CVideoExportDlg only;
  only.SetInstance(1);
  only.show();
  ASSERT_EQ(only.FormatBox()->count(), 1);
  EXPECT_EQ(only.m_nExportKind, CVideoExportDlg::kAviOriginal);
  replon::ResetInstanceSwitches(*replon::GetInstanceSwitches(1));
}

// A path typed, then formats chosen in turn: the path's extension and the
// OSD and POS boxes after each step.
TEST_F(ExportDialogTest, PathAndEnableFollowTheFormat) {
  const struct {
    BOOL viewerOsd, viewerPos;
    const char* typed;
    int entry;  // -1: as opened
    const char* path;
    bool osdEnabled, osdChecked, posEnabled;
  } cases[] = {
      {1, 1, "", -1, "", true, true, true},
      {1, 1, "clip", 0, "clip.asf", true, true, true},
      {1, 1, nullptr, 2, "clip.avi", false, false, false},  // original AVI clears both
      {1, 1, nullptr, 0, "clip.asf", true, true, true},     // and ASF gives back the start values
      {1, 1, "movie.mpeg4", 0, "movie.asf", true, true, true},
      {1, 1, "C:\\dir.2\\clip", 1, "C:\\dir.2\\clip.avi", true, true, true},
      {0, 1, "", -1, "", false, false, true},      // the viewer's OSD off
      {0, 1, "x", 1, "x.avi", true, false, true},  // enabled again, still unchecked
      {0, 0, "", -1, "", false, false, false},
      {0, 0, "y", 0, "y.asf", true, false, true},
  };
  std::unique_ptr<CVideoExportDlg> dlg;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.viewerOsd << c.viewerPos << " " << (c.typed ? c.typed : "-") << " "
                                    << c.entry);
    if (c.entry == -1) {
      dlg.reset(new CVideoExportDlg);
      dlg->SetOverlaysEnabled(c.viewerOsd, c.viewerPos);
      dlg->show();
    }
    if (c.typed) dlg->PathEdit()->setText(QString::fromUtf8(c.typed));
    if (c.entry >= 0) ChooseFormat(*dlg, c.entry);
    EXPECT_EQ(dlg->PathEdit()->text().toStdString(), c.path);
    EXPECT_EQ(dlg->OsdBox()->isEnabled(), c.osdEnabled);
    EXPECT_EQ(dlg->OsdBox()->isChecked(), c.osdChecked);
    EXPECT_EQ(dlg->PosBox()->isEnabled(), c.posEnabled);
  }
}

TEST_F(ExportDialogTest, OkHandsOverTheChoices) {
  CVideoExportDlg dlg;
  dlg.show();
  // An empty path: the message, and the dialog stays.
  dlg.accept();
  EXPECT_EQ(m_ui.Calls().back(), "MessageBox|Error|File name cannot be empty.|16");
  EXPECT_TRUE(dlg.isVisible());

  // ASF with audio asks first; No keeps the dialog open.
  dlg.PathEdit()->setText("out");
  dlg.AudioBox()->setChecked(true);
  m_ui.AnswerMessageBox(clientkit::IDNO);
  dlg.accept();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_NE(m_ui.Calls().back().find("MessageBox|Warning|The exported (ASF with audio)"), std::string::npos);
  m_ui.AnswerMessageBox(clientkit::IDYES);
  dlg.accept();
  EXPECT_EQ(dlg.result(), clientkit::IDOK);
  EXPECT_EQ(dlg.m_strPath, "out.asf");
  EXPECT_EQ(dlg.m_nExportKind, CVideoExportDlg::kAsf);
  EXPECT_TRUE(dlg.m_bExportAudio);
  EXPECT_TRUE(dlg.m_bExportOsd);
  EXPECT_EQ(dlg.m_nProfile, 4);
  ASSERT_EQ(dlg.m_codecData.size(), 16u);
  EXPECT_EQ(replon::FindExportProfile(dlg.m_codecData), &replon::GetExportProfile(4));

  // The original AVI: no codec data, no overlays.
  CVideoExportDlg avi;
  avi.show();
  avi.PathEdit()->setText("keep.asf");
  ChooseFormat(avi, 2);
  avi.accept();
  EXPECT_EQ(avi.m_strPath, "keep.avi");
  EXPECT_TRUE(avi.m_codecData.empty());
  EXPECT_FALSE(avi.m_bExportOsd);
  EXPECT_EQ(avi.m_nExportKind, CVideoExportDlg::kAviOriginal);
}

}  // namespace

namespace {

// The engine's notices: the question names the file (ASF in an ASF's
// text), Yes opens it; a failed export asks nothing; 1133's message.
TEST(ExportNotices, FinishedAndFormatError) {
  clienttest::CRecordingUiServices ui;
  const struct {
    int success;
    const char* path;
    int answer;
    const char* question;  // nullptr: none
    bool opened;
  } cases[] = {
      {1, "/v/a.avi", clientkit::IDYES, "Export avi file successfully. Do you want to open /v/a.avi?", true},
      {1, "/v/b.ASF", clientkit::IDNO, "Export asf file successfully. Do you want to open /v/b.ASF?", false},
      {0, "/v/c.avi", clientkit::IDYES, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const size_t before = ui.Calls().size();
    if (c.question) ui.AnswerMessageBox(c.answer);
    replon::OnExportEnded(static_cast<clientkit::WPARAM>(c.success), c.path);
    const auto calls = ui.Calls();
    std::vector<std::string> want;
    if (c.question) want.push_back(std::string("MessageBox|Confirmation|") + c.question + "|36");
    if (c.opened) want.push_back(std::string("ShellOpen|") + c.path);
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end()), want);
  }
  replon::OnExportFormatError();
  EXPECT_EQ(ui.Calls().back(),
            "MessageBox|Error|The format of selected video is not supported by the function of exporting AVI "
            "(original format) file, please select ASF format to export video.|16");
}

}  // namespace

namespace {

// The recording services, also noting where each save or open dialog starts.
class StartFolders : public clienttest::CRecordingUiServices {
 public:
  bool SaveFileDialog(clientkit::HWND owner, clientkit::FileDialogSpec& spec, std::string& path) override {
    starts.push_back(spec.folder + "|" + spec.fileName);
    return CRecordingUiServices::SaveFileDialog(owner, spec, path);
  }
  std::vector<std::string> starts;
};

}  // namespace

// Browse starts in the user's home, or beside a path already named; never
// in the folder the program was started from.
TEST(ExportBrowse, StartsInTheHomeOrBesideThePathNamed) {
  clienttest::EnsureQtApp();
  const char* home = getenv("HOME");
  ASSERT_NE(home, nullptr);
  StartFolders ui;
  CVideoExportDlg dlg;
  dlg.OnBrowse();
  dlg.PathEdit()->setText("/srv/clips/gate.avi");
  dlg.OnBrowse();
  EXPECT_EQ(ui.starts, (std::vector<std::string>{std::string(home) + "|", "/srv/clips|gate.avi"}));
}

// Every button says what it is, and the title shows whole.
TEST(ExportDialogLook, ButtonsNamedAndTheTitleWhole) {
  clienttest::EnsureQtApp();
  CVideoExportDlg dlg;
  dlg.show();
  for (QPushButton* b : dlg.findChildren<QPushButton*>())
    EXPECT_FALSE(b->text().isEmpty()) << "button " << b->objectName().toStdString() << " has no text";
  EXPECT_GE(dlg.width(), dlg.fontMetrics().horizontalAdvance(dlg.windowTitle()) + 120) << "the title is cut";
}
