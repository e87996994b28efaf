// replon-host's page around the real playback control: its buttons send
// the page's command words (the viewer records each call), its timeline
// sends a drag as DragToPosition and its drop as SeekToPosition, and its
// buttons and sliders follow what the control reports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>

#include "Replon/control/ReplonCtrl.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/control/ReplonDispatch.h"
#include "Replon/host/PlaybackPage.h"
#include "Replon/viewer/ViewerDlg.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/script/PageControl.h"
#include "clientkit/script/PageText.h"
#include "clientkit/script/SkinButton.h"
#include "support/PageTestSupport.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"

using clientkit::CPageControl;
using clientkit::CSkinButton;
using clientkit::CtlValue;
using replon::CReplonCtrl;

namespace {

using Channel = clienttest::ChannelLog;

// The page around a control made as replon-host makes it; its login waits
// for the page, so nothing here reaches a recorder.
struct Page {
  clientkit::CMessageLoop loop;
  Channel channel;
  std::unique_ptr<CPageControl> control;

  Page() {
    clienttest::EnsureQtApp();
    std::string error;
    std::unique_ptr<clientkit::IScriptControl> inner = replon::CreateReplonControl("REPLON.ReplonCtrl.1", error);
    EXPECT_TRUE(inner) << error;
    control = std::make_unique<CPageControl>(
        std::move(inner), replon::ReplonMembers(),
        [](clientkit::IScriptControl& c) -> QWidget* { return static_cast<CReplonCtrl&>(c).Viewer()->Window(); },
        &replon::MakePlaybackPage);
    control->SetEventSink(&Channel::Sink, &channel);
    EXPECT_TRUE(control->SetObjectParam("IP", "127.0.0.1"));
    EXPECT_TRUE(control->SetObjectParam("LoginFromParam", "0"));
    EXPECT_EQ(control->CreateControlWindow(640, 480), 0);
  }
  ~Page() {
    control->Call("LeavePage", {});
    control.reset();
  }
  replon::CViewerDlg& Viewer() { return *static_cast<CReplonCtrl&>(control->Inner()).Viewer(); }
  CSkinButton* Button(const char* name) { return control->Page()->findChild<CSkinButton*>(name); }
  QSlider* Slider(const char* name) { return control->Page()->findChild<QSlider*>(name); }
  const std::string& LastCall() {
    static const std::string none;
    return Viewer().Calls().empty() ? none : Viewer().Calls().back();
  }
};

// A left-button event on a slider, as the window system gives it.
void SliderMouse(QSlider* slider, QEvent::Type type, const QPoint& at) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, slider->mapTo(slider->window(), at), slider->mapToGlobal(at),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(slider, &event);
}

}  // namespace

// Each transport, tool and layout button sends its word; one the control
// has not enabled sends nothing. (The buttons that open a dialog are the
// desktop run's.)
TEST(PlaybackPage, ButtonsSendThePagesCommandWords) {
  Page page;
  ASSERT_NE(page.control->Page(), nullptr);
  CSkinButton* play = page.Button("BUTTON_PLAY");
  ASSERT_NE(play, nullptr);
  EXPECT_FALSE(play->isEnabled()) << "nothing is open yet";
  EXPECT_TRUE(page.Button("BUTTON_DATETIME_SEARCH")->isEnabled());
  const size_t before = page.Viewer().Calls().size();
  QTest::mouseClick(play, Qt::LeftButton);
  EXPECT_EQ(page.Viewer().Calls().size(), before);

  const struct {
    const char* button;
    const char* call;
  } kCases[] = {
      {"BUTTON_PLAY", "OnPlay"},
      {"BUTTON_PAUSE", "OnPause"},
      {"BUTTON_STOP", "OnStop"},
      {"BUTTON_STEPFORWARD", "OnStepForward"},
      {"BUTTON_STEPBACKWARD", "OnStepBackward"},
      {"BUTTON_PREVIOUS", "OnPrevious"},
      {"BUTTON_NEXT", "OnNext"},
      {"BUTTON_SPEEDUP", "OnSpeedUp"},
      {"BUTTON_SPEEDDOWN", "OnSpeedDown"},
      {"BUTTON_CUEIN", "OnCueIn"},
      {"BUTTON_CUEOUT", "OnCueOut"},
      {"BUTTON_ZOOMIN", "OnZoomIn"},
      {"BUTTON_ZOOMOUT", "OnZoomOut"},
      {"BUTTON_VIEW1x1", "OnView1x1"},
      {"BUTTON_VIEW3x3", "OnView3x3"},
      {"BUTTON_VIEW4x4", "OnView4x4"},
      {"BUTTON_VIEW_ACTUAL", "OnViewActual"},
      {"BUTTON_MUTE", "OnMute"},
      {"BUTTON_BROWSE_MODE", "OnBrowseMode"},
      {"BUTTON_SEARCH_MODE", "OnSearchMode"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.button);
    CSkinButton* b = page.Button(c.button);
    ASSERT_NE(b, nullptr);
    b->setEnabled(true);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(page.LastCall(), c.call);
  }
}

// The buttons that have no command word reach the viewer's own button
// handler by name, as its button bar does: Reverse plays backward, Open
// file asks for files; for power, minimize, remote server and log viewer
// the viewer does nothing, and the window stays as it is. Each is enabled
// as the control's enable pass says.
TEST(PlaybackPage, ButtonsWithoutAWordReachTheViewersButtonHandler) {
  Page page;
  // The file dialog answered here; the viewer's desktop services again
  // afterwards.
  struct KeepUi {
    clientkit::UiServices* services = &clientkit::Ui();
    ~KeepUi() { clientkit::SetUiServices(services); }
  } keep;
  clienttest::CRecordingUiServices ui;
  QWidget* window = page.control->Page();
  const char* const kNames[] = {"BUTTON_REVERSE_PLAY", "BUTTON_OPENFILE",      "BUTTON_POWER",
                                "BUTTON_MINIMIZE",     "BUTTON_REMOTE_SERVER", "BUTTON_LOGVIEWER"};
  for (const char* name : kNames) ASSERT_NE(page.Button(name), nullptr) << name;
  EXPECT_TRUE(page.Button("BUTTON_OPENFILE")->isEnabled()) << "a local file needs no login";
  // Each as the control's last word on it says (never said: disabled).
  const auto follows = [&](const char* name) {
    std::string said = "0";
    for (const std::string& line : page.channel.lines) {
      const std::string head = std::string("ButtonStatusChanged ") + name + " ";
      if (line.rfind(head, 0) == 0) said = line.substr(head.size());
    }
    return page.Button(name)->isEnabled() == (said == "1");
  };
  for (const bool loaded : {false, true, false}) {
    page.Viewer().UpdateButtons(loaded);
    for (const char* name : kNames) EXPECT_TRUE(follows(name)) << name << " loaded " << loaded;
    EXPECT_EQ(page.Button("BUTTON_REVERSE_PLAY")->isEnabled(), loaded);
  }
  for (const char* name : {"BUTTON_POWER", "BUTTON_OPENFILE"}) EXPECT_TRUE(page.Button(name)->isEnabled()) << name;

  const struct {
    const char* button;
    const char* call;  // null: no handler
  } kCases[] = {
      {"BUTTON_REVERSE_PLAY", "OnReversePlay"},
      {"BUTTON_OPENFILE", "OnOpenFile"},
      {"BUTTON_POWER", nullptr},
      {"BUTTON_MINIMIZE", nullptr},
      {"BUTTON_REMOTE_SERVER", nullptr},
      {"BUTTON_LOGVIEWER", nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.button);
    CSkinButton* b = page.Button(c.button);
    ASSERT_NE(b, nullptr);
    b->setEnabled(true);
    const size_t before = page.Viewer().Calls().size();
    const size_t asked = ui.Calls().size();
    QTest::mouseClick(b, Qt::LeftButton);
    if (c.call != nullptr) {
      EXPECT_EQ(page.LastCall(), c.call);
    } else {
      EXPECT_EQ(page.Viewer().Calls().size(), before);
      EXPECT_EQ(ui.Calls().size(), asked);
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
  }
  // Open file asked once, was cancelled and left the buttons as they were.
  int dialogs = 0;
  for (const std::string& call : ui.Calls()) dialogs += call.rfind("OpenFileDialog|", 0) == 0 ? 1 : 0;
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(page.Button("BUTTON_PLAY")->isEnabled());
}

// The layout buttons are pressed as the control reports the grid's layout
// (the channel hears the same); a click alone presses nothing.
TEST(PlaybackPage, LayoutButtonsArePressedAsTheControlSays) {
  Page page;
  CSkinButton* two = page.Button("BUTTON_VIEW2x2");
  CSkinButton* four = page.Button("BUTTON_VIEW4x4");
  QTest::mouseClick(two, Qt::LeftButton);
  EXPECT_TRUE(page.channel.Saw("ButtonStatusChanged BUTTON_VIEW2x2 3"));
  EXPECT_TRUE(two->isChecked());
  const clientkit::DispMember* send = clientkit::FindMember(replon::ReplonMembers(), "SendWebCmd");
  CtlValue result;
  std::string error;
  ASSERT_TRUE(page.control->Invoke(*send, false, {CtlValue::String("view4x4")}, result, error)) << error;
  EXPECT_TRUE(four->isChecked());
  EXPECT_FALSE(two->isChecked());
}

// The timeline is the seek's: disabled until the control enables
// "BUTTON_SEEK"; a drag of its handle goes as DragToPosition while it
// moves and as SeekToPosition where it is dropped; the control's moves of
// the slider show unless the user holds it.
TEST(PlaybackPage, TheTimelineSeeksAsItIsDraggedAndDropped) {
  Page page;
  QSlider* timeline = page.Slider("TRACKBAR_TIMELINE");
  ASSERT_NE(timeline, nullptr);
  EXPECT_FALSE(timeline->isEnabled());
  EXPECT_EQ(timeline->maximum(), 1000);
  timeline->setEnabled(true);
  page.control->Page()->resize(1000, 760);
  QStyleOptionSlider option;
  option.initFrom(timeline);
  option.orientation = Qt::Horizontal;
  option.minimum = timeline->minimum();
  option.maximum = timeline->maximum();
  option.sliderPosition = timeline->value();
  option.sliderValue = timeline->value();
  const QRect handle = timeline->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, timeline);
  const QPoint from = handle.center(), to(timeline->width() / 2, handle.center().y());
  SliderMouse(timeline, QEvent::MouseButtonPress, from);
  SliderMouse(timeline, QEvent::MouseMove, to);
  ASSERT_TRUE(timeline->isSliderDown());
  const int dropped = timeline->value();
  EXPECT_GT(dropped, 300);
  EXPECT_LT(dropped, 700);
  EXPECT_EQ(page.LastCall(), "OnSliderRequest TRACKBAR_TIMELINE 5 " + std::to_string(dropped));
  // Held by the user: the control's report does not move it.
  page.Viewer().Buttons().SetSliderPos("TRACKBAR_TIMELINE", 100);
  EXPECT_TRUE(page.channel.Saw("UpdateSliderPos TRACKBAR_TIMELINE 100"));
  EXPECT_EQ(timeline->value(), dropped);
  SliderMouse(timeline, QEvent::MouseButtonRelease, to);
  EXPECT_EQ(page.LastCall(), "OnSliderRequest TRACKBAR_TIMELINE 4 " + std::to_string(dropped));
  // Let go, it follows the control.
  page.Viewer().Buttons().SetSliderPos("TRACKBAR_TIMELINE", 250);
  EXPECT_EQ(timeline->value(), 250);
  // The seek's state enables and disables it.
  page.Viewer().Buttons().EnableSlider("TRACKBAR_TIMELINE", 0);
  EXPECT_TRUE(page.channel.Saw("ButtonStatusChanged BUTTON_SEEK 0"));
  EXPECT_FALSE(timeline->isEnabled());
  page.Viewer().Buttons().EnableSlider("TRACKBAR_TIMELINE", 1);
  EXPECT_TRUE(timeline->isEnabled());
}

// A click on the groove, away from the handle, seeks to the point clicked
// (not a page step towards it).
TEST(PlaybackPage, AClickOnTheTimelinesGrooveGoesToThatPoint) {
  Page page;
  QSlider* timeline = page.Slider("TRACKBAR_TIMELINE");
  ASSERT_NE(timeline, nullptr);
  timeline->setEnabled(true);
  page.control->Page()->resize(1000, 760);
  const QPoint at(timeline->width() * 3 / 4, timeline->height() / 2);
  SliderMouse(timeline, QEvent::MouseButtonPress, at);
  SliderMouse(timeline, QEvent::MouseButtonRelease, at);
  EXPECT_GT(timeline->value(), 650);
  EXPECT_LT(timeline->value(), 850);
  EXPECT_EQ(page.LastCall(), "OnSliderRequest TRACKBAR_TIMELINE 4 " + std::to_string(timeline->value()));
}

// The page's own Login button: the account typed in its box reaches the
// control's UserLoginServer (the entry's account, the login started).
TEST(PlaybackPage, TheLoginButtonPassesTheAccountTyped) {
  Page page;
  CSkinButton* login = page.Button("LOGIN");
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(login->isEnabled());
  bool answered = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (box == nullptr || box->objectName() != "LoginAccount") return;
    box->findChild<QLineEdit*>("LoginUser")->setText("viewer");
    box->findChild<QLineEdit*>("LoginPassword")->setText("secret");
    answered = true;
    box->accept();
  });
  login->click();
  ASSERT_TRUE(answered) << "no account box";
  const replon::ServerEntry* entry = replon::ReplonApp().GetCurrentServer();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->user, "viewer");
  EXPECT_EQ(entry->password, "secret");
}

// The status strip shows the control's seven texts, unescaped.
TEST(PlaybackPage, TheStatusStripShowsTheControlsTexts) {
  EXPECT_EQ(clientkit::PageText("a &amp; b &lt;&gt; &apos;&quot; &#x00e9;&#x4e2d; &bogus; &#xzz;"),
            "a & b <> '\" \xc3\xa9\xe4\xb8\xad &bogus; &#xzz;");
  Page page;
  QLabel* state = page.control->Page()->findChild<QLabel*>("STATUS_STATE");
  QLabel* date = page.control->Page()->findChild<QLabel*>("STATUS_DATE");
  ASSERT_NE(state, nullptr);
  ASSERT_NE(date, nullptr);
  clientkit::CMessageLoop& loop = page.loop;
  // Timer 0 of the viewer sends it every tick.
  for (int i = 0; i < 5000 && date->text().isEmpty(); ++i) {
    loop.DispatchPending();
    QApplication::processEvents();
    QTest::qWait(2);
  }
  EXPECT_FALSE(date->text().isEmpty());
  EXPECT_EQ(state->text().toStdString(), "STOP");
}

// Greyed, Smart search says why in its tip: no recording open, or one its
// server does not offer the search for; enabled, what it does.
TEST(PlaybackPage, AGreyedSmartSearchSaysWhy) {
  Page page;
  CSkinButton* search = page.Button("BUTTON_SEARCH_MODE");
  ASSERT_NE(search, nullptr);
  EXPECT_FALSE(search->isEnabled());
  EXPECT_NE(search->toolTip().toStdString().find("open one first"), std::string::npos)
      << search->toolTip().toStdString();
  page.Viewer().ReportButton("BUTTON_BROWSE_MODE", clientkit::ButtonStatus::kEnabled);
  page.Viewer().ReportButton("BUTTON_SEARCH_MODE", clientkit::ButtonStatus::kDisabled);
  EXPECT_NE(search->toolTip().toStdString().find("not offered"), std::string::npos) << search->toolTip().toStdString();
  page.Viewer().ReportButton("BUTTON_SEARCH_MODE", clientkit::ButtonStatus::kEnabled);
  EXPECT_TRUE(search->isEnabled());
  EXPECT_NE(search->toolTip().toStdString().find("find motion"), std::string::npos) << search->toolTip().toStdString();
}

// Logged in, the login button names the account and the recorder.
TEST(PlaybackPage, TheLoginButtonNamesWhoIsLoggedIn) {
  Page page;
  CSkinButton* login = page.Button("LOGIN");
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->text().toStdString(), "Login");
  page.Viewer().FireLoginAccount("viewer", "secret");
  EXPECT_EQ(login->text().toStdString(), "viewer @ 127.0.0.1");
  EXPECT_EQ(login->text().toStdString().find("secret"), std::string::npos);
}

// The login button follows the session as the control's reports come:
// lost (or not yet given again) it says so, back by itself it names the
// account again.
TEST(PlaybackPage, TheLoginButtonFollowsTheSession) {
  Page page;
  CSkinButton* login = page.Button("LOGIN");
  ASSERT_NE(login, nullptr);
  replon::ServerEntry* entry = replon::ReplonApp().GetCurrentServer();
  ASSERT_NE(entry, nullptr);
  entry->loggedIn = 1;
  page.Viewer().FireLoginAccount("viewer", "secret");
  // The strip changes with the session (the loss told in it, then gone).
  int tick = 0;
  const auto says = [&](const std::string&) {
    const std::string time = std::to_string(++tick);
    page.Viewer().ReportStatus("", time.c_str(), "", "", "", "", "STOP");
    return login->text().toStdString();
  };
  const struct {
    int loggedIn;
    const char* text;
  } steps[] = {{1, "viewer @ 127.0.0.1"},
               {0, "Not logged in @ 127.0.0.1"},
               {0, "Not logged in @ 127.0.0.1"},
               {1, "viewer @ 127.0.0.1"}};
  for (const auto& step : steps) {
    entry->loggedIn = step.loggedIn;
    EXPECT_EQ(says(step.text), step.text) << "logged in " << step.loggedIn;
  }
  entry->loggedIn = 0;
}
