#include "Vistel/host/LivePage.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cstdlib>
#include <map>

#include "Vistel/host/CameraTree.h"

namespace vistel {

using clientkit::ArgLong;
using clientkit::ArgText;
using clientkit::CSkinButton;
using clientkit::CtlValue;

namespace {

struct PageButton {
  const char* name;
  const char* text;
  const char* word;   // SendWebCmd's
  bool enabled;       // before the control reports it
};

// The viewer keeps the states of the first eight and reports only their
// changes: they start as it starts them.
const PageButton kToolButtons[] = {
    {"BUTTON_LOGIN", "Login", "login", true},
    {"BUTTON_LOGOUT", "Logout", "logout", false},
    {"BUTTON_PLAY", "Play", "play", false},
    {"BUTTON_STOP", "Stop", "stop", false},
    {"BUTTON_DROP", "Drop", "drop", false},
    {"BUTTON_ZOOMIN", "Zoom in", "digitalzoomin", false},
    {"BUTTON_ZOOMOUT", "Zoom out", "digitalzoomout", false},
    {"BUTTON_SNAPSHOT", "Snapshot", "saveimage", false},
    {"BUTTON_AUTOSCAN", "Auto scan", "autoscan", true},
    {"BUTTON_PLAYBACK", "Playback", "playback", true},
    {"BUTTON_FULLSCREEN", "Full screen", "fullscreen", true},
};

const PageButton kLayoutButtons[] = {
    {"BUTTON_VIEW1x1", "1x1", "view1x1", true},     {"BUTTON_VIEW2x2", "2x2", "view2x2", true},
    {"BUTTON_VIEW6", "6", "view6", true},           {"BUTTON_VIEW3x3", "3x3", "view3x3", true},
    {"BUTTON_VIEW10", "10", "view10", true},        {"BUTTON_VIEW13", "13", "view13", true},
    {"BUTTON_VIEW4x4", "4x4", "view4x4", true},     {"BUTTON_VIEWNxN", "NxN", "viewnxn", true},
    {"BUTTON_VIEW12_1", "12+1", "view12_1", true},  {"BUTTON_VIEW16_1", "16+1", "view16_1", true},
};

// The pad's held buttons: the method that moves while it is down, its place
// in the pad, and which of EnablePTZControl's flags enables it (0 pan or
// tilt, 2 zoom, 5 home).
struct PtzButton {
  const char* name;
  const char* text;
  const char* method;
  int row, column, flag;
};

const PtzButton kPtzButtons[] = {
    {"BUTTON_PTZ_UPLEFT", "\u2196", "PTZUpLeft", 0, 0, 0},
    {"BUTTON_PTZ_UP", "\u2191", "PTZUp", 0, 1, 0},
    {"BUTTON_PTZ_UPRIGHT", "\u2197", "PTZUpRight", 0, 2, 0},
    {"BUTTON_PTZ_LEFT", "\u2190", "PTZLeft", 1, 0, 0},
    {"BUTTON_PTZ_HOME", "Home", "PTZHome", 1, 1, 5},
    {"BUTTON_PTZ_RIGHT", "\u2192", "PTZRight", 1, 2, 0},
    {"BUTTON_PTZ_DOWNLEFT", "\u2199", "PTZDownLeft", 2, 0, 0},
    {"BUTTON_PTZ_DOWN", "\u2193", "PTZDown", 2, 1, 0},
    {"BUTTON_PTZ_DOWNRIGHT", "\u2198", "PTZDownRight", 2, 2, 0},
    {"BUTTON_PTZ_ZOOM_WIDE", "Wide", "PTZZoomWide", 3, 0, 2},
    {"BUTTON_PTZ_ZOOM_TELE", "Tele", "PTZZoomTele", 3, 2, 2},
};

// Clicked words of the pad, with the flag that enables them (3 focus,
// 4 preset).
const struct {
  const char* name;
  const char* text;
  const char* word;
  int row, column, flag;
} kPtzWords[] = {
    {"BUTTON_PTZ_FOCUS_NEAR", "Near", "ptzfocusnear", 4, 0, 3},
    {"BUTTON_PTZ_AUTO_FOCUS", "Auto", "ptzautofocus", 4, 1, 3},
    {"BUTTON_PTZ_FOCUS_FAR", "Far", "ptzfocusfar", 4, 2, 3},
    {"BUTTON_PTZ_PRESET_SET", "Set", "ptzpresetset", 5, 0, 4},
    {"BUTTON_PTZ_PRESET_GO", "Go", "ptzpresetgo", 5, 2, 4},
};

class CLivePage : public QWidget {
 public:
  CLivePage(clientkit::CPageControl& control, QWidget* window) : m_control(control) {
    setWindowTitle("Vistel live view");
    setObjectName("LivePage");
    auto* top = new QHBoxLayout(this);
    auto* side = new QVBoxLayout;
    m_tree = new CCameraTree(control, window, this);
    m_tree->setMinimumWidth(300);
    side->addWidget(m_tree, 1);
    auto* pad = new QGridLayout;
    for (const PtzButton& b : kPtzButtons) {
      CSkinButton* button = Add(b.name, b.text, false);
      pad->addWidget(button, b.row, b.column);
      m_ptzFlags[button] = b.flag;
      const std::string method = b.method;
      QObject::connect(button, &QPushButton::pressed, this, [this, method] { Hold(method, 1); });
      QObject::connect(button, &QPushButton::released, this, [this, method] { Hold(method, 0); });
    }
    for (const auto& w : kPtzWords) {
      CSkinButton* button = Add(w.name, w.text, false);
      pad->addWidget(button, w.row, w.column);
      m_ptzFlags[button] = w.flag;
      Send(button, w.word);
    }
    side->addLayout(pad);
    top->addLayout(side);

    auto* main = new QVBoxLayout;
    main->addLayout(Row(kToolButtons));
    main->addLayout(Row(kLayoutButtons));
    if (window != nullptr) {
      // The control draws to the size it was made with, as the page's
      // object element keeps it.
      window->setParent(this, Qt::Widget);
      window->setFixedSize(window->size());
      main->addWidget(window, 1, Qt::AlignLeft | Qt::AlignTop);
      window->show();
    } else {
      main->addStretch(1);
    }
    auto* strip = new QHBoxLayout;
    for (const char* name : {"STATUS_SERVER", "STATUS_CAMERA", "STATUS_CONNECTION", "STATUS_BITRATE"}) {
      auto* label = new QLabel(this);
      label->setObjectName(name);
      label->setFrameShape(QFrame::StyledPanel);
      strip->addWidget(label, 1);
      m_status.push_back(label);
    }
    main->addLayout(strip);
    top->addLayout(main, 1);
    resize(1100, 720);

    control.Listen([this](const std::string& name, const std::vector<CtlValue>& args) { OnEvent(name, args); });
  }

 protected:
  // Closing the window leaves the page, as the end of the channel does.
  void closeEvent(QCloseEvent* event) override {
    clientkit::EndPageInput();
    event->accept();
  }

 private:
  CSkinButton* Add(const char* name, const char* text, bool enabled) {
    auto* button = new CSkinButton(name, QString::fromUtf8(text), this);
    button->setEnabled(enabled);
    m_buttons[name] = button;
    return button;
  }
  void Send(CSkinButton* button, const std::string& word) {
    QObject::connect(button, &QPushButton::clicked, this,
                     [this, word] { m_control.Call("SendWebCmd", {CtlValue::String(word)}); });
  }
  void Hold(const std::string& method, long down) { m_control.Call(method, {CtlValue::Long(down)}); }
  template <size_t N>
  QHBoxLayout* Row(const PageButton (&buttons)[N]) {
    auto* row = new QHBoxLayout;
    for (const PageButton& b : buttons) {
      CSkinButton* button = Add(b.name, b.text, b.enabled);
      Send(button, b.word);
      row->addWidget(button);
    }
    row->addStretch(1);
    return row;
  }

  void OnEvent(const std::string& name, const std::vector<CtlValue>& args) {
    if (name == "ButtonStatusChanged") {
      const std::string button = ArgText(args, 0);
      const int status = static_cast<int>(ArgLong(args, 1));
      auto it = m_buttons.find(button);
      if (it != m_buttons.end()) it->second->SetStatus(status);
      // The preview-window buttons 1 to 10 stand for the layouts in the
      // layout row's order: the row shows which one is on.
      const std::string preview = "BUTTON_PREVIEW_WINDOW_";
      if (button.rfind(preview, 0) == 0 && (status == 2 || status == 3)) {
        const size_t n = static_cast<size_t>(std::atoi(button.c_str() + preview.size()));
        const size_t count = sizeof kLayoutButtons / sizeof kLayoutButtons[0];
        for (size_t i = 0; n >= 1 && n <= count && i < count; ++i) {
          CSkinButton* layout = m_buttons[kLayoutButtons[i].name];
          if (i == n - 1)
            layout->SetStatus(status);
          else if (status == 3)
            layout->SetStatus(2);
        }
      }
    } else if (name == "EnablePTZControl") {
      // pan, tilt, zoom, focus, preset, home, digital PTZ
      bool flags[7];
      for (size_t i = 0; i < 7; ++i) flags[i] = ArgLong(args, i) != 0;
      for (auto& [button, flag] : m_ptzFlags) {
        bool on = flags[flag];
        if (flag == 0) on = flags[0] || flags[1] || flags[6];
        if (flag == 2) on = flags[2] || flags[6];
        button->setEnabled(on);
      }
    } else if (name == "StatusWndChanged") {
      for (size_t i = 0; i < m_status.size(); ++i)
        m_status[i]->setText(QString::fromStdString(clientkit::PageText(ArgText(args, i))));
    } else {
      m_tree->OnEvent(name, args);
    }
  }

  clientkit::CPageControl& m_control;
  CCameraTree* m_tree = nullptr;
  std::map<std::string, CSkinButton*> m_buttons;
  std::map<CSkinButton*, int> m_ptzFlags;
  std::vector<QLabel*> m_status;
};

}  // namespace

std::unique_ptr<QWidget> MakeLivePage(clientkit::CPageControl& control, QWidget* window) {
  return std::make_unique<CLivePage>(control, window);
}

}  // namespace vistel
