// replon-host's page against the real vigil daemon, worked with the mouse
// as a user works it: the page's parameters log in, the Date/time search
// button opens the search over the recorder, the recorded range is chosen
// there, and the page's Play, Pause, Cue in and Cue out drive the playback:
// the buttons, the timeline and the status strip follow what the control
// reports. A record file the recorder wrote, opened with Open file, plays
// backward from Reverse.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "Replon/control/ReplonCtrl.h"
#include "Replon/control/ReplonDispatch.h"
#include "Replon/host/PlaybackPage.h"
#include "Replon/viewer/ViewerDlg.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/script/PageControl.h"
#include "clientkit/script/PageText.h"
#include "clientkit/script/SkinButton.h"
#include "recorder/RecorderRig.h"
#include "support/PageTestSupport.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"

using clientkit::CPageControl;
using clientkit::CSkinButton;
using clientkit::CtlValue;
using rectest::CRecorderRig;
using rectest::Transport;

namespace {

using clienttest::PumpUntil;

QDateTime When(const RecordTime& t) {
  return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

}  // namespace

TEST(PlaybackPageRecorder, TheRangeChosenWithTheMousePlaysPausesAndTakesItsCues) {
  CRecorderRig rig(60);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  rig.AddCamera(1, Transport::kTcp, server);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();
  std::this_thread::sleep_for(std::chrono::seconds(6));
  // Stopped, the store holds still; served again without its camera.
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(rig.daemon.WaitExit(), 0) << rig.daemon.Output();
  const std::vector<rectest::RecordedFile> files = rectest::ChannelFiles(rig.Store(), 0, false);
  ASSERT_FALSE(files.empty());
  rig.StopServer(server);
  rig.daemon.SetOutputAside();
  ASSERT_TRUE(rig.daemon.StartServing());

  clienttest::EnsureQtApp();
  clientkit::CMessageLoop loop;
  clienttest::ChannelLog channel;
  std::string error;
  auto control = std::make_unique<CPageControl>(
      replon::CreateReplonControl("REPLON.ReplonCtrl.1", error), replon::ReplonMembers(),
      [](clientkit::IScriptControl& c) -> QWidget* { return static_cast<replon::CReplonCtrl&>(c).Viewer()->Window(); },
      &replon::MakePlaybackPage);
  control->SetEventSink(&clienttest::ChannelLog::Sink, &channel);
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, std::string>>{{"IP", "127.0.0.1"},
                                                        {"Port", std::to_string(rig.daemon.playbackPort)},
                                                        {"UserName", "viewer"},
                                                        {"Password", "secret"}})
    ASSERT_TRUE(control->SetObjectParam(name, value)) << name;
  ASSERT_EQ(control->CreateControlWindow(640, 480), 0);
  QWidget* page = control->Page();
  const auto button = [&](const char* name) { return page->findChild<CSkinButton*>(name); };
  const auto strip = [&](const char* name) { return page->findChild<QLabel*>(name)->text().toStdString(); };
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return channel.SawStart("LoginUserAccount viewer"); }, 60000))
      << rig.daemon.Output();
  EXPECT_TRUE(PumpUntil(loop, [&] { return button("BUTTON_DATETIME_SEARCH")->isEnabled(); }));
  EXPECT_FALSE(button("BUTTON_PLAY")->isEnabled()) << "nothing open yet";

  // The search: the recorded span typed in, the camera's name clicked in
  // the timeline, OK. Its loop is the dialog's own: the bus and the user
  // are worked from a timer.
  const QDateTime from = When(files.front().entry.start), to = When(files.back().entry.end).addSecs(1);
  bool chosen = false;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    loop.DispatchPending();
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || chosen || !dialog->windowTitle().startsWith("DateTime Search Dialog")) return;
    chosen = true;
    for (const auto& [name, value] :
         {std::pair<const char*, QDateTime>{"1019", from}, {"1021", from}, {"1020", to}, {"1022", to}}) {
      auto* field = dialog->findChild<QDateTimeEdit*>(name);
      ASSERT_NE(field, nullptr) << name;
      field->setDateTime(value);
      emit field->editingFinished();
    }
    QWidget* diagram = dialog->findChild<QWidget*>("RecordDiagram");
    ASSERT_NE(diagram, nullptr);
    // The first camera's name, below the timeline's ruler.
    QTest::mouseClick(diagram, Qt::LeftButton, Qt::NoModifier, QPoint(50, 32));
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
      if (b->text().contains("OK")) {
        QTest::mouseClick(b, Qt::LeftButton);
        return;
      }
    }
    ADD_FAILURE() << "no OK button";
    dialog->reject();
  });
  user.start(20);
  QTest::mouseClick(button("BUTTON_DATETIME_SEARCH"), Qt::LeftButton);
  user.stop();
  ASSERT_TRUE(chosen);
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return button("BUTTON_PLAY")->isEnabled(); }, 60000))
      << strip("STATUS_ELAPSE") << rig.daemon.Output();
  // The opened range's grid and its timeline, as the control reports them.
  QSlider* timeline = page->findChild<QSlider*>("TRACKBAR_TIMELINE");
  EXPECT_TRUE(PumpUntil(loop, [&] { return button("BUTTON_VIEW1x1")->isChecked() && timeline->isEnabled(); }));

  QTest::mouseClick(button("BUTTON_PLAY"), Qt::LeftButton);
  EXPECT_TRUE(PumpUntil(
      loop, [&] { return strip("STATUS_STATE") == "PLAY"; }, 30000));
  EXPECT_TRUE(
      PumpUntil(loop, [&] { return button("BUTTON_PAUSE")->isEnabled() && !button("BUTTON_PLAY")->isEnabled(); }));
  QTest::mouseClick(button("BUTTON_CUEIN"), Qt::LeftButton);
  EXPECT_TRUE(PumpUntil(loop, [&] { return strip("STATUS_CUEIN").rfind("IN :", 0) == 0; }));
  EXPECT_TRUE(PumpUntil(
      loop, [&] { return timeline->value() > 0; }, 30000))
      << "the timeline follows the play";
  QTest::mouseClick(button("BUTTON_PAUSE"), Qt::LeftButton);
  EXPECT_TRUE(PumpUntil(loop, [&] { return strip("STATUS_STATE") == "PAUSE"; }));
  EXPECT_TRUE(PumpUntil(loop, [&] { return button("BUTTON_PLAY")->isEnabled(); }));
  QTest::mouseClick(button("BUTTON_CUEOUT"), Qt::LeftButton);
  EXPECT_TRUE(PumpUntil(loop, [&] { return strip("STATUS_CUEOUT").rfind("OUT:", 0) == 0; }));
  EXPECT_TRUE(button("BUTTON_SAVEAVI")->isEnabled()) << "the export waits for its button";

  control->Call("LeavePage", {});
  control.reset();
}

// Open file and Reverse have no command word: the page's buttons reach the
// viewer's own, which open the chosen record file and play it backward.
TEST(PlaybackPageRecorder, ARecordFileOpenedFromThePagePlaysBackward) {
  CRecorderRig rig(60);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  rig.AddCamera(1, Transport::kTcp, server);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();
  std::this_thread::sleep_for(std::chrono::seconds(6));
  // Stopped, its files are whole.
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(rig.daemon.WaitExit(), 0) << rig.daemon.Output();
  const std::vector<rectest::RecordedFile> files = rectest::ChannelFiles(rig.Store(), 0, false);
  ASSERT_FALSE(files.empty());

  clienttest::EnsureQtApp();
  clientkit::CMessageLoop loop;
  clienttest::ChannelLog channel;
  std::string error;
  auto control = std::make_unique<CPageControl>(
      replon::CreateReplonControl("REPLON.ReplonCtrl.1", error), replon::ReplonMembers(),
      [](clientkit::IScriptControl& c) -> QWidget* { return static_cast<replon::CReplonCtrl&>(c).Viewer()->Window(); },
      &replon::MakePlaybackPage);
  control->SetEventSink(&clienttest::ChannelLog::Sink, &channel);
  // No login: a local file needs none.
  ASSERT_TRUE(control->SetObjectParam("IP", "127.0.0.1"));
  ASSERT_TRUE(control->SetObjectParam("LoginFromParam", "0"));
  ASSERT_EQ(control->CreateControlWindow(640, 480), 0);
  QWidget* page = control->Page();
  const auto button = [&](const char* name) { return page->findChild<CSkinButton*>(name); };
  const auto strip = [&](const char* name) { return page->findChild<QLabel*>(name)->text().toStdString(); };
  for (const char* name : {"BUTTON_OPENFILE", "BUTTON_REVERSE_PLAY"}) ASSERT_NE(button(name), nullptr) << name;
  {
    // The file dialog answered here; the viewer's desktop services again
    // afterwards.
    struct KeepUi {
      clientkit::UiServices* services = &clientkit::Ui();
      ~KeepUi() { clientkit::SetUiServices(services); }
    } keep;
    clienttest::CRecordingUiServices ui;
    ui.AnswerFileDialog(files.front().path);
    ui.AnswerFileDialog("");
    ASSERT_TRUE(button("BUTTON_OPENFILE")->isEnabled());
    QTest::mouseClick(button("BUTTON_OPENFILE"), Qt::LeftButton);
    int dialogs = 0;
    for (const std::string& call : ui.Calls()) dialogs += call.rfind("OpenFileDialog|", 0) == 0 ? 1 : 0;
    EXPECT_EQ(dialogs, 2) << "asked again until cancelled";
  }
  ASSERT_TRUE(PumpUntil(loop, [&] { return button("BUTTON_PLAY")->isEnabled(); })) << channel.Joined();
  EXPECT_TRUE(button("BUTTON_REVERSE_PLAY")->isEnabled());

  // Forward a while first, so that there is something to go back over.
  QTest::mouseClick(button("BUTTON_PLAY"), Qt::LeftButton);
  QSlider* timeline = page->findChild<QSlider*>("TRACKBAR_TIMELINE");
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return strip("STATUS_STATE") == "PLAY" && timeline->value() > 200; }, 30000))
      << strip("STATUS_STATE") << " " << timeline->value();
  // Playing forward: Reverse is offered, Play is not.
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return button("BUTTON_REVERSE_PLAY")->isEnabled() && !button("BUTTON_PLAY")->isEnabled(); }));
  QTest::mouseClick(button("BUTTON_REVERSE_PLAY"), Qt::LeftButton);
  // Playing backward: the other way round, still playing.
  EXPECT_TRUE(PumpUntil(loop, [&] {
    return !button("BUTTON_REVERSE_PLAY")->isEnabled() && button("BUTTON_PLAY")->isEnabled() &&
           button("BUTTON_PAUSE")->isEnabled();
  })) << channel.Joined();
  EXPECT_EQ(strip("STATUS_STATE"), "PLAY");

  control->Call("LeavePage", {});
  control.reset();
}
