// The Qt progress window: placement on its owner, its options, lines, the
// time-left estimate, cancelling, and calls from a thread other than the
// GUI's.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <QPushButton>
#include <QWidget>
#include <thread>

#include "base/QvClock.h"
#include "clientkit/tests/ui/UiTestSupport.h"
#include "clientkit/ui/QtUiServices.h"

using namespace clientkit;

namespace {

// Checks the Qt side of the services a client engine calls: progress windows, message boxes and
// file filters. A progress test begins a window from a spec, feeds it lines and positions, looks
// at the real widgets and ends it; a step returns false once the user has cancelled. Calls made on
// the GUI thread show their effect at once, while those from another thread return first and take
// effect when the GUI thread next runs its events, which is why those tests join the thread and
// then wait. Message boxes go either to the screen or straight to their default answer.
ProgressSpec Spec(const std::string& title) {
  ProgressSpec s;
  s.title = title;
  s.cancelText = "Cancel Searching...";
  s.range = 1000;
  return s;
}

// The order of the bases matters: QtAppFirst is constructed before the test base and before the
// services member.
struct ProgressWindowTest : uitest::QtAppFirst, ::testing::Test {
  CQtUiServices ui;
};

// Each coordinate is the owner's origin plus half the difference in size. First row: 100 + (800 -
// 400) / 2 = 300 and 50 + (600 - 200) / 2 = 250. In the last row the window is the larger one, so
// the difference is negative, 10 + (200 - 400) / 2 = -90, and the result is not clamped to the
// owner or the screen.
TEST(ProgressPlacement, CentresOnTheOwnerByIntegerHalves) {
  struct Case {
    QRect owner;
    QSize size;
    QPoint at;
  } cases[] = {
      {QRect(100, 50, 800, 600), QSize(400, 200), QPoint(300, 250)},
      {QRect(0, 0, 801, 601), QSize(400, 200), QPoint(200, 200)},    // halves round down
      {QRect(10, 10, 200, 100), QSize(400, 300), QPoint(-90, -90)},  // larger than its owner
  };
  for (const Case& c : cases) EXPECT_EQ(c.at, CentredOn(c.owner, c.size)) << c.owner.width();
}

// The time left is the elapsed time scaled by what remains over what is done. 10000 ms at 250 of
// 1000 gives 10000 * 750 / 250 = 30000 ms, shown as 30 seconds; 60000 ms at the same position
// gives 180 seconds, shown as 3 minutes. At 999 after 1000 ms about one millisecond is left, yet
// the text says 1 second, never 0.
TEST(ProgressTimeLeft, EstimatesFromTheShareDoneSoFar) {
  struct Case {
    DWORD elapsed;
    int position;
    std::string text;
  } cases[] = {
      {10000, 0, ""},  // nothing done yet
      {500, 500, ""},  // too early
      {10000, 250, "About 30 seconds remaining"},
      {1000, 999, "About 1 second remaining"},
      {60000, 250, "About 3 minutes remaining"},
      {5000, 1000, "Finishing"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, RemainingTimeText(c.elapsed, c.position, 1000)) << c.elapsed;
}

TEST_F(ProgressWindowTest, StartedWithCentreSitsOnTheMiddleOfItsOwner) {
  QWidget owner;
  owner.setGeometry(120, 80, 900, 700);
  ASSERT_TRUE(uitest::ShowActive(owner));
  ProgressSpec s = Spec("Exporting");
  s.centre = true;
  // The engine knows windows only by handle; this ties a handle to a widget so that ProgressBegin
  // can find its parent by it.
  ui.SetOwnerWidget(0x123, &owner);
  ASSERT_TRUE(ui.ProgressBegin(0x123, s));
  CQtProgressWindow* w = ui.ProgressWindow();
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(&owner, w->parentWidget());
  EXPECT_EQ(Qt::WindowModal, w->windowModality());
  EXPECT_EQ("Exporting", w->windowTitle());
  // The outer frame is what gets centred, title bar included, so the expected place is worked out
  // from the frame's real size, which depends on the platform.
  const QRect frame = w->frameGeometry();
  EXPECT_EQ(120 + (900 - frame.width()) / 2, frame.left());
  EXPECT_EQ(80 + (700 - frame.height()) / 2, frame.top());
  ui.ProgressEnd();
  // On the GUI thread the window is gone as soon as ProgressEnd returns.
  EXPECT_EQ(nullptr, ui.ProgressWindow());
}

// Four ways to have no owner: handle 0, a handle never registered, one whose widget has been
// destroyed, and one whose registration was taken back with null. Each must give a modeless window
// with no parent, and the destroyed widget must not be used.
TEST_F(ProgressWindowTest, WithoutOwnerOrWithAnUnknownOneItIsModeless) {
  {
    // Destroyed at the end of this block, while 0x200 is still registered for it.
    QWidget gone;
    ui.SetOwnerWidget(0x200, &gone);
    ui.SetOwnerWidget(0x201, &gone);
    ui.SetOwnerWidget(0x201, nullptr);
  }
  for (HWND owner : {HWND(0), HWND(0x7fffff01), HWND(0x200), HWND(0x201)}) {
    ASSERT_TRUE(ui.ProgressBegin(owner, Spec("Searching Database...")));
    ASSERT_NE(nullptr, ui.ProgressWindow());
    EXPECT_EQ(nullptr, ui.ProgressWindow()->parentWidget());
    EXPECT_EQ(Qt::NonModal, ui.ProgressWindow()->windowModality());
    ui.ProgressEnd();
  }
}

TEST_F(ProgressWindowTest, OptionsShapeTheWindow) {
  ProgressSpec on = Spec("a");
  ASSERT_TRUE(ui.ProgressBegin(0, on));
  CQtProgressWindow* w = ui.ProgressWindow();
  EXPECT_TRUE(w->Bar()->isVisible());
  EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
  ProgressSpec off = Spec("b");
  off.progressBar = false;
  off.minimizable = false;
  off.autoTime = false;
  ASSERT_TRUE(ui.ProgressBegin(0, off));  // replaces the first window
  // The pointer to the first window must not be used after the second begin, so it is fetched
  // again.
  w = ui.ProgressWindow();
  EXPECT_EQ("b", w->windowTitle());
  EXPECT_FALSE(w->Bar()->isVisible());
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
  ui.ProgressStep(500);
  EXPECT_EQ("", w->TimeText());
  ui.ProgressEnd();
}

TEST_F(ProgressWindowTest, LinesPositionsAndTimeLeft) {
  CQvManualClock clock;
  // Set before the window begins, so that the time elapsed is exactly what the test advances and
  // not real time.
  QvSetClock(&clock);
  ASSERT_TRUE(ui.ProgressBegin(0, Spec("Exporting")));
  CQtProgressWindow* w = ui.ProgressWindow();
  ui.ProgressLine(2, "Channel 3", false);
  // 233 characters, too long for the window's line; the cut must come out of the middle, so that
  // the start of the path and the file name both stay readable.
  const std::string path = "/home/user/exports/" + std::string(200, 'x') + "/clip_0001.avi";
  ui.ProgressLine(3, path, true);
  ui.ProgressLine(4, "ignored", false);
  EXPECT_EQ("Channel 3", w->LineText(2));
  const QString compact = w->LineText(3);
  EXPECT_LT(compact.size(), static_cast<int>(path.size()));
  EXPECT_TRUE(compact.startsWith("/home"));
  EXPECT_TRUE(compact.endsWith("clip_0001.avi"));
  clock.Advance(10000);
  EXPECT_TRUE(ui.ProgressStep(250));
  EXPECT_EQ(250, w->Bar()->value());
  EXPECT_EQ("About 30 seconds remaining", w->TimeText());
  // A position past the range is held at its end, 1000, and doesn't count as a cancel.
  EXPECT_TRUE(ui.ProgressStep(5000));
  EXPECT_EQ(1000, w->Bar()->value());
  ui.ProgressEnd();
  // The clock is a local object, so the global pointer to it must be dropped before the test
  // returns.
  QvSetClock(nullptr);
}

TEST_F(ProgressWindowTest, CancelButtonAndCloseBoxBothCancel) {
  for (bool closeBox : {false, true}) {
    ASSERT_TRUE(ui.ProgressBegin(0, Spec("Searching Database...")));
    CQtProgressWindow* w = ui.ProgressWindow();
    ui.ProgressLine(2, "Camera 1", false);
    EXPECT_TRUE(ui.ProgressStep(100));
    if (closeBox) static_cast<QDialog*>(w)->reject();  // what the close box does
    else QTest::mouseClick(w->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(ui.ProgressStep(200));
    EXPECT_EQ("Cancel Searching...", w->LineText(1));
    EXPECT_EQ("", w->LineText(2));
    EXPECT_FALSE(w->CancelButton()->isEnabled());
    EXPECT_TRUE(w->isVisible());  // until the task ends it
    ui.ProgressEnd();
    // The next window starts uncancelled.
    ASSERT_TRUE(ui.ProgressBegin(0, Spec("next")));
    // The cancelled state belongs to one window and must not carry over into the next task.
    EXPECT_TRUE(ui.ProgressStep(0));
    ui.ProgressEnd();
  }
}

// While the main thread sits in join it handles no events, so an engine call that waited for the
// GUI would hang the test here.
TEST_F(ProgressWindowTest, AnEngineThreadDrivesTheWindowWithoutWaitingForTheGui) {
  std::thread engine([this] {
    ui.ProgressBegin(0, Spec("Exporting"));
    ui.ProgressLine(1, "Channel 1", false);
    for (int p = 0; p <= 600; ++p) ui.ProgressStep(p);  // one per frame: the window shows the last
  });
  engine.join();  // returned while the GUI thread was not looking
  // Waiting runs the events that carry the engine's calls to the window; only the final position,
  // 600, has to arrive.
  ASSERT_TRUE(uitest::WaitUntil([&] { return ui.ProgressWindow() && ui.ProgressWindow()->Bar()->value() == 600; }));
  EXPECT_EQ("Channel 1", ui.ProgressWindow()->LineText(1));
  // The click is handled on the GUI thread, but the engine's next step must already see it and
  // return false.
  QTest::mouseClick(ui.ProgressWindow()->CancelButton(), Qt::LeftButton);
  bool going = true;
  std::thread again([&] {
    going = ui.ProgressStep(700);
    ui.ProgressEnd();
  });
  again.join();
  EXPECT_FALSE(going);
  // Ended from another thread, the window goes only when the GUI thread gets to it, so this has to
  // wait.
  ASSERT_TRUE(uitest::WaitUntil([&] { return ui.ProgressWindow() == nullptr; }));
}

// The boxes on screen: each button named by its answer, the default the
// preset one, the close box the cancel button (or "no"); the
// listener hears every box with the answer it got, on screen or not.
TEST(DesktopMessageBox, AnswersAsTheUserClicksAndTellsTheListener) {
  clienttest::EnsureQtApp();
  struct Case {
    UINT style;
    const char* click;  // a button's name; null: the close box
    int answer;
  } cases[] = {
      {MB_OK | MB_ICONERROR, "1", IDOK},
      {MB_OKCANCEL, "2", IDCANCEL},
      {MB_OKCANCEL, nullptr, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, "7", IDNO},
      {MB_YESNO, nullptr, IDNO},  // no cancel: closing it says no
      {MB_YESNOCANCEL | MB_DEFBUTTON2, "6", IDYES},
      {MB_YESNOCANCEL, nullptr, IDCANCEL},
  };
  QtUiOptions options;
  options.onScreen = true;
  CQtUiServices ui(options);
  std::vector<std::string> heard;
  ui.SetMessageBoxListener([&](const std::string& caption, const std::string& text, UINT, int answer) {
    heard.push_back(caption + "|" + text + "|" + std::to_string(answer));
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.style) + " " + (c.click ? c.click : "close"));
    int preset = 0;
    // MessageBox blocks in its own event loop until the box is answered, so the click must be
    // queued beforehand; the timer fires inside that loop, when the box is the active modal
    // widget.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(nullptr, box);
      EXPECT_EQ("Caption", box->windowTitle());
      // A button's object name is its answer as a number, so the preset button can be compared
      // with the default answer for the style.
      if (box->defaultButton()) preset = box->defaultButton()->objectName().toInt();
      if (c.click == nullptr) {
        box->close();
        return;
      }
      auto* button = box->findChild<QAbstractButton*>(QString::fromLatin1(c.click));
      ASSERT_NE(nullptr, button);
      button->click();
    });
    EXPECT_EQ(c.answer, ui.MessageBox(0, "Text", "Caption", c.style));
    // The preset is checked apart from the answer, because a click may choose another button: with
    // MB_DEFBUTTON2 the second button, No, is preset while the test clicks Yes.
    EXPECT_EQ(DefaultMessageBoxAnswer(c.style), preset);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ("Caption|Text|" + std::to_string(c.answer), heard.back());
  }
  // One notice per box, none doubled or lost.
  EXPECT_EQ(std::size(cases), heard.size());
  // Without a display: the default answer, and still heard.
  CQtUiServices headless;
  headless.SetMessageBoxListener([&](const std::string&, const std::string& text, UINT, int answer) {
    heard.push_back(text + "|" + std::to_string(answer));
  });
  // The second button of a yes/no box is No, whose number is 7.
  EXPECT_EQ(IDNO, headless.MessageBox(0, "Off", "Caption", MB_YESNO | MB_DEFBUTTON2));
  EXPECT_EQ("Off|7", heard.back());
}

// A box asked for from an engine thread never waits for a user: the
// default answer at once, the box shown on the GUI thread.
TEST(DesktopMessageBox, FromAnotherThreadItIsShownWithoutWaiting) {
  clienttest::EnsureQtApp();
  QtUiOptions options;
  options.onScreen = true;
  CQtUiServices ui(options);
  int answer = 0;
  std::thread engine([&] { answer = ui.MessageBox(0, "Lost", "Error", MB_OKCANCEL | MB_DEFBUTTON2); });
  // The join returns though no one has answered the box and the GUI thread has run no events, so
  // the answer can only be the default: the second button, Cancel.
  engine.join();
  EXPECT_EQ(IDCANCEL, answer);
  QMessageBox* shown = nullptr;
  ASSERT_TRUE(uitest::WaitUntil([&] {
    // The caller gets no pointer to the box, so it is looked up among the top-level windows by its
    // text.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && b->text() == "Lost") shown = b;
    return shown != nullptr;
  }));
  shown->close();
}

// The input alternates label and pattern, and a double bar may end it. Only the labels go into the
// result, joined by two semicolons, because Qt reads the patterns from the parentheses in the
// label; a label without them would lose its pattern.
TEST(FileDialogFilter, BarSeparatedPairsBecomeToolkitFilters) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"BMP Files (*.bmp)|*.bmp|JPEG Files (*.jpg)|*.jpg||", "BMP Files (*.bmp);;JPEG Files (*.jpg)"},
      {"All (*.*)|*.*", "All (*.*)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, QtFileFilter(c.in)) << c.in;
}

}  // namespace
