// CPosConfigModel: the values and rules of the POS device settings window,
// without a toolkit: one device's name, serial box, address and port, its
// display and record options, its tag filter, and the cameras its text is
// shown on with a text region per camera (thousandths of the picture).
// The window shows these fields and hands user input to the operations;
// OK writes the device's setting record in place (Accept), Cancel leaves
// it alone. Filter files deleted in the window go only on OK.
//
// The box test goes through the recorder's text session (TEXTTESTCONNECT)
// and is polled by the window's timer (TestTick). Messages go through
// clientkit::Ui().
//
// Threads: the window's thread only.
#pragma once

#include <string>
#include <vector>

#include "Vistel/pos/VideoTagger.h"
#include "base/Types.h"

namespace vistel {

class CRemoteServer;

struct SPosCamera {
  DWORD id = 0;
  std::string name;
  std::string livePath;
};

struct SPosCameraEntry {
  int ticked = 0;
  ECamera_Association region;
  std::string livePath;
  std::string rowText;  // "CAM%02d %s"
};

struct SPosConfigWaits {
  DWORD testWaitMs = 5000;  // for the recorder's answer to TEXTTESTCONNECT
};

class CPosConfigModel {
 public:
  static constexpr int kTextChars = 30;
  // The hidden serial values, in the order of the setting's fields.
  enum Serial { kBaudrate, kDataBits, kStopBits, kParity, kFlowControl, kFIFOStatus, kSerialCount };

  CPosConfigModel(CRemoteServer* server, IVideoTagger* tagger, const SPosConfigWaits& waits = {});

  // The server's cameras in its order.
  static std::vector<SPosCamera> CamerasOf(const CRemoteServer* server);
  // The rule folder's filters a "3.3.0" control may use (not "PosSetup.xml").
  std::vector<std::string> ListFilters() const;
  // The rule folder (with "/"); "" when it cannot be had.
  static std::string RuleFolder();

  // Reads the tagger's setting: cameras ticked in order (the last ticked
  // becomes the current camera), the filter named by the setting or
  // "Default" selected.
  void Open(const std::vector<SPosCamera>& cameras, const std::vector<std::string>& filters);

  // ---- Cameras and regions ----
  // A row's box changed / a row was selected: the row becomes the focused
  // one and, when ticked, the current camera. True when the current
  // camera changed.
  bool TickCamera(int row, bool ticked);
  bool SelectCamera(int row);
  int Current() const { return m_nCurrent; }
  const SPosCameraEntry* CurrentEntry() const;
  bool RegionRadiosEnabled() const { return m_nCurrent >= 0; }
  bool UsesUserRegion() const;
  // "Default" (false) or "User Define" (true) clicked.
  void SetUserDefine(bool user);
  // A finished drag in a width x height preview; false (nothing changed)
  // when it ends on the start's x or y.
  bool DragRegion(int x0, int y0, int x1, int y1, int width, int height);

  // ---- Display options: which controls are enabled ----
  bool TimedRadiosEnabled() const { return show != 0; }
  bool SecondsEnabled() const { return show != 0 && timed != 0; }

  // ---- Filters ----
  void SelectFilter(int index) { filterSel = index >= 0 && index < static_cast<int>(filters.size()) ? index : -1; }
  bool FilterListEnabled() const { return !filters.empty(); }
  // "Edit" and "Delete": never for "Default".
  bool CanEditFilter() const;
  // "Delete": out of the list now, its file on OK; the first becomes selected.
  void DeleteFilter();
  // A filter saved by the editor: a new name is appended, an overwritten
  // one moves to the end; it becomes selected.
  void AddFilter(const std::string& name);
  // "Edit" saved the selected filter under name.
  void RenameSelectedFilter(const std::string& name);
  std::string SelectedFilter() const;

  // ---- Values ----
  // The seconds rule and the range checks; false after telling the user.
  bool ReadValues();
  // Writes the values into setting (not the associations and options).
  void CopyValuesInto(EPOS_Setting& setting) const;
  // OK: false when the window stays open.
  bool Accept();

  // ---- Box test ----
  void StartTest();
  void TestTick();
  bool Testing() const { return m_bTesting; }
  // The serial-box type the test and OK use.
  std::string ModelName() const;

  // The window's fields.
  std::string name, address;
  int port = 0;
  int modelIndex = -1;  // -1: the setting's own type, kept
  int record = 0, show = 0, timed = 0, seconds = 10;
  int serial[kSerialCount] = {};
  std::vector<SPosCameraEntry> cameras;
  std::vector<std::string> filters;
  int filterSel = -1;

 private:
  void Unreachable();

  CRemoteServer* m_pServer;
  IVideoTagger* m_pTagger;
  SPosConfigWaits m_waits;
  std::string m_keptType;
  std::vector<std::string> m_openFilters;
  int m_nCurrent = -1;
  int m_nFocused = -1;
  bool m_bTesting = false;
  DWORD m_dwTestStart = 0;
};

}  // namespace vistel
