#include "Vistel/host/LivePage.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Vistel/control/Dispatch.h"
#include "Vistel/host/CameraTree.h"
#include "Vistel/viewer/LiveViewerModel.h"
#include "Vistel/viewer/MapPictureWnd.h"
#include "clientkit/script/PageText.h"
#include "clientkit/script/PageWindow.h"

namespace vistel {

using clientkit::ArgLong;
using clientkit::ArgText;
using clientkit::ButtonStatus;
using clientkit::CSkinButton;
using clientkit::CtlValue;

namespace {

using clientkit::PageWord;

// The viewer keeps the states of the first eight and reports only their
// changes: they start as it starts them.
const PageWord kToolButtons[] = {
    {"BUTTON_LOGIN", "Login", "login", true},
    {"BUTTON_LOGOUT", "Logout", "logout", false},
    {"BUTTON_PLAY", "Play", "play", false},
    {"BUTTON_STOP", "Stop", "stop", false},
    {"BUTTON_DROP", "Drop", "drop", false},
    {"BUTTON_ZOOMIN", "Zoom in", "digitalzoomin", false},
    {"BUTTON_ZOOMOUT", "Zoom out", "digitalzoomout", false},
    {"BUTTON_SNAPSHOT", "Snapshot", "saveimage", false},
    {"BUTTON_PREVIEW_AUTOSCAN", "Auto scan", "autoscan", true},
};

// The words that open the viewer's other windows, in a row of their own so
// the page stays narrow enough for a small screen (the e-map window is a
// method's, below).
constexpr char kRecorderMapText[] = "Recorder map";
const PageWord kWindowButtons[] = {
    {"BUTTON_PLAYBACK", "Playback", "playback", true},
    {"BUTTON_MAP", kRecorderMapText, "emap", true},
    {"BUTTON_SETUP", "Setup", "setup", true},
    {"BUTTON_FULLSCREEN", "Full screen", "fullscreen", true},
};

// The viewer's layout buttons, in the order of their layouts.
std::vector<PageWord> LayoutWords() {
  std::vector<PageWord> words;
  for (const LayoutButton& b : LayoutButtons()) words.push_back({b.name, b.text, b.word, true});
  return words;
}

// EnablePTZControl's flags, one bit each in its arguments' order.
enum PtzFlag : unsigned {
  kPtzPan = 1u << 0,
  kPtzTilt = 1u << 1,
  kPtzZoom = 1u << 2,
  kPtzFocus = 1u << 3,
  kPtzPreset = 1u << 4,
  kPtzHome = 1u << 5,
  kPtzDigital = 1u << 6,
};
constexpr size_t kPtzFlagCount = 7;
// A direction or a zoom also moves the pane's digital PTZ view.
constexpr unsigned kPtzMoves = kPtzPan | kPtzTilt | kPtzDigital;
constexpr unsigned kPtzZooms = kPtzZoom | kPtzDigital;

// The pad's held buttons: the hold method that moves while it is down
// (its button's name and the method's name are the control's,
// kPtzHoldButtons), its place in the pad, and the flags of which any one
// enables it.
struct PtzPadHold {
  int dispid;
  const char* text;
  int row, column;
  unsigned enabledBy;
};

const PtzPadHold kPtzPadHolds[] = {
    {VistelDispid::PTZUpLeft, "\u2196", 0, 0, kPtzMoves},    {VistelDispid::PTZUp, "\u2191", 0, 1, kPtzMoves},
    {VistelDispid::PTZUpRight, "\u2197", 0, 2, kPtzMoves},   {VistelDispid::PTZLeft, "\u2190", 1, 0, kPtzMoves},
    {VistelDispid::PTZHome, "Home", 1, 1, kPtzHome},         {VistelDispid::PTZRight, "\u2192", 1, 2, kPtzMoves},
    {VistelDispid::PTZDownLeft, "\u2199", 2, 0, kPtzMoves},  {VistelDispid::PTZDown, "\u2193", 2, 1, kPtzMoves},
    {VistelDispid::PTZDownRight, "\u2198", 2, 2, kPtzMoves}, {VistelDispid::PTZZoomWide, "Wide", 3, 0, kPtzZooms},
    {VistelDispid::PTZZoomTele, "Tele", 3, 2, kPtzZooms},
};

// Clicked words of the pad, with the flags that enable them.
const struct {
  const char* name;
  const char* text;
  const char* word;
  int row, column;
  unsigned enabledBy;
} kPtzWords[] = {
    {"BUTTON_PTZ_FOCUS_NEAR", "Near", "ptzfocusnear", 4, 0, kPtzFocus},
    {"BUTTON_PTZ_AUTO_FOCUS", "Auto", "ptzautofocus", 4, 1, kPtzFocus},
    {"BUTTON_PTZ_FOCUS_FAR", "Far", "ptzfocusfar", 4, 2, kPtzFocus},
    {"BUTTON_PTZ_PRESET_SET", "Set", "ptzpresetset", 5, 0, kPtzPreset},
    {"BUTTON_PTZ_PRESET_GO", "Go", "ptzpresetgo", 5, 2, kPtzPreset},
};

// The least the page shrinks its parts to: the tree's width and the live
// picture's size (a control made smaller keeps its own).
constexpr int kTreeLeastWidth = 220;
constexpr int kButtonLeastWidth = 56;
const QSize kPictureLeast(640, 480);

class CLivePage : public clientkit::CPageWindow {
 public:
  CLivePage(clientkit::CPageControl& control, QWidget* window) : CPageWindow(control, "Vistel live view", "LivePage") {
    auto* top = new QHBoxLayout(this);
    auto* side = new QVBoxLayout;
    m_tree = new CCameraTree(control, window, this);
    m_tree->setMinimumWidth(kTreeLeastWidth);
    side->addWidget(m_tree, 1);
    auto* pad = new QGridLayout;
    for (const PtzPadHold& b : kPtzPadHolds) {
      CSkinButton* button = AddButton(PtzHoldButtonOf(b.dispid), b.text, false);
      pad->addWidget(button, b.row, b.column);
      m_ptzEnabledBy[button] = b.enabledBy;
      const std::string method = FindVistelMember(b.dispid)->name;
      QObject::connect(button, &QPushButton::pressed, this, [this, method] { Hold(method, 1); });
      QObject::connect(button, &QPushButton::released, this, [this, method] { Hold(method, 0); });
    }
    for (const auto& w : kPtzWords) {
      CSkinButton* button = AddButton(w.name, w.text, false);
      pad->addWidget(button, w.row, w.column);
      m_ptzEnabledBy[button] = w.enabledBy;
      const std::string word = w.word;
      QObject::connect(button, &QPushButton::clicked, this,
                       [this, word] { m_control.Call("SendWebCmd", {CtlValue::String(word)}); });
    }
    side->addLayout(pad);
    top->addLayout(side);

    auto* main = new QVBoxLayout;
    main->addLayout(WordRow(kToolButtons));
    QHBoxLayout* windows = WordRow(kWindowButtons);
    // The e-map window opens through the control's EMap, as the page's
    // "Open E-Map" does.
    CSkinButton* emap = AddButton("BUTTON_EMAP", "E-map", true);
    QObject::connect(emap, &QPushButton::clicked, this, [this] { m_control.Call("EMap", {}); });
    windows->insertWidget(1, emap);
    main->addLayout(windows);
    const std::vector<PageWord> layouts = LayoutWords();
    main->addLayout(WordRow(layouts.data(), layouts.size()));
    // The live picture grows with the page.
    AddControlWindow(main, window, true);
    // The rows of words narrow with it, down to a width that still reads.
    for (CSkinButton* button : findChildren<CSkinButton*>()) button->setMinimumWidth(kButtonLeastWidth);
    main->addLayout(StatusStrip({"STATUS_SERVER", "STATUS_CAMERA", "STATUS_CONNECTION", "STATUS_BITRATE"}));
    top->addLayout(main, 1);
    // It opens at the room its parts need, the control at the size it was
    // made with (its least size until then: the layout's hint is the
    // control's own, smaller one); a larger window gives the picture the
    // rest. Then the picture shrinks with the page down to a size that still
    // shows its panes, so the window fits a small screen.
    resize(sizeHint());
    if (window != nullptr) window->setMinimumSize(window->minimumSize().boundedTo(kPictureLeast));

    control.Listen([this](const std::string& name, const std::vector<CtlValue>& args) { OnEvent(name, args); });
    qApp->installEventFilter(this);
  }
  ~CLivePage() override { qApp->removeEventFilter(this); }

 protected:
  // The recorder's map picture opens under the name of the button that
  // opens it, apart from the e-map window.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* map = dynamic_cast<CTolmoEMapDlg*>(watched)) map->setWindowTitle(QString::fromUtf8(kRecorderMapText));
    return CPageWindow::eventFilter(watched, event);
  }

 private:
  void Hold(const std::string& method, long down) { m_control.Call(method, {CtlValue::Long(down)}); }

  void OnEvent(const std::string& name, const std::vector<CtlValue>& args) {
    if (name == "ButtonStatusChanged") {
      const std::string button = ArgText(args, 0);
      const auto status = static_cast<ButtonStatus>(ArgLong(args, 1));
      ApplyButtonStatus(button, status);
      // A preview-window button stands for a layout button: the layout row
      // shows which one is on.
      if (clientkit::IsPressState(status)) ShowPreviewLayout(button, status);
    } else if (name == "EnablePTZControl") {
      unsigned set = 0;
      for (size_t i = 0; i < kPtzFlagCount; ++i)
        if (ArgLong(args, i) != 0) set |= 1u << i;
      for (auto& [button, enabledBy] : m_ptzEnabledBy) button->setEnabled((set & enabledBy) != 0);
    } else if (name == "StatusWndChanged") {
      ShowStatus(args);
    } else {
      m_tree->OnEvent(name, args);
    }
  }

  void ShowPreviewLayout(const std::string& preview, ButtonStatus status) {
    const auto& rows = LayoutButtons();
    const auto on =
        std::find_if(rows.begin(), rows.end(), [&](const LayoutButton& b) { return preview == b.previewName; });
    if (on == rows.end()) return;
    for (const LayoutButton& b : rows) {
      if (&b == &*on) ApplyButtonStatus(b.name, status);
      else if (status == ButtonStatus::kPressed) ApplyButtonStatus(b.name, ButtonStatus::kReleased);
    }
  }

  CCameraTree* m_tree = nullptr;
  std::map<CSkinButton*, unsigned> m_ptzEnabledBy;
};

}  // namespace

std::unique_ptr<QWidget> MakeLivePage(clientkit::CPageControl& control, QWidget* window) {
  return std::make_unique<CLivePage>(control, window);
}

}  // namespace vistel
