// The page's "openrecord" against the real recorder: the viewer opens its
// own date and time search dialog, the user picks the recorded range and
// camera 0 on its timeline and confirms, and the viewer's engine plays
// that range to its end, every frame as the recorder stored it.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QDateEdit>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Replon/app/ReplonApp.h"
#include "Replon/control/ReplonCtrl.h"
#include "Replon/control/ReplonDispatch.h"
#include "Replon/engine/H264Player.h"
#include "Replon/search/DateTimeSearchDlg.h"
#include "Replon/search/RecordDiagram.h"
#include "Replon/tests/engine/PlayerFixture.h"
#include "Replon/viewer/ViewerCommands.h"
#include "Replon/viewer/ViewerDlg.h"
#include "clientkit/platform/MessageBus.h"
#include "Replon/tests/recorder/RecorderRun.h"
#include "recorder/RecorderRig.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"
#include "support/TempFolder.h"

using namespace replon;
using recorderrun::PumpUntil;
using rectest::CRecorderRig;
using rectest::RecordedFile;
using rectest::Transport;
namespace ck = clientkit;

namespace {

// What the viewer's engine hands its decoder, frame by frame.
struct Tap {
  // Held while a frame is appended and while the test joins the frames, so the engine may feed the
  // decoder from another thread.
  std::mutex mu;
  std::vector<std::string> frames;
};

// Keeps a copy of each input and then passes it on unchanged, so playback runs on as with the
// plain instant decoder.
class CTapDecoder : public playertest::CInstantDecoder {
 public:
  CTapDecoder(void* owner, Tap& tap) : CInstantDecoder(owner, 16, 16), m_tap(tap) {}
  BOOL InputData(const BYTE* data, int length, int flag, const std::vector<DWORD>& times) override {
    {
      std::lock_guard<std::mutex> lock(m_tap.mu);
      // Built from pointer and length, as the data is binary and may hold zero bytes.
      m_tap.frames.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    }
    // Called with the lock already released, so the base class never runs while mu is held.
    return CInstantDecoder::InputData(data, length, flag, times);
  }

 private:
  Tap& m_tap;
};

QDate DateOf(const CDateTime& t) { return QDate(t.GetYear(), t.GetMonth(), t.GetDay()); }
QTime TimeOf(const CDateTime& t) { return QTime(t.GetHour(), t.GetMinute(), t.GetSecond()); }

// Drops the milliseconds, then adds whole seconds. An end of 10:00:09.900 needs the added second:
// 10:00:09 would cut the last frames off, 10:00:10 takes them in.
CDateTime At(const RecordTime& t, int addSeconds) {
  return CDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second) + CDateTimeSpan(0, 0, 0, addSeconds);
}

}  // namespace

TEST(ViewerDateTimeSearch, OpenRecordPlaysTheRangeChosenInTheDialog) {
  CRecorderRig rig(31);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  std::vector<RecordedFile> files;
  ASSERT_NO_FATAL_FAILURE(recorderrun::Record(rig, server, 2, 5, &files));
  const CDateTime begin = At(files.front().entry.start, 0), end = At(files.back().entry.end, 1);
  // The dialog steps below expect exactly one day in the list, which a recording across midnight
  // would not give.
  if (begin.GetDay() != end.GetDay()) GTEST_SKIP() << "recorded across midnight";
  // A second run serves the first one's recordings.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_NO_FATAL_FAILURE(recorderrun::ServeAgain(rig));
  const int port = rig.daemon.playbackPort;

  clienttest::EnsureQtApp();
  clienttest::CTempFolder module("replon-viewer-dts");
  ReplonApp().InitInstance(module.Path());
  ck::CMessageLoop loop;
  SetViewerDialogs(BuiltInViewerDialogs());
  int logins = 0;
  std::unique_ptr<CReplonCtrl> c = recorderrun::MakeControl(
      port,
      [](int, const char* name, const std::vector<CtlValue>&, void* ctx) {
        if (std::string(name) == "LoginUserAccount") ++*static_cast<int*>(ctx);
      },
      &logins);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->CreateControlWindow(800, 600), 0);
  clienttest::CRecordingUiServices ui;
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return logins > 0; }, 60000))
      << rig.daemon.Output();
  const ServerEntry* entry = ReplonApp().GetCurrentServer();
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->loggedIn, 1);
  CViewerDlg* viewer = c->Viewer();
  CH264Player* engine = c->Engine();
  Tap tap;
  // Installed before the range is opened and played, so the decoders made for it write to tap. The
  // owner is looked up for each channel.
  engine->SetDecoderFactory([&tap](int ch, const std::string&) -> std::unique_ptr<ck::CAVDecoder> {
    return std::unique_ptr<ck::CAVDecoder>(new CTapDecoder(CH264Player::ChannelOwner(ch), tap));
  });

  // In the dialog: the logged-in recorder's day, camera 0 marked by a drag
  // over its row, the recorded span typed in, OK.
  bool driven = false;
  std::string failure;
  // Has to be queued before "openrecord" is sent: that call stays in the dialog's modal loop until
  // the dialog closes, and this callback runs inside that loop. The locals it captures by
  // reference are therefore still alive.
  QTimer::singleShot(0, [&] {
    auto* dlg = dynamic_cast<CDateTimeSearchDlg*>(QApplication::activeModalWidget());
    if (dlg == nullptr) {
      failure = "no date and time search dialog";
      return;
    }
    // Rejecting the dialog ends its modal loop, so a failed step is reported after SendWebCmd
    // instead of leaving the test stuck in the dialog.
    const auto fail = [&](const std::string& why) {
      failure = why;
      dlg->reject();
    };
    if (dlg->Search().DayList().size() != 1) return fail("the recorded day is not listed");
    // No preview: the dialog's own engine is not what is checked here.
    dlg->Search().SetPreviewEnabled(false);
    dlg->resize(1000, 600);
    // Lets the new size take effect before positions on the timeline are worked out.
    QCoreApplication::processEvents();
    CRecordTimeline& tl = dlg->Search().Timeline();
    // Zoom is set before DragAcross, since the x positions it returns are for the timeline as it
    // stands.
    dlg->Diagram()->ZoomSlider().setValue(0);
    const auto [x0, x1] = recorderrun::DragAcross(tl, dlg->Search().DayList()[0].m_Date, begin);
    QTest::mousePress(dlg->Diagram(), Qt::LeftButton, Qt::NoModifier, QPoint(x0, 32));
    QTest::mouseRelease(dlg->Diagram(), Qt::LeftButton, Qt::NoModifier, QPoint(x1, 32));
    // Confirms that the drag at height 32 hit the row of camera 0 and did not touch the next one.
    if (!dlg->Search().CameraChecked(0) || dlg->Search().CameraChecked(1)) {
      return fail("camera 0 is not the one marked");
    }
    auto* startDate = dlg->findChild<QDateEdit*>("1019");
    auto* endDate = dlg->findChild<QDateEdit*>("1020");
    auto* startTime = dlg->findChild<QTimeEdit*>("1021");
    auto* endTime = dlg->findChild<QTimeEdit*>("1022");
    if (!startDate || !endDate || !startTime || !endTime) return fail("no range controls");
    startDate->setDate(DateOf(begin));
    endDate->setDate(DateOf(end));
    startTime->setTime(TimeOf(begin));
    endTime->setTime(TimeOf(end));
    // Set only when every step has passed. If failure is empty and this is still false, the
    // callback never ran.
    driven = true;
    dlg->accept();
  });
  c->SendWebCmd("openrecord");
  // The dialog has closed by now. The recorded reason is checked first, so it is what the log
  // shows.
  ASSERT_TRUE(failure.empty()) << failure;
  ASSERT_TRUE(driven);
  EXPECT_NE(std::find(viewer->Calls().begin(), viewer->Calls().end(), "OnOpenRecord"), viewer->Calls().end());
  EXPECT_EQ(engine->GetServerAddress(), "127.0.0.1");
  EXPECT_EQ(engine->GetServerPort(), port);
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return viewer->Buttons().EnabledValue("BUTTON_PLAY") == 1; }, 30000))
      << rig.daemon.Output();
  ASSERT_EQ(engine->GetOpenChannelCount(), 1);
  EXPECT_EQ(engine->GetCameraMask(), 1u);

  // Played to its end: every recorded packet of camera 0 reached the
  // decoder once, in order; at the end the engine shows the range's start
  // again.
  c->SendWebCmd("play");
  // Waits for play to be under way first. State 0 is also what the next wait looks for, and an
  // engine that had not started yet could satisfy it at once.
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return engine->GetPlayState() == 2 && engine->GetPlayTime() > 0; }, 30000));
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return engine->GetPlayState() == 0; }, 60000))
      << engine->GetPlayTime();
  std::vector<std::string> recorded = rectest::AllPackets(files);
  while (!recorded.empty()) {  // audio after the last video packet travels with no frame
    WORD type = 0;
    // The type is the two bytes at offset 2, copied out because a string's data need not be
    // aligned for a WORD. With video V and audio A, the packets V A V A A are cut to V A V.
    memcpy(&type, recorded.back().data() + 2, 2);
    if (IsVideoPacketType(type)) break;
    recorded.pop_back();
  }
  std::string handed, want;
  {
    std::lock_guard<std::mutex> lock(tap.mu);
    // Frames and packets need not be cut at the same places, so both sides are joined and compared
    // as one run of bytes.
    for (const std::string& f : tap.frames) handed += f;
  }
  for (const std::string& p : recorded) want += p;
  // Ends the test if too little arrived; the unsigned subtraction below would otherwise wrap to a
  // huge number.
  ASSERT_GE(handed.size(), want.size());
  EXPECT_TRUE(handed.compare(0, want.size(), want) == 0) << "frame bytes differ from the recorded packets";
  const size_t after = handed.size() - want.size();
  EXPECT_LT(after, want.size() / 4) << "more than the first picture again";
  // The surplus has to repeat the beginning. With 1000 bytes wanted and 1100 handed over, after is
  // 100, below the limit of 250, and bytes 1000 to 1099 must equal bytes 0 to 99.
  EXPECT_TRUE(want.compare(0, after, handed, want.size(), after) == 0) << "after the end: not the range's start";
  c->LeavePage();
  // The control is declared before tap and would otherwise be destroyed after it. Dropping it here
  // ends the engine while the tap its decoders refer to still exists.
  c.reset();
  SetViewerDialogs(BuiltInViewerDialogs());
}
