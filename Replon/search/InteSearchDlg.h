// CInteSearchDlg: the viewer's modeless "Intelligent Search Tool". The user
// picks one of the engine's event detectors, its sensitivity and interval,
// draws zones or an object size on the viewer's video window and starts a
// fast search; the hits are listed by time and a double click seeks there.
//
// The viewer makes it once and shows it in search mode:
//   CInteSearchDlg tool(viewer);
//   tool.SetInstance(index);
//   tool.SetEngine(&engine);            // the instance's engine
//   tool.SetCanvas(&videoWindowAdapter); // the viewer's video window
//   tool.SetAllowedDetectors(mask);      // bit n: detector type n allowed
//   tool.m_onSearching = ...;            // the viewer's controls follow the search
//   tool.m_onClose = ...;                // back to browse mode
//   tool.SetActive(true); tool.show();   // the first show initialises it
//
// GUI thread only; hits arrive from the engine thread and are queued over.
#pragma once

#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Replon/engine/EventDetector.h"
#include "clientkit/ui/ToolTipDialog.h"
#include "clientkit/ui/UiPoster.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QTreeWidget;

namespace replon {

class CH264Player;

// The video window as the tool uses it: zones and the object rectangle in
// search-picture coordinates (what the engine's detectors take), region
// drawing on or off with its kind (0 zones, 1 object size).
class IInteSearchCanvas {
 public:
  virtual ~IInteSearchCanvas() = default;
  virtual void SetRegionDrawing(int draw, int kind) = 0;
  virtual int GetRegionRects(std::vector<DetectRect>& out) const = 0;
  virtual void SetRegionRects(const std::vector<DetectRect>& rects) = 0;
  virtual void GetDrawRect(DetectRect& rect) const = 0;
  virtual void SetDrawRect(const DetectRect& rect) = 0;
  virtual void ClearRegion() = 0;
  virtual void ClearDrawRect() = 0;
  // Region editing of the window (the tool's zone controls switch it).
  virtual void EnableRegionEditing(bool on) = 0;
  virtual bool RegionEditingEnabled() const = 0;
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  virtual void Repaint() = 0;
};

class CInteSearchDlg : public clientkit::CToolTipDialog {
  Q_OBJECT

 public:
  enum : int {
    kIdClearResults = 1065,
    kIdResults = 1021,
    kIdStop = 1019,
    kIdDetector = 1015,
    kIdSearch = 1012,
    kIdClearRegions = 1011,
    kIdAll = 1010,
    kIdStopWhenFound = 1014,
    kIdDrawRegion = 1115,
    kIdSensitivity = 1016,
    kIdInterval = 1018,
    kIdZoneKind = 1063,
    kIdObjectKind = 1064,
    kIdSeparator = 1022,
    kIdRectCount = 1032,
  };

  explicit CInteSearchDlg(QWidget* parent = nullptr);
  ~CInteSearchDlg() override;

  void SetInstance(int index) { m_nInstance = index; }
  void SetEngine(CH264Player* engine) { m_pEngine = engine; }
  void SetCanvas(IInteSearchCanvas* canvas) { m_pCanvas = canvas; }
  // Bit n: detector type n listed (the instance's switches); before Create.
  void SetAllowedDetectors(unsigned mask) { m_allowed = mask; }
  // The viewer's intelligent-search flag: set while it shows the tool.
  void SetActive(bool on) { m_bActive = on; }

  void SetDrawRegion(bool on);
  // A new recording: no results, every detector back to no regions, no
  // object size, sensitivity and interval 2; the first detector selected.
  void ResetDetectors();

  // The user's actions, as the controls raise them.
  void OnSelectDetector();
  void OnSearch();
  void OnStop();
  void OnAll();
  void OnClearRegions();
  void OnRegionKind(int kind);
  void OnDrawRegion();
  void OnStopWhenFound();
  void OnClearResults();
  void OnResultDoubleClick(int row);
  // Timer 0: follows searches the engine ends by itself.
  void OnTimer();

  bool Searching() const { return m_bSearching; }
  int ShortHeight() const { return m_nShortHeight; }
  int FullHeight() const { return m_nFullHeight; }
  QComboBox* Detectors() const { return m_pDetector; }
  QTreeWidget* Results() const { return m_pResults; }
  QSlider* Sensitivity() const { return m_pSensitivity; }
  QSlider* Interval() const { return m_pInterval; }
  QCheckBox* StopWhenFound() const { return m_pStopWhenFound; }
  QCheckBox* DrawRegion() const { return m_pDrawRegion; }

  // Viewer hooks.
  std::function<void(bool searching)> m_onSearching;
  std::function<void()> m_onClose;

 protected:
  BOOL OnInitDialog() override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override {}
  void accept() override {}

 private:
  void PushSettings();
  void UpdateEnabling(bool searching);
  void AddResult(const std::string& text, int32_t ms);
  int CurrentType() const;
  void StopSearch();

  // What a hit from the engine thread reaches: the dialog while it lives.
  struct HitTarget {
    std::mutex mu;
    clientkit::UiPoster post;  // to this dialog; empty once it goes
  };
  std::shared_ptr<HitTarget> m_hitTarget = std::make_shared<HitTarget>();
  CH264Player* m_pEngine = nullptr;
  IInteSearchCanvas* m_pCanvas = nullptr;
  QPushButton* m_pClearResults = nullptr;
  QTreeWidget* m_pResults = nullptr;
  QPushButton* m_pStop = nullptr;
  QComboBox* m_pDetector = nullptr;
  QPushButton* m_pSearch = nullptr;
  QPushButton* m_pClearRegions = nullptr;
  QPushButton* m_pAll = nullptr;
  QCheckBox* m_pStopWhenFound = nullptr;
  QCheckBox* m_pDrawRegion = nullptr;
  QSlider* m_pSensitivity = nullptr;
  QSlider* m_pInterval = nullptr;
  QLabel* m_pSensitivityLabel = nullptr;
  QLabel* m_pIntervalLabel = nullptr;
  QRadioButton* m_pZoneKind = nullptr;
  QRadioButton* m_pObjectKind = nullptr;
  QLabel* m_pRectCount = nullptr;
  QFrame* m_pSeparator = nullptr;
  QTimer m_timer;
  int m_nRegionKind = 0;
  bool m_bDrawRegion = true;
  bool m_bPrevDrawRegion = true;
  bool m_bSearching = false;
  bool m_bActive = false;
  bool m_bSelecting = false;
  BOOL m_caps[5] = {};
  int m_nShortHeight = 0, m_nFullHeight = 0;
  int m_nInstance = 0;
  unsigned m_allowed = 0x1F;
};

}  // namespace replon
