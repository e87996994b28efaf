// The backup windows on the offscreen platform: the choice dialog hands its
// controls to the model and closes only on an accepted OK; the transfer
// window follows the model to "Done".
#include "Replon/backup/BackupWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>
#include <QDateEdit>
#include <QTimeEdit>
#include <QTimer>

#include "Replon/tests/backup/BackupPeer.h"
#include "Replon/tests/support/FastTimings.h"
#include "clientkit/tests/support/QtApp.h"
#include "clientkit/tests/support/RecordingUiServices.h"
#include "clientkit/tests/support/TempFolder.h"

namespace {

QWidget* Modal() { return QApplication::activeModalWidget(); }

// Runs step on the modal window once one is up.
void WhenShown(std::function<void(QWidget*)> step) {
  QTimer::singleShot(10, [step] {
    if (QWidget* w = Modal()) {
      step(w);
    } else {
      WhenShown(step);
    }
  });
}

TEST(BackupWindows, DialogClosesOnlyOnAnAcceptedOk) {
  clienttest::EnsureQtApp();
  clienttest::CRecordingUiServices ui;
  replon::BackupDlgSource s;
  s.cameraCount = 16;
  s.begin = CDateTime(2012, 4, 6, 10, 0, 0);
  s.end = CDateTime(2012, 4, 6, 11, 0, 0);
  s.engineMask = 0x2;
  replon::CBackupDlg model(s);
  model.m_nMedia = 2;
  int oks = 0;
  WhenShown([&](QWidget* w) {
    // A day field and its time stand apart: a click just short of the
    // time does not change the day.
    for (const char* day : {"startDate", "endDate"}) {
      QWidget* date = w->findChild<QDateEdit*>(day);
      QWidget* time = w->findChild<QTimeEdit*>(std::string(day) == "startDate" ? "startTime" : "endTime");
      EXPECT_GE(time->mapTo(w, QPoint(0, 0)).x() - date->mapTo(w, QPoint(date->width(), 0)).x(), 12) << day;
    }
    // The folder button is a folder's picture with its picker's title as
    // its tip, not a row of dots.
    auto* browse = w->findChild<QPushButton*>("browse");
    EXPECT_EQ(browse->text().toStdString(), "");
    EXPECT_FALSE(browse->icon().isNull());
    EXPECT_EQ(browse->toolTip().toStdString(), "Please select directory for backup");
    // Camera 2 off: OK warns and the window stays.
    w->findChild<QCheckBox*>("camera1")->click();
    w->findChild<QPushButton*>("ok")->click();
    ++oks;
    EXPECT_TRUE(w->isVisible());
    w->findChild<QCheckBox*>("camera1")->click();
    w->findChild<QTimeEdit*>("endTime")->setTime(QTime(10, 30, 0));
    w->findChild<QPushButton*>("ok")->click();
    ++oks;
  });
  EXPECT_TRUE(replon::ShowBackupDialog(model));
  EXPECT_EQ(2, oks);
  EXPECT_EQ(0x2u, model.m_cameraMask);
  EXPECT_TRUE(CDateTime(2012, 4, 6, 10, 30, 0) == model.m_end);
  ASSERT_EQ(1u, ui.Calls().size());
  EXPECT_NE(std::string::npos, ui.Calls()[0].find("No camera is selected"));
}

TEST(BackupWindows, TransferWindowFollowsTheModelToDone) {
  clienttest::EnsureQtApp();
  clienttest::CRecordingUiServices ui;
  clienttest::CTempFolder tmp("t94a-window");
  backuptest::CBackupPeer peer;
  peer.Add("20120406/a.log", "first");
  peer.Add("20120406/b.log", "second");
  replon::CBackupProgressDlg model;
  model.SetTimings(playertest::FastQvppTimings(), replon::BackupProgressTimings());
  ASSERT_TRUE(model.Setup("127.0.0.1", static_cast<DWORD>(peer.Port()), 77, tmp.Path(), CDateTime(2012, 4, 6, 0, 0, 0),
                          CDateTime(2012, 4, 6, 1, 0, 0), 1, 0, 0, 0, 0, 0, FALSE, nullptr));
  // The window goes with the done box, nobody pressing "Done".
  bool shown = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] { shown = shown || Modal() != nullptr; });
  watch.start(5);
  QTimer guard;  // a window that stays is closed as a user would
  bool stayed = false;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    stayed = true;
    if (QWidget* w = Modal()) w->close();
  });
  guard.start(10000);
  EXPECT_EQ(0, replon::ShowBackupProgress(model));
  watch.stop();
  guard.stop();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(stayed);
  EXPECT_TRUE(model.Closed());
  EXPECT_EQ(clientkit::IDCANCEL, model.ClosedWith());
  EXPECT_EQ(nullptr, Modal());
  ASSERT_EQ(1u, ui.Calls().size());
  EXPECT_EQ(0u, ui.Calls()[0].find("MessageBox|Backup|Backup recorded video/audio done (0.1 MB)")) << ui.Calls()[0];
  const std::vector<replon::BackupRow> rows = model.Rows();
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ("Done", rows[1].status);
  EXPECT_EQ("second", backuptest::ReadAll(tmp.Path() + "/20120406/b.log"));
}

}  // namespace
