#include "Replon/host/PlaybackPage.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "Replon/app/ReplonApp.h"
#include "clientkit/script/PageText.h"
#include "clientkit/script/PageWindow.h"
#include "clientkit/ui/SliderClick.h"

namespace replon {

using clientkit::ArgLong;
using clientkit::ArgText;
using clientkit::ButtonStatus;
using clientkit::CSkinButton;
using clientkit::CtlValue;

namespace {

using clientkit::PageWord;

// Before the control reports them: the enable pass sends only changes
// from "disabled".
const PageWord kTransport[] = {
    {"BUTTON_PLAY", "Play", "play", false},
    {"BUTTON_PAUSE", "Pause", "pause", false},
    {"BUTTON_STOP", "Stop", "stop", false},
    {"BUTTON_STEPBACKWARD", "Step back", "stepbackward", false},
    {"BUTTON_STEPFORWARD", "Step", "stepforward", false},
    {"BUTTON_PREVIOUS", "Previous", "previous", false},
    {"BUTTON_NEXT", "Next", "next", false},
    {"BUTTON_SPEEDDOWN", "Slower", "speeddown", false},
    {"BUTTON_SPEEDUP", "Faster", "speedup", false},
    {"BUTTON_CUEIN", "Cue in", "cuein", false},
    {"BUTTON_CUEOUT", "Cue out", "cueout", false},
    {"BUTTON_ZOOMIN", "Zoom in", "zoomin", false},
    {"BUTTON_ZOOMOUT", "Zoom out", "zoomout", false},
};

const PageWord kTools[] = {
    {"BUTTON_DATETIME_SEARCH", "Date/time search", "openrecord", true},
    {"BUTTON_SAVEAVI", "Export", "saveavi", false},
    {"BUTTON_SAVEIMAGE", "Snapshot", "saveimage", false},
    {"BUTTON_PRINT", "Print", "print", false},
    {"BUTTON_BACKUP", "Backup", "backup", false},
    {"BUTTON_POSTPROCESS", "Post-process", "postprocess", false},
    {"BUTTON_BROWSE_MODE", "Browse", "browse_mode", false},
    {"BUTTON_SEARCH_MODE", "Smart search", "search_mode", false},
    {"BUTTON_SETTING", "Settings", "setting", true},
};

const PageWord kViews[] = {
    {"BUTTON_VIEW1x1", "1x1", "view1x1", true},
    {"BUTTON_VIEW2x2", "2x2", "view2x2", true},
    {"BUTTON_VIEW3x3", "3x3", "view3x3", true},
    {"BUTTON_VIEW4x4", "4x4", "view4x4", true},
    {"BUTTON_VIEW_ACTUAL", "Actual size", "view_actual", true},
    {"BUTTON_FULLSCREEN", "Full screen", "fullscreen", true},
    {"BUTTON_MUTE", "Mute", "mute", false},
};

// The viewer's buttons that have no command word: the page passes a click
// on one by its name, as the viewer's own button bar does. Open file, like
// the date and time search, needs no login.
struct ViewerButton {
  const char* name;
  const char* text;
  bool enabled;
};
const ViewerButton kReversePlay = {"BUTTON_REVERSE_PLAY", "Reverse", false};
const ViewerButton kOpenFile = {"BUTTON_OPENFILE", "Open file", true};
const ViewerButton kRemoteServer = {"BUTTON_REMOTE_SERVER", "Remote server", false};
const ViewerButton kLogViewer = {"BUTTON_LOGVIEWER", "Log viewer", false};
const ViewerButton kMinimize = {"BUTTON_MINIMIZE", "Minimize", false};
const ViewerButton kPower = {"BUTTON_POWER", "Power", false};

constexpr const char* kSmartSearchTip = "Smart search: find motion in the opened recording";
constexpr const char* kSmartSearchNeedsRecording = "Smart search works on an opened recording: open one first";
constexpr const char* kSmartSearchNotOffered = "Smart search is not offered for this server's recordings";

constexpr const char* kTimeline = "TRACKBAR_TIMELINE";
constexpr const char* kVolume = "TRACKBAR_VOLUME";

class CPlaybackPage : public clientkit::CPageWindow {
 public:
  CPlaybackPage(clientkit::CPageControl& control, QWidget* window)
      : CPageWindow(control, "Replon playback", "PlaybackPage") {
    auto* top = new QVBoxLayout(this);
    QHBoxLayout* views = WordRow(kViews);
    // At the row's end, past its stretch.
    views->addWidget(LoginButton());
    views->addWidget(NamedButton(kMinimize));
    views->addWidget(NamedButton(kPower));
    top->addLayout(views);
    AddControlWindow(top, window);
    auto* sliders = new QHBoxLayout;
    m_timeline = Slider(kTimeline, 1000);
    sliders->addWidget(m_timeline, 4);
    sliders->addWidget(new QLabel("Volume", this));
    m_volume = Slider(kVolume, 100);
    sliders->addWidget(m_volume, 1);
    top->addLayout(sliders);
    QHBoxLayout* transport = WordRow(kTransport);
    transport->insertWidget(1, NamedButton(kReversePlay));
    top->addLayout(transport);
    QHBoxLayout* tools = WordRow(kTools);
    tools->insertWidget(1, NamedButton(kOpenFile));
    tools->insertWidget(tools->count() - 1, NamedButton(kRemoteServer));
    tools->insertWidget(tools->count() - 1, NamedButton(kLogViewer));
    top->addLayout(tools);
    top->addLayout(StatusStrip({"STATUS_DATE", "STATUS_TIME", "STATUS_ELAPSE", "STATUS_SPEED", "STATUS_CUEIN",
                                "STATUS_CUEOUT", "STATUS_STATE"}));
    resize(1000, 760);
    SaySmartSearchState();
    control.Listen([this](const std::string& name, const std::vector<CtlValue>& args) {
      OnEvent(name, args);
      // The session may have ended, or come back by itself, since: the
      // strip changes with it, and the buttons. (A login reported is the
      // session's word itself.)
      if (name != "LoginUserAccount" && !m_user.empty()) SaySession();
    });
  }

 protected:
  // Back from a dialog that may have logged in (no event need follow).
  void changeEvent(QEvent* event) override {
    CPageWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !m_user.empty()) SaySession();
  }

 private:
  // Its click goes by name to the viewer's button handler, through the
  // control's verb, as a channel's "verb" line goes.
  CSkinButton* NamedButton(const ViewerButton& b) {
    CSkinButton* button = AddButton(b.name, b.text, b.enabled);
    const std::string name = b.name;
    QObject::connect(button, &QPushButton::clicked, this, [this, name] {
      // A name the viewer has no handler for does nothing.
      std::string error;
      m_control.DoVerb(name, error);
    });
    return button;
  }

  // The host's own (the page has no login word): the account typed goes
  // to the control's UserLoginServer, as the page's script passes it.
  CSkinButton* LoginButton() {
    CSkinButton* button = AddButton("LOGIN", "Login", true);
    QObject::connect(button, &QPushButton::clicked, this, [this] {
      std::string user, password;
      if (AskAccount(user, password))
        m_control.Call("UserLoginServer", {CtlValue::String(user), CtlValue::String(password)});
    });
    return button;
  }

  bool AskAccount(std::string& user, std::string& password) {
    QDialog dialog(this);
    dialog.setObjectName("LoginAccount");
    dialog.setWindowTitle("Login");
    auto* form = new QFormLayout(&dialog);
    auto* name = new QLineEdit(&dialog);
    name->setObjectName("LoginUser");
    auto* secret = new QLineEdit(&dialog);
    secret->setObjectName("LoginPassword");
    secret->setEchoMode(QLineEdit::Password);
    form->addRow("User name:", name);
    form->addRow("Password:", secret);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    user = name->text().toStdString();
    password = secret->text().toStdString();
    return true;
  }

  QSlider* Slider(const char* name, int maximum) {
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(name);
    slider->setRange(0, maximum);
    slider->setEnabled(false);
    slider->setFocusPolicy(Qt::NoFocus);
    clientkit::GoToPointOnClick(slider);
    const std::string n = name;
    // A drag seeks as it goes; its drop, a click on the groove or a key
    // seeks where the slider stands then.
    QObject::connect(slider, &QSlider::sliderMoved, this,
                     [this, n](int position) { Request("DragToPosition", n, position); });
    QObject::connect(slider, &QSlider::sliderReleased, this,
                     [this, n, slider] { Request("SeekToPosition", n, slider->value()); });
    QObject::connect(slider, &QSlider::actionTriggered, this, [this, n, slider](int action) {
      if (action == QAbstractSlider::SliderMove || slider->isSliderDown()) return;
      // The value moves once the action is through.
      QTimer::singleShot(0, this, [this, n, slider] { Request("SeekToPosition", n, slider->value()); });
    });
    return slider;
  }

  void Request(const char* method, const std::string& name, int position) {
    m_control.Call(method, {CtlValue::String(name), CtlValue::Long(position)});
  }

  void OnEvent(const std::string& name, const std::vector<CtlValue>& args) {
    if (name == "ButtonStatusChanged") {
      const std::string button = ArgText(args, 0);
      const auto status = static_cast<ButtonStatus>(ArgLong(args, 1));
      QSlider* slider = button == "BUTTON_SEEK" ? m_timeline : button == "BUTTON_VOLUME" ? m_volume : nullptr;
      if (slider != nullptr && (status == ButtonStatus::kDisabled || status == ButtonStatus::kEnabled))
        slider->setEnabled(status == ButtonStatus::kEnabled);
      ApplyButtonStatus(button, status);
      if (button == "BUTTON_SEARCH_MODE" || button == "BUTTON_BROWSE_MODE") SaySmartSearchState();
    } else if (name == "UpdateSliderPos") {
      const std::string slider = ArgText(args, 0);
      QSlider* s = slider == kTimeline ? m_timeline : slider == kVolume ? m_volume : nullptr;
      // The user's hand wins over the control's report.
      if (s != nullptr && !s->isSliderDown()) s->setValue(static_cast<int>(ArgLong(args, 1)));
    } else if (name == "StatusWndChanged") {
      ShowStatus(args);
    } else if (name == "LoginUserAccount") {
      m_user = ArgText(args, 0);
      SayLoggedIn();
    }
  }

  // Who is logged in, to which recorder, on the login button (a click logs
  // in with another account).
  void SayLoggedIn() {
    CSkinButton* login = Button("LOGIN");
    if (login == nullptr) return;
    m_bSaidLoggedIn = true;
    const std::string where = Where();
    login->setText(QString::fromStdString(m_user + where));
    login->setToolTip(
        QString::fromStdString("Logged in as " + m_user + where + "; click to log in with another account"));
  }

  // The session's state as it stands: logged in, or not (lost, or its
  // login not yet given again).
  void SaySession() {
    const ServerEntry* server = ReplonApp().GetCurrentServer();
    const bool loggedIn = server != nullptr && server->loggedIn;
    if (loggedIn == m_bSaidLoggedIn) return;
    if (loggedIn) {
      SayLoggedIn();
      return;
    }
    CSkinButton* login = Button("LOGIN");
    if (login == nullptr) return;
    m_bSaidLoggedIn = false;
    const std::string where = Where();
    login->setText(QString::fromStdString("Not logged in" + where));
    login->setToolTip(QString::fromStdString("Not logged in" + where + "; click to log in"));
  }

  static std::string Where() {
    const ServerEntry* server = ReplonApp().GetCurrentServer();
    return server != nullptr && !server->address.empty() ? " @ " + server->address : "";
  }

  // Greyed, Smart search says why: Browse goes with every opened
  // recording, so with Browse at hand the recording's server is the reason.
  void SaySmartSearchState() {
    CSkinButton* search = Button("BUTTON_SEARCH_MODE");
    const CSkinButton* browse = Button("BUTTON_BROWSE_MODE");
    if (search == nullptr || browse == nullptr) return;
    const char* why = search->isEnabled()   ? kSmartSearchTip
                      : browse->isEnabled() ? kSmartSearchNotOffered
                                            : kSmartSearchNeedsRecording;
    search->setToolTip(QString::fromUtf8(why));
  }

  QSlider* m_timeline = nullptr;
  QSlider* m_volume = nullptr;
  // The account of the last login the control reported, and whether the
  // login button says it is logged in.
  std::string m_user;
  bool m_bSaidLoggedIn = false;
};

}  // namespace

std::unique_ptr<QWidget> MakePlaybackPage(clientkit::CPageControl& control, QWidget* window) {
  return std::make_unique<CPlaybackPage>(control, window);
}

}  // namespace replon
