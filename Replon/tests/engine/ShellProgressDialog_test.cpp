// The engine's progress dialog: what it asks the desktop for, a start that
// fails, lines kept until the window shows, and the real Qt window driven
// from the engine's thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <thread>

#include "Replon/engine/ShellProgressDialog.h"
#include "clientkit/tests/support/QtApp.h"
#include "clientkit/tests/support/RecordingUiServices.h"
#include "clientkit/ui/QtUiServices.h"

using replon::CShellProgressDialog;

namespace {

// The calls from the first one that begins with the given text to the end of the log; empty when
// none does.
std::vector<std::string> From(const std::vector<std::string>& calls, const std::string& first) {
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].compare(0, first.size(), first) == 0) return std::vector<std::string>(calls.begin() + i, calls.end());
  return {};
}

TEST(ShellProgressDialog, StartPassesTitleCancelTextOptionsAndCentre) {
  struct Case {
    clientkit::HWND parent;
    BOOL centre;
    bool optionsOn;
    bool centred;
  } cases[] = {
      {0x44, TRUE, true, true}, {0x44, FALSE, false, false}, {0, TRUE, true, false},  // nothing to centre on
  };
  for (const Case& c : cases) {
    // A recorder for each case, so every log starts empty; declared before the dialog, it outlives
    // it and still records what the dialog's destructor calls.
    clienttest::CRecordingUiServices ui;
    {
      CShellProgressDialog d("Exporting", "Cancel Exporting...", 7);
      d.SetAutoTime(c.optionsOn);
      d.SetMinimizable(c.optionsOn);
      d.SetShowProgressBar(c.optionsOn);
      EXPECT_EQ(S_OK, d.Start(c.parent, c.centre));
      EXPECT_EQ(S_OK, d.Start(c.parent, c.centre));  // shown once
    }
    const clientkit::ProgressSpec s = ui.LastProgress();
    EXPECT_EQ("Exporting", s.title);
    EXPECT_EQ("Cancel Exporting...", s.cancelText);
    EXPECT_EQ(7, s.animationId);
    EXPECT_EQ(CShellProgressDialog::kRange, s.range);
    EXPECT_EQ(c.centred, s.centre);
    EXPECT_EQ(c.optionsOn, s.autoTime);
    EXPECT_EQ(c.optionsOn, s.minimizable);
    EXPECT_EQ(c.optionsOn, s.progressBar);
    const auto calls = ui.Calls();
    // One begin for the two starts, a step to 0 although no progress was set, and the end that
    // comes from the dialog leaving its scope.
    EXPECT_EQ((std::vector<std::string>{"ProgressBegin|Exporting|1000", "ProgressStep|0", "ProgressEnd"}), calls);
  }
}

TEST(ShellProgressDialog, AFailedStartLeavesItInertAndNothingIsClosed) {
  clienttest::CRecordingUiServices ui;
  // Has to come before the start it makes fail.
  ui.FailProgressBegin();
  {
    CShellProgressDialog d("Exporting", "Cancel", 0);
    EXPECT_EQ(E_FAIL, d.StartModeless());
    EXPECT_FALSE(d.Started());
    // After the failed start these still answer S_OK, but the log below holds neither a step nor a
    // line.
    EXPECT_EQ(S_OK, d.SetTotal(5, 10));
    EXPECT_EQ(S_OK, d.SetLine(1, "kept"));
    EXPECT_FALSE(d.HasUserCancelled());
  }
  // No ProgressEnd either: the destructor closes only a window that was begun.
  EXPECT_EQ((std::vector<std::string>{"ProgressBegin|Exporting|1000"}), ui.Calls());
  // A later start of another dialog is not refused.
  CShellProgressDialog again("Exporting", "Cancel", 0);
  EXPECT_EQ(S_OK, again.StartModeless());
}

TEST(ShellProgressDialog, LinesSetBeforeTheStartShowWithIt) {
  clienttest::CRecordingUiServices ui;
  CShellProgressDialog d("Searching Database...", "Cancel Searching...", 0);
  EXPECT_EQ(S_OK, d.SetLine(2, "Camera 3"));
  EXPECT_EQ(S_OK, d.SetLine(3, "/tmp/a/b.avi", TRUE));
  EXPECT_EQ(E_FAIL, d.SetLine(0, "x"));
  EXPECT_EQ(E_FAIL, d.SetLine(4, "x"));
  EXPECT_EQ(S_OK, d.SetTotal(250, 1000));
  EXPECT_EQ(S_OK, d.Start(0x10, FALSE));
  EXPECT_EQ(S_OK, d.SetLine(1, "Channel 1"));
  EXPECT_EQ(S_OK, d.SetProgress(3000));  // past the total: the end
  EXPECT_EQ((std::vector<std::string>{"ProgressBegin|Searching Database...|1000", "ProgressLine|2|Camera 3",
                                      "ProgressLine|3|/tmp/a/b.avi|compact", "ProgressStep|250",
                                      "ProgressLine|1|Channel 1", "ProgressStep|1000"}),
            ui.Calls());
}

TEST(ShellProgressDialog, CancelIsSeenFromTheNextStepOn) {
  clienttest::CRecordingUiServices ui;
  // Counted in the window's range of 1000, not in the caller's total: of 100, 49 is step 490 and
  // still short, 50 is step 500 and cancels.
  ui.CancelProgressAt(500);
  CShellProgressDialog d("Exporting", "Cancel", 0);
  EXPECT_FALSE(d.HasUserCancelled());  // not started
  d.SetTotal(0, 100);
  d.Start(0, FALSE);
  d.SetProgress(49);
  EXPECT_FALSE(d.HasUserCancelled());
  d.SetProgress(50);
  EXPECT_TRUE(d.HasUserCancelled());
  d.SetProgress(10);
  EXPECT_TRUE(d.HasUserCancelled());  // stays cancelled
  // The total set before the start is kept and sent by Start, so the first step logged is 0.
  EXPECT_EQ("ProgressStep|0", From(ui.Calls(), "ProgressStep").front());
}

// Polls for up to 20 seconds. qWait runs the event loop between looks, which a plain sleep would
// not, so work queued for this thread gets done.
bool WaitUntil(const std::function<bool()>& f) {
  QElapsedTimer t;
  t.start();
  while (!f()) {
    if (t.elapsed() > 20000) return false;
    QTest::qWait(5);
  }
  return true;
}

TEST(ShellProgressDialog, InTheQtWindowFromTheEngineThreadCentredAndCancelled) {
  clienttest::EnsureQtApp();
  clientkit::CQtUiServices qt;
  clientkit::SetUiServices(&qt);
  QWidget video;
  video.setGeometry(40, 30, 1000, 800);
  video.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&video, 20000));
  const clientkit::HWND hwnd = 0x4242;  // the video window's handle on the message bus
  qt.SetOwnerWidget(hwnd, &video);

  // Held outside both threads' functions: the first creates the dialog, the second asks it and
  // destroys it.
  std::unique_ptr<CShellProgressDialog> d;
  std::thread engine([&] {
    d.reset(new CShellProgressDialog("Exporting", "Cancel Exporting...", 0));
    d->SetLine(2, "Channel 4");
    d->SetTotal(0, 100);
    EXPECT_EQ(S_OK, d->Start(hwnd, TRUE));
    d->SetProgress(40);
  });
  // No events run here while joining, so the dialog's calls must return without waiting for this
  // thread; the window is looked for only afterwards. Its bar then stands at 40 of 100, which is
  // 400 of 1000.
  engine.join();
  ASSERT_TRUE(WaitUntil([&] { return qt.ProgressWindow() && qt.ProgressWindow()->Bar()->value() == 400; }));
  clientkit::CQtProgressWindow* w = qt.ProgressWindow();
  EXPECT_EQ("Exporting", w->windowTitle());
  EXPECT_EQ("Channel 4", w->LineText(2));
  const QRect f = w->frameGeometry();
  // Centred with its frame included: a frame of 400 x 200 would stand at 40 + 300 = 340 and 30 +
  // 300 = 330.
  EXPECT_EQ(QPoint(40 + (1000 - f.width()) / 2, 30 + (800 - f.height()) / 2), f.topLeft());

  QTest::mouseClick(w->CancelButton(), Qt::LeftButton);
  BOOL cancelled = FALSE;
  std::thread again([&] {
    cancelled = d->HasUserCancelled();
    d.reset();
  });
  again.join();
  EXPECT_TRUE(cancelled);
  // The window goes once this thread runs its events, not necessarily by the time the dialog is
  // destroyed.
  EXPECT_TRUE(WaitUntil([&] { return qt.ProgressWindow() == nullptr; }));
  // The services object is local to this test, so it is taken out before it goes.
  clientkit::SetUiServices(nullptr);
}

}  // namespace
