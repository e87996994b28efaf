// A range the recorder holds no closed file of, against the real recorder:
// the newest minutes, whose file is still being written, and a channel with
// no camera say why they show no picture, in the status strip the page
// hears.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QDateEdit>
#include <QTimeEdit>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Replon/app/ReplonApp.h"
#include "Replon/control/ReplonCtrl.h"
#include "Replon/engine/H264Player.h"
#include "Replon/search/DateTimeSearchDlg.h"
#include "Replon/search/RecordTimeline.h"
#include "Replon/tests/recorder/RecorderRun.h"
#include "Replon/viewer/ViewerCommands.h"
#include "Replon/viewer/QvScreenWnd.h"
#include "Replon/viewer/ViewerDlg.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/ui/QtUiServices.h"
#include "recorder/RecorderRig.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"
#include "support/TempFolder.h"

using namespace replon;
using recorderrun::PumpUntil;
using rectest::CRecorderRig;
namespace ck = clientkit;

namespace {

struct StatusSeen {
  std::vector<std::vector<std::string>> strips;
  int logins = 0;
};

void Sink(int, const char* name, const std::vector<ck::CtlValue>& args, void* ctx) {
  auto* seen = static_cast<StatusSeen*>(ctx);
  if (std::string(name) == "LoginUserAccount") ++seen->logins;
  if (std::string(name) != "StatusWndChanged") return;
  std::vector<std::string> strip;
  for (const ck::CtlValue& a : args) strip.push_back(a.s);
  seen->strips.push_back(strip);
}

// The range and camera typed into the search dialog when it opens, then OK.
void ChooseInTheDialog(int camera, const CDateTime& begin, const CDateTime& end, std::string& failure) {
  QTimer::singleShot(0, [=, &failure] {
    auto* dlg = dynamic_cast<CDateTimeSearchDlg*>(QApplication::activeModalWidget());
    if (dlg == nullptr) {
      failure = "no date and time search dialog";
      return;
    }
    dlg->Search().SetPreviewEnabled(false);
    dlg->Search().OnTimelineMessage(kTlSelectCamera, static_cast<ck::WPARAM>(camera), 1);
    auto* startDate = dlg->findChild<QDateEdit*>("1019");
    auto* endDate = dlg->findChild<QDateEdit*>("1020");
    auto* startTime = dlg->findChild<QTimeEdit*>("1021");
    auto* endTime = dlg->findChild<QTimeEdit*>("1022");
    if (!startDate || !endDate || !startTime || !endTime) {
      failure = "no range controls";
      dlg->reject();
      return;
    }
    startDate->setDate(QDate(begin.GetYear(), begin.GetMonth(), begin.GetDay()));
    startTime->setTime(QTime(begin.GetHour(), begin.GetMinute(), begin.GetSecond()));
    endDate->setDate(QDate(end.GetYear(), end.GetMonth(), end.GetDay()));
    endTime->setTime(QTime(end.GetHour(), end.GetMinute(), end.GetSecond()));
    dlg->accept();
    if (dlg->result() != QDialog::Accepted) {
      failure = "the dialog refused the range";
      dlg->reject();
    }
  });
}

}  // namespace

TEST(ViewerRangeNotice, TheNewestMinutesAndAChannelWithoutCameraSayWhyNothingPlays) {
  CRecorderRig rig(37);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  rig.AddCamera(1, rectest::Transport::kTcp, server);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();
  // Recording goes on: its first file stays open, so the recorder lists none.
  std::this_thread::sleep_for(std::chrono::seconds(2));

  clienttest::EnsureQtApp();
  clienttest::CTempFolder module("replon-range-notice");
  ReplonApp().InitInstance(module.Path());
  ck::CMessageLoop loop;
  SetViewerDialogs(BuiltInViewerDialogs());
  StatusSeen seen;
  std::unique_ptr<CReplonCtrl> c = recorderrun::MakeControl(rig.daemon.playbackPort, &Sink, &seen);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->CreateControlWindow(800, 600), 0);
  clienttest::CRecordingUiServices ui;
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return seen.logins > 0; }, 60000))
      << rig.daemon.Output();

  const auto noticed = [&](const std::string& text) {
    return PumpUntil(
        loop, [&] { return !seen.strips.empty() && seen.strips.back().size() == 7 && seen.strips.back()[2] == text; },
        30000);
  };
  const CDateTime now = CDateTime::GetPresentTime();
  struct {
    const char* what;
    int camera;
    CDateTime begin, end;
    const char* notice;
  } cases[] = {
      {"camera 1, the last two minutes", 0, now - CDateTimeSpan(0, 0, 2, 0), now + CDateTimeSpan(0, 0, 1, 0),
       "Still being recorded"},
      {"channel 2, no camera, an hour ago", 1, now - CDateTimeSpan(0, 2, 0, 0), now - CDateTimeSpan(0, 1, 0, 0),
       "No recording"},
  };
  for (const auto& k : cases) {
    if (k.begin.GetDay() != k.end.GetDay()) GTEST_SKIP() << "the range would cross midnight";
    std::string failure;
    ChooseInTheDialog(k.camera, k.begin, k.end, failure);
    c->SendWebCmd("openrecord");
    ASSERT_TRUE(failure.empty()) << k.what << ": " << failure;
    EXPECT_TRUE(noticed(k.notice)) << k.what << ": "
                                   << (seen.strips.empty() || seen.strips.back().size() < 3 ? std::string("no status")
                                                                                            : seen.strips.back()[2]);
    EXPECT_EQ(c->Engine()->GetOpenChannelCount(), 0) << k.what;
    // And in the pane: the notice's letters in its first pane, the grid's
    // dividers drawn, not a black window.
    auto* grid = dynamic_cast<CQvScreenWnd*>(c->Viewer()->Grid());
    ASSERT_NE(grid, nullptr);
    int letters = 0, dividers = 0;
    const auto look = [&] {
      const QImage frame = grid->LastFrame();
      letters = dividers = 0;
      for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
          const QColor px = frame.pixelColor(x, y);
          const bool first = x < frame.width() / 2 && y < frame.height() / 2;
          if (first && px.red() > 200 && px.green() > 200 && px.blue() < 80) ++letters;
          if (px == QColor(56, 52, 49)) ++dividers;
        }
      }
      return letters > 30 && dividers > 100;
    };
    EXPECT_TRUE(PumpUntil(loop, look, 10000))
        << k.what << ": " << letters << " notice pixels, " << dividers << " divider pixels";
  }
  c->LeavePage();
  c.reset();
}

// The recorder stopped under a range playing: the loss is told in the
// strip, in the pane and in a box that holds none of the window's input
// (no modal window; the page's layout word takes effect while it is up);
// the recorder going on, the login stands again, the box goes and the
// strip says it no longer.
TEST(ViewerRangeNotice, ALostRecorderIsToldInStripPaneAndABoxThatHoldsNoInput) {
  CRecorderRig rig(60);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  std::vector<rectest::RecordedFile> files;
  ASSERT_NO_FATAL_FAILURE(recorderrun::Record(rig, rig.AddServer(), 1, 12, &files));
  ASSERT_NO_FATAL_FAILURE(recorderrun::ServeAgain(rig));

  clienttest::EnsureQtApp();
  clienttest::CTempFolder module("replon-lost-notice");
  ReplonApp().InitInstance(module.Path());
  ck::CMessageLoop loop;
  SetViewerDialogs(BuiltInViewerDialogs());
  StatusSeen seen;
  std::unique_ptr<CReplonCtrl> c = recorderrun::MakeControl(rig.daemon.playbackPort, &Sink, &seen);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->CreateControlWindow(800, 600), 0);
  ck::QtUiOptions options;
  options.onScreen = true;
  ck::CQtUiServices qt(options);
  ck::UiServices* before = &ck::Ui();
  ck::SetUiServices(&qt);
  // A modal box would keep this thread in its own loop: noted and closed.
  bool heldInput = false;
  QTimer guard;
  QObject::connect(&guard, &QTimer::timeout, [&] {
    if (auto* modal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      heldInput = true;
      modal->done(QMessageBox::Ok);
    }
  });
  guard.start(15000);
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return seen.logins > 0; }, 60000))
      << rig.daemon.Output();

  CH264Player* engine = c->Engine();
  ServerEntry* entry = ReplonApp().GetCurrentServer();
  ASSERT_NE(entry, nullptr);
  c->Viewer()->ArmPlaybackOpened();
  engine->SetServerInfo(true, "127.0.0.1", rig.daemon.playbackPort);
  engine->SetSessionNo(entry->sessionNo);
  PlaybackRequest req;
  const RecordTime& s = files.front().entry.start;
  const RecordTime& e = files.back().entry.end;
  req.begin = CDateTime(s.year, s.month, s.day, s.hour, s.minute, s.second);
  req.end = CDateTime(e.year, e.month, e.day, e.hour, e.minute, e.second) + CDateTimeSpan(0, 0, 0, 1);
  req.cameraMask = 1;
  ASSERT_EQ(engine->OpenPlayback(req), 1) << rig.daemon.Output();
  engine->Play(-1, TRUE);
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return engine->GetPlayTime() > 1000; }, 30000));

  // Told that the control logs in again by itself: nothing asks the user to.
  const std::string lost = "The connection is terminated or timeout. Logging in again as soon as the recorder answers.";
  const auto box = [&]() -> QMessageBox* {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* b = qobject_cast<QMessageBox*>(w);
      if (b != nullptr && b->isVisible() && b->text().toStdString() == lost) return b;
    }
    return nullptr;
  };
  rig.daemon.Signal(SIGSTOP);
  const bool told = PumpUntil(
      loop,
      [&] {
        return box() != nullptr && !seen.strips.empty() && seen.strips.back().size() == 7 &&
               seen.strips.back()[2] == lost;
      },
      90000);
  EXPECT_TRUE(told) << (seen.strips.empty() || seen.strips.back().size() < 3 ? "no status" : seen.strips.back()[2]);
  EXPECT_FALSE(heldInput) << "the box held the window's input";
  if (QMessageBox* b = box()) {
    EXPECT_FALSE(b->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  // The window answers meanwhile: a layout word lays the grid out.
  const int layout = engine->GetLayout();
  EXPECT_TRUE(c->SendWebCmd(layout == 1 ? "view3x3" : "view2x2"));
  EXPECT_TRUE(PumpUntil(
      loop, [&] { return engine->GetLayout() != layout; }, 10000))
      << engine->GetLayout();
  // In the pane: the notice's letters drawn over the black.
  auto* grid = dynamic_cast<CQvScreenWnd*>(c->Viewer()->Grid());
  ASSERT_NE(grid, nullptr);
  int letters = 0;
  EXPECT_TRUE(PumpUntil(
      loop,
      [&] {
        const QImage frame = grid->LastFrame();
        letters = 0;
        for (int y = 0; y < frame.height(); ++y) {
          for (int x = 0; x < frame.width(); ++x) {
            const QColor px = frame.pixelColor(x, y);
            if (px.red() > 200 && px.green() > 200 && px.blue() < 80) ++letters;
          }
        }
        return letters > 30;
      },
      10000))
      << letters << " notice pixels";

  // Going on: logged in again, the box gone, the strip's word too.
  rig.daemon.Signal(SIGCONT);
  EXPECT_TRUE(PumpUntil(
      loop, [&] { return entry->loggedIn == 1 && box() == nullptr; }, 60000));
  EXPECT_TRUE(PumpUntil(
      loop, [&] { return !seen.strips.empty() && seen.strips.back()[2] != lost; }, 10000));
  EXPECT_FALSE(heldInput);
  guard.stop();
  ck::SetUiServices(before);
  c->LeavePage();
  c.reset();
}
