// The I/O devices window: its geometry as a table, and the window against
// a scripted QVSP peer playing a recorder with one I/O box: pins and
// labels, scrolling to a partial last page, wide and tall layouts, output
// clicks with and without the right, and polling only while shown.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <chrono>
#include <thread>

#include "../model/ModelTestSupport.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/viewer/IOStatusDlg.h"
#include "clientkit/res/QvImageMgr.h"
#include "support/ScriptedQvspPeer.h"
#include "support/TempFolder.h"

using clienttest::CScriptedQvspPeer;
using clienttest::QvspReplyHead;
using namespace vistel;

TEST(IOStatusLayout, GridsRowsColumnsAndScrollBars) {
  struct Case {
    const char* name;
    int w, h, inputs, outputs;
    bool split;
    int rows, columns, labelChars, x0, y0;  // of the DI area
    int outX0, outY0;
    bool scroll;
    int scrollMax, barLeft, visible;
  };
  const Case cases[] = {
      // Content 336 x 361: taller than wide, DI left and DO right, one column.
      {"smallest window", 350, 400, 2, 2, true, 6, 1, 18, 50, 55, 218, 55, false, 0, 0, 2},
      // Content 786 x 361: DI above DO, one row each when the columns hold all.
      {"wide, few pins", 800, 400, 4, 3, false, 1, 9, 11, 47, 96, 47, 276, false, 0, 0, 4},
      {"wide, a partial last page", 800, 400, 30, 0, false, 2, 9, 11, 47, 70, 47, 276, true, 2, 773, 18},
      {"tall, more pins than rows", 350, 400, 10, 0, true, 6, 1, 18, 50, 55, 218, 55, true, 4, 154, 6},
      {"no pins", 800, 400, 0, 0, false, 1, 9, 11, 47, 96, 47, 276, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IOLayout l = LayOutIO(c.w, c.h, c.inputs, c.outputs);
    EXPECT_EQ(l.split, c.split);
    EXPECT_EQ(l.in.rows, c.rows);
    EXPECT_EQ(l.in.columns, c.columns);
    EXPECT_EQ(l.in.labelChars, c.labelChars);
    EXPECT_EQ(l.in.x0, c.x0);
    EXPECT_EQ(l.in.y0, c.y0);
    EXPECT_EQ(l.out.x0, c.outX0);
    EXPECT_EQ(l.out.y0, c.outY0);
    EXPECT_EQ(l.in.scroll, c.scroll);
    EXPECT_EQ(l.in.scrollMax, c.scrollMax);
    EXPECT_EQ(l.in.bar.left, c.barLeft);
    EXPECT_EQ(l.in.visible, c.visible);
  }
  // The last page of 30 pins in rows of 9: 12 pins from pin 18.
  IOLayout l = LayOutIO(800, 400, 30, 0);
  l.in.ScrollTo(2);
  EXPECT_EQ(l.in.first, 18);
  EXPECT_EQ(l.in.visible, 12);
  l.in.ScrollTo(99);
  EXPECT_EQ(l.in.first, 18) << "past the end: the last page";
  EXPECT_EQ(l.in.IconRect(10).left, 47 + 82);
  EXPECT_EQ(l.in.IconRect(10).top, 70 + 52);
}

namespace {

constexpr int kInstance = 44;

// One box of `inputs` inputs ("In 0", ...) and `outputs` outputs ("Out
// 0", ...); the user may switch the odd outputs only.
std::string Box(int inputs, int outputs, const std::string& name = "Box") {
  std::string s = "DeviceCount: 1\r\nDeviceModuleID_0: 9\r\nDeviceName_0: " + name +
                  "\r\nInputPinCount_0: " + std::to_string(inputs) +
                  "\r\nOutputPinCount_0: " + std::to_string(outputs) + "\r\n";
  for (int i = 0; i < inputs; ++i)
    s += "InputPinID_0_" + std::to_string(i) + ": " + std::to_string(50000 + i) + "\r\nInputPinName_0_" +
         std::to_string(i) + ": In " + std::to_string(i) + "\r\n";
  for (int i = 0; i < outputs; ++i)
    s += "OutputPinID_0_" + std::to_string(i) + ": " + std::to_string(60000 + i) + "\r\nOutputPinName_0_" +
         std::to_string(i) + ": Out " + std::to_string(i) + "\r\nOutputPinPrivilege_0_" + std::to_string(i) + ": " +
         (i % 2 ? "1" : "0") + "\r\n";
  return s;
}

// Recorders 1 ("R1", with the box) and 2 ("R2", no devices), logged in on
// a scripted peer whose every answer reports input 1 on; the window of
// instance 44 over them.
class IOWindow : public testing::Test {
 protected:
  void Make(int inputs, int outputs, const std::string& name = "Box") {
    modeltest::EnsureTranslator();
    for (int id : {1, 2}) {
      CRemoteServer r("127.0.0.1");
      r.m_nServerId = id;
      r.m_strName = id == 1 ? "R1" : "R2";
      r.m_nPort = peer.Port();
      r.m_Client.SetPort(peer.Port());
      r.m_strUrl = peer.Url().c_str();
      r.m_bLoggedIn = 1;
      r.m_dwSessionNo = 5;
      if (id == 1) r.ParseIODevices2(Box(inputs, outputs, name).c_str());
      mgr.AddServer(r);
      r.m_bLoggedIn = 0;  // the record's own end sends no logout
      mgr.SetServerFlag(id, 0);
    }
    for (int i = 0; i < 400; ++i)
      peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {"Input-Status: 2", "Output-Status: 0", "Input-Enable: 4294967295",
                                                  "Output-Enable: 4294967295"}));
    mgr.SetInstance(kInstance);
    SetInstanceServerMgr(kInstance, &mgr);
    dlg.reset(new CIOStatusDlg);
    dlg->SetPollPeriodMs(20);
    dlg->Open(kInstance, 1);
  }
  void TearDown() override {
    dlg.reset();
    SetInstanceServerMgr(kInstance, nullptr);
    for (int id : {1, 2}) mgr.LogoutServer(id);
  }
  void Show(int w, int h) {
    dlg->resize(w, h);
    dlg->show();
    Repaint();
  }
  void Repaint() {
    dlg->repaint();
    QApplication::processEvents();
  }
  size_t Requests(const char* word) {
    size_t n = 0;
    for (const auto& r : peer.Wait(0, 0))
      if (r.bytes.find(word) != std::string::npos) ++n;
    return n;
  }
  bool PumpUntil(const std::function<bool()>& f, int ms = 5000) {
    return modeltest::WaitUntil(
        [&] {
          QApplication::processEvents();
          return f();
        },
        ms);
  }
  QPoint Centre(const IORect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

  CScriptedQvspPeer peer;
  CRemoteServerMgr mgr;
  std::unique_ptr<CIOStatusDlg> dlg;
};

}  // namespace

TEST_F(IOWindow, PinsLabelsAndPolledStates) {
  Make(2, 2, "Box with a long name");
  Show(350, 400);
  ASSERT_EQ(dlg->CurrentServer(), 1);
  EXPECT_EQ(dlg->ServerCombo()->count(), 3) << "\"N/A\" and both recorders";
  EXPECT_EQ(dlg->ServerCombo()->currentText().toStdString(), "R1");
  // Label width of a one-column half: (168 - 42) / 7 = 18 characters.
  EXPECT_EQ(dlg->DrawnInputs().labels, (std::vector<std::string>{"Box with a long na...", "Box with a long na..."}));
  EXPECT_EQ(dlg->DrawnOutputs().labels.size(), 2u);
  ASSERT_TRUE(PumpUntil([&] { return dlg->PollRounds() > 0; }));
  Repaint();
  const std::vector<int> icons = dlg->DrawnInputs().icons;
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0], 3) << "off";
  EXPECT_TRUE(icons[1] == 0 || icons[1] == 1) << "on, in a blink phase";
  Repaint();
  EXPECT_EQ(dlg->DrawnInputs().icons[1], 1 - icons[1]) << "the phase flips with every paint";
  dlg->ShowNamesCheck()->click();
  Repaint();
  EXPECT_TRUE(dlg->DrawnInputs().labels.empty()) << "\"Show name\" off: icons only";
  EXPECT_EQ(dlg->DrawnInputs().icons.size(), 2u);
  dlg->ShowNamesCheck()->click();

  // Wide: eleven characters, the grids one above the other.
  dlg->resize(800, 400);
  Repaint();
  EXPECT_EQ(dlg->DrawnInputs().labels[0], "Box with a ...");
  EXPECT_FALSE(dlg->Layout().split);
  EXPECT_EQ(dlg->Layout().out.x0, dlg->Layout().in.x0);
  EXPECT_GT(dlg->Layout().out.y0, dlg->Layout().in.y0);
  // Tall: the DO grid moves to the right of the DI grid.
  dlg->resize(400, 800);
  Repaint();
  EXPECT_TRUE(dlg->Layout().split);
  EXPECT_EQ(dlg->Layout().out.y0, dlg->Layout().in.y0);
  EXPECT_GT(dlg->Layout().out.x0, dlg->Layout().in.x0 + 82);
  dlg->resize(100, 100);
  EXPECT_EQ(dlg->width(), 350) << "the smallest size";
}

TEST_F(IOWindow, ScrollBarShowsTheLastPartialPage) {
  Make(30, 1);
  Show(800, 400);
  QScrollBar* bar = dlg->InputScrollBar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_FALSE(dlg->OutputScrollBar()->isVisible());
  EXPECT_EQ(bar->maximum(), 2);
  EXPECT_EQ(bar->geometry().left(), 773);
  EXPECT_EQ(dlg->DrawnInputs().labels.size(), 18u);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  Repaint();
  ASSERT_EQ(dlg->DrawnInputs().labels.size(), 12u) << "pins 18-29";
  EXPECT_EQ(dlg->DrawnInputs().labels.front(), "Box: In 18");
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  Repaint();
  EXPECT_EQ(dlg->DrawnInputs().labels.front(), "Box: In 9");
  dlg->resize(350, 2000);  // tall enough for all: the bar goes
  Repaint();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(dlg->DrawnInputs().labels.size(), 30u);
}

TEST_F(IOWindow, OutputClickNeedsTheRight) {
  Make(1, 2);
  dlg->SetPollPeriodMs(600000);  // one round at the start, then quiet
  Show(350, 400);
  ASSERT_TRUE(PumpUntil([&] { return dlg->PollRounds() > 0; }));
  const IOArea& out = dlg->Layout().out;
  QTest::mouseMove(dlg.get(), Centre(out.IconRect(0)));
  EXPECT_FALSE(dlg->HandCursorShown()) << "Out 0 is not the user's";
  QTest::mouseClick(dlg.get(), Qt::LeftButton, Qt::NoModifier, Centre(out.IconRect(0)));
  QTest::mouseMove(dlg.get(), Centre(out.IconRect(1)));
  EXPECT_TRUE(dlg->HandCursorShown());
  QTest::mouseClick(dlg.get(), Qt::RightButton, Qt::NoModifier, Centre(out.IconRect(1)));
  QTest::mouseClick(dlg.get(), Qt::LeftButton, Qt::NoModifier, QPoint(out.IconRect(1).right + 5, 300));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Requests("FORCEOUTPUT"), 0u) << "no right, a right click, a click beside: nothing sent";
  int state = -1;
  ASSERT_TRUE(mgr.GetIOPinState(1, 60000, state));
  EXPECT_EQ(state, 0);

  QTest::mouseClick(dlg.get(), Qt::LeftButton, Qt::NoModifier, Centre(out.IconRect(1)));
  ASSERT_TRUE(modeltest::WaitUntil([&] { return Requests("FORCEOUTPUT") == 1; }));
  std::string sent;
  for (const auto& r : peer.Wait(0, 0))
    if (r.bytes.find("FORCEOUTPUT") != std::string::npos) sent = r.bytes;
  EXPECT_NE(sent.find("Output-Pin: 1\r\nOutput-Status: 1\r\n"), std::string::npos) << sent;
  ASSERT_TRUE(mgr.GetIOPinState(1, 60001, state));
  EXPECT_EQ(state, 1);
}

TEST_F(IOWindow, PollsOnlyWhileShownAndShowingPicksTheFirstServer) {
  Make(2, 2);
  dlg->Open(kInstance, 2);  // hidden: showing picks the list's first server
  Show(350, 400);
  EXPECT_EQ(dlg->CurrentServer(), 1);
  ASSERT_TRUE(PumpUntil([&] { return dlg->PollRounds() >= 3; }));
  dlg->hide();
  // A round that was under way when the window hid is recorded late.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const size_t polled = peer.Wait(0, 0).size();
  const int rounds = dlg->PollRounds();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  QApplication::processEvents();
  EXPECT_EQ(peer.Wait(0, 0).size(), polled) << "hidden, nothing is asked";
  EXPECT_EQ(dlg->PollRounds(), rounds);

  dlg->show();
  ASSERT_TRUE(PumpUntil([&] { return dlg->PollRounds() > rounds; })) << "shown again, polling resumes";
  dlg->Open(kInstance, 2);  // visible: the given server becomes current
  EXPECT_EQ(dlg->CurrentServer(), 2);
  EXPECT_EQ(dlg->ServerCombo()->currentText().toStdString(), "R2");
  Repaint();
  EXPECT_TRUE(dlg->DrawnInputs().icons.empty()) << "a recorder without devices: two empty groups";
  EXPECT_TRUE(dlg->DrawnOutputs().icons.empty());

  // The viewer logs every recorder out: the window hides.
  for (int id : {1, 2}) mgr.LogoutServer(id);
  dlg->SelectServerByName("R1");
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->CurrentServer(), -1);
}

TEST_F(IOWindow, PinsDrawFromTheSkinImageThroughItsMask) {
  Make(2, 0);
  // Cells 0-3 in four colours; each cell's top-left pixel is the mask colour.
  clienttest::CTempFolder folder("iostatus");
  const QRgb cells[4] = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0), qRgb(90, 90, 90)};
  QImage strip(22 * 4, 22, QImage::Format_RGB32);
  for (int c = 0; c < 4; ++c)
    for (int y = 0; y < 22; ++y)
      for (int x = 0; x < 22; ++x) strip.setPixel(c * 22 + x, y, x == 0 && y == 0 ? qRgb(236, 233, 216) : cells[c]);
  ASSERT_TRUE(strip.save(QString::fromStdString(folder.Path() + "/iostatus.bmp"), "BMP"));
  std::vector<clientkit::QvResourceRow> table(clientkit::MAP_RESOURCEID_NAME,
                                              clientkit::MAP_RESOURCEID_NAME + clientkit::MAP_RESOURCEID_NAME_COUNT);
  clientkit::CQvImageMgr images;
  images.Initialize(table.data(), static_cast<int>(table.size()), folder.Path() + "/");
  dlg->SetImageMgr(&images);
  dlg->SetPollPeriodMs(600000);
  Show(350, 400);
  ASSERT_TRUE(PumpUntil([&] { return dlg->PollRounds() > 0; }));
  Repaint();
  const QImage shot = dlg->grab().toImage();
  const std::vector<int> icons = dlg->DrawnInputs().icons;  // what that paint drew
  ASSERT_EQ(icons.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const IORect r = dlg->Layout().in.IconRect(i);
    ASSERT_TRUE(icons[static_cast<size_t>(i)] >= 0 && icons[static_cast<size_t>(i)] <= 3);
    EXPECT_EQ(shot.pixel(r.left + 11, r.top + 11) & 0xFFFFFF, cells[icons[static_cast<size_t>(i)]] & 0xFFFFFF);
    EXPECT_NE(shot.pixel(r.left, r.top) & 0xFFFFFF, qRgb(236, 233, 216) & 0xFFFFFF) << "the mask colour is see-through";
  }
  EXPECT_EQ(icons[0], 3) << "off";
}
