// A range the recorder holds no closed file of, against the real recorder:
// the newest minutes, whose file is still being written, and a channel with
// no camera say why they show no picture, in the status strip the page
// hears.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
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
  ASSERT_TRUE(PumpUntil(loop, [&] { return seen.logins > 0; }, 60000)) << rig.daemon.Output();

  const auto noticed = [&](const std::string& text) {
    return PumpUntil(loop, [&] { return !seen.strips.empty() && seen.strips.back().size() == 7 &&
                                        seen.strips.back()[2] == text; }, 30000);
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
    EXPECT_TRUE(PumpUntil(loop, look, 10000)) << k.what << ": " << letters << " notice pixels, " << dividers
                                              << " divider pixels";
  }
  c->LeavePage();
  c.reset();
}
