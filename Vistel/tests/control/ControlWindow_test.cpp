// The control's window duties: its 100 ms timer and its paint let the
// viewer follow the monitor it was moved to, keys pass the control to the
// viewer (Escape ends full screen); the "Properties" verb shows the property page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QWidget>
#include <chrono>
#include <memory>
#include <thread>

#include "ControlTestSupport.h"
#include "Vistel/control/VistelApp.h"
#include "Vistel/control/VistelCtrl.h"
#include "Vistel/control/VistelPropPage.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/QvScreenWnd.h"
#include "support/RecordingUiServices.h"

using namespace vistel;

namespace {

// Installs itself as the monitor list for as long as it lives, so declare it before the windows
// that are to see it. The two areas lie side by side: x 100 falls in the first (index 0), x 2000
// in the second (index 1).
class CTwoMonitors : public IMonitorList {
 public:
  CTwoMonitors() { SetMonitorListForTest(this); }
  ~CTwoMonitors() override { SetMonitorListForTest(nullptr); }
  std::vector<MonitorArea> Monitors() const override {
    return {{RECT{0, 0, 1920, 1080}, true}, {RECT{1920, 0, 3840, 1080}, false}};
  }
};

// A value-returning function can't use ASSERT, so a failed creation is recorded and the control is
// returned all the same. Callers assert on the viewer's windows before using them.
std::unique_ptr<CVistelCtrl> MakeWindow() {
  VistelApp().InitInstance();
  auto c = std::make_unique<CVistelCtrl>();
  c->SetObjectParam("IP", "127.0.0.1");
  c->SetObjectParam("LoginFromParam", "0");
  EXPECT_EQ(c->CreateControlWindow(640, 480), 0);
  return c;
}

// Pumps the message loop only (no Qt events, so no paint).
template <typename F>
bool PumpLoopUntil(clientkit::CMessageLoop& loop, F done, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The condition is tested before the deadline, so one that already holds returns true without
  // dispatching anything. The default limit of 10000 ms leaves room for about a hundred periods of
  // the 100 ms timer.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    loop.DispatchPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

TEST(VistelControlWindow, TimerAndPaintFollowTheMonitor) {
  controltest::UiThread ui;
  CTwoMonitors monitors;
  for (bool byPaint : {false, true}) {
    SCOPED_TRACE(byPaint ? "paint" : "timer");
    // A fresh control for each pass: the paint pass must not start from the monitor number the
    // timer pass ended with.
    auto c = MakeWindow();
    CLiveViewerDlg* viewer = c->Viewer();
    ASSERT_NE(viewer->GetWindow(), nullptr);
    viewer->GetWindow()->move(100, 100);
    // Calling the timer handler directly fixes the starting point at monitor 0 without waiting for
    // a real tick.
    c->OnTimer();
    ASSERT_EQ(viewer->Model().m_nDisplayMonitor, 0);
    viewer->GetWindow()->move(2000, 100);
    if (byPaint) {
      // sendEvent delivers synchronously and doesn't take ownership, so the event can live on the
      // stack. The loop hasn't run since the move, so the change to 1 must come from the paint.
      QPaintEvent paint(QRect(0, 0, 10, 10));
      QApplication::sendEvent(viewer->GetWindow(), &paint);
      EXPECT_EQ(viewer->Model().m_nDisplayMonitor, 1);
    } else {
      // Holds because nothing has been dispatched since the move; pumping the loop above this line
      // would let the timer in first.
      EXPECT_EQ(viewer->Model().m_nDisplayMonitor, 0) << "nothing before the timer";
      EXPECT_TRUE(PumpLoopUntil(ui.loop, [&] { return viewer->Model().m_nDisplayMonitor == 1; }));
    }
    c->LeavePage();
  }
}

TEST(VistelControlWindow, KeysPassTheControlToTheViewer) {
  controltest::UiThread ui;
  clienttest::CRecordingUiServices uiServices;
  auto c = MakeWindow();
  CLiveViewerDlg* viewer = c->Viewer();
  ASSERT_NE(viewer->GetScreenWnd(), nullptr);
  c->SendWebCmd("fullscreen");
  ASSERT_TRUE(viewer->IsFullScreen());
  QWidget* pane = viewer->GetScreenWnd();
  // Keys go in as releases. The A key goes first, to show that an ordinary key leaves full screen
  // alone.
  QKeyEvent other(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
  QApplication::sendEvent(pane, &other);
  EXPECT_TRUE(viewer->IsFullScreen()) << "only Escape";
  QKeyEvent escape(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(pane, &escape);
  // Leaving full screen is checked three ways: the viewer's own flag, the full-screen window
  // hidden and the normal window shown again.
  EXPECT_FALSE(viewer->IsFullScreen());
  EXPECT_FALSE(viewer->GetFullScreenWnd()->isVisible());
  EXPECT_TRUE(viewer->GetWindow()->isVisible());
  // The word toggles.
  c->SendWebCmd("fullscreen");
  ASSERT_TRUE(viewer->IsFullScreen());
  c->SendWebCmd("fullscreen");
  EXPECT_FALSE(viewer->IsFullScreen());
  EXPECT_FALSE(viewer->GetFullScreenWnd()->isVisible());
  EXPECT_TRUE(viewer->GetWindow()->isVisible());
  c->LeavePage();
  // The control is out of the event path once the page is left.
  QWidget other2;
  // The widget has no tie to the viewer. No expectation follows: the send just has to return
  // normally after the control was left.
  QApplication::sendEvent(&other2, &escape);
}

TEST(VistelControlWindow, PropertiesVerbShowsTheOnePage) {
  controltest::UiThread ui;
  const std::vector<std::string> ids = CVistelCtrl::GetPropPageIDs();
  ASSERT_EQ(ids.size(), 1u);
  bool listed = false;
  // The page id is looked up in the module's class table, so the control and the table must name
  // the same class.
  for (const ClassEntry& e : ModuleClasses())
    listed |= std::string(e.progId) == "Vistel.VistelPropPage.1" && ids[0] == e.classId;
  EXPECT_TRUE(listed) << ids[0];

  VistelApp().InitInstance();
  CVistelCtrl c;
  std::string error;
  // The verb is known but there is no window yet, so the missing window is what gets reported.
  EXPECT_FALSE(c.DoVerb("Properties", error));
  EXPECT_EQ(error, "no control window");
  ASSERT_EQ(c.CreateControlWindow(640, 480), 0);
  EXPECT_FALSE(c.DoVerb("Open", error));
  EXPECT_EQ(error, "unknown verb");
  // The page is made on demand: creating the control window doesn't create it.
  EXPECT_EQ(c.PropertyPage(), nullptr);
  // Lower case here and a capital below: the verb is matched without regard to case.
  ASSERT_TRUE(c.DoVerb("properties", error)) << error;
  CVistelPropPage* page = c.PropertyPage();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(page->windowTitle(), QString("General"));
  EXPECT_EQ(page->size(), QSize(375, 101));
  // Child objects that aren't widgets, such as a layout, are allowed.
  EXPECT_TRUE(page->children().isEmpty() || page->findChildren<QWidget*>().isEmpty()) << "an empty page";
  ASSERT_TRUE(c.DoVerb("Properties", error));
  EXPECT_EQ(c.PropertyPage(), page) << "one page, shown again";
  c.LeavePage();
  EXPECT_EQ(c.PropertyPage(), nullptr);
  EXPECT_FALSE(c.DoVerb("Properties", error)) << "the page was left";
}

// The "Language" property reaches the viewer's pane windows as the user
// interface language, with the character set of its texts.
TEST(VistelControlWindow, LanguageReachesTheViewer) {
  controltest::UiThread ui;
  const struct {
    const char* word;
    // Expected interface language: "japan" and "ja" are two words for 17, and the unknown
    // "klingon" falls back to 9, the same as "en".
    unsigned id;
    int charSet;
  } cases[] = {{"japan", 17, 128}, {"ja", 17, 128}, {"ru", 25, 1}, {"en", 9, 1}, {"klingon", 9, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    VistelApp().InitInstance();
    auto ctl = std::make_unique<CVistelCtrl>();
    ctl->SetObjectParam("IP", "127.0.0.1");
    ctl->SetObjectParam("LoginFromParam", "0");
    ctl->SetObjectParam("Language", c.word);
    ASSERT_EQ(ctl->CreateControlWindow(640, 480), 0);
    EXPECT_EQ(ctl->LanguageId(), c.id);
    CLiveViewerDlg* viewer = ctl->Viewer();
    EXPECT_EQ(viewer->Language(), c.id);
    // The normal pane and the full-screen pane hold separate models, so the language has to arrive
    // in both.
    for (CQvScreenWnd* pane : {viewer->GetScreenWnd(), viewer->GetFullScreenPaneWnd()}) {
      ASSERT_NE(pane, nullptr);
      EXPECT_EQ(pane->Model().m_nLanguage, c.id);
      EXPECT_EQ(pane->Model().BuildScene(0).charSet, c.charSet);
    }
    ctl->LeavePage();
  }
  // The language is set on the class, not on one control, so it is put back to 9 for the tests
  // that follow.
  CVistelApp::SetLanguage(9);
}
