// CIOStatusDlg: the "IO Devices" window. It shows every digital input and
// output pin of one logged-in recorder's I/O devices as an icon with an
// optional label, follows the pin states while it is shown (the e-map's
// poller, CRemoteIOStatus, every 500 ms) and switches an output the user
// clicks when the user holds that output's right. All pin data and the
// output command come from the control instance's server manager; the
// window lays out (LayOutIO), polls and draws. Closing only hides it.
//
// GUI thread only. The poller only counts its rounds; a timer of the
// window's thread looks at the count and redraws after a new round.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QTimer>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Vistel/emap/RemoteIOStatus.h"
#include "Vistel/viewer/IOStatusLayout.h"

class QCheckBox;
class QComboBox;
class QScrollBar;

namespace clientkit {
class CQvImageMgr;
}

namespace vistel {

class CIOStatusDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CIOStatusDlg(QWidget* parent = nullptr);
  ~CIOStatusDlg() override;

  // The instance and server to show; the combo is refilled with the server
  // selected, and while the window shows, that server becomes current.
  void Open(int controlIndex, int serverId);
  // Refills the combo selecting the named server; with no server logged in
  // at all the window hides and shows no server.
  void SelectServerByName(const std::string& name);
  // The poll period; tests shorten it.
  void SetPollPeriodMs(int ms) { m_nPollMs = ms; }
  // The pin pictures: skin image 198, cells of 22 x 22 (0 and 1 an input
  // or output that is on, in its two blink phases, 3 one that is off) on
  // the mask colour RGB(236, 233, 216). Without it, plain squares.
  void SetImageMgr(clientkit::CQvImageMgr* images);

  int CurrentServer() const { return m_nServer; }
  const IOLayout& Layout() const { return m_layout; }
  // What the last paint drew in each area: icon cell and label per
  // visible pin (no labels while names are off).
  struct Drawn {
    std::vector<int> icons;
    std::vector<std::string> labels;
  };
  const Drawn& DrawnInputs() const { return m_drawnIn; }
  const Drawn& DrawnOutputs() const { return m_drawnOut; }
  // Poll rounds that reached the window.
  int PollRounds() const { return m_nPollRounds; }
  QComboBox* ServerCombo() const { return m_cboServer; }
  QCheckBox* ShowNamesCheck() const { return m_chkNames; }
  QScrollBar* InputScrollBar() const { return m_sbIn; }
  QScrollBar* OutputScrollBar() const { return m_sbOut; }
  bool HandCursorShown() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void reject() override;

 private:
  void FillCombo(int selectedId);
  void Relayout();
  void StartPolling();
  void StopPolling();
  void OnPolled();
  static void PollCallback(void* user);
  // The visible DI (out false) or DO cell under the point; -1 none.
  int CellAt(int x, int y, bool& output) const;
  void PaintArea(class QPainter& p, IOArea& area, bool output, Drawn& drawn);
  std::string PinText(bool output, int pin, bool* access) const;

  int m_nControlIndex = 0;
  int m_nServer = -1;
  int m_nPollMs = 500;
  int m_nPollRounds = 0;
  std::atomic<int> m_nRoundsDone{0};  // counted by the poller
  int m_nRoundsSeen = 0;
  QTimer m_tick;
  bool m_bBlink = false;
  int m_nHover = -1;  // cell under the pointer: DI i, DO 1000 + i
  IOLayout m_layout;
  QPixmap m_pins;  // the pin image list, null without skin
  Drawn m_drawnIn, m_drawnOut;
  CRemoteIOStatus m_poller;
  QComboBox* m_cboServer;
  QCheckBox* m_chkNames;
  QScrollBar* m_sbIn;
  QScrollBar* m_sbOut;
};

}  // namespace vistel
