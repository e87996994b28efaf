// CJoystickFunctionMapping: which function, with which parameter, each
// button of the controller runs; the built-in defaults, the function
// table with its names, the old registry source and the hand-over to the
// viewer settings.
//
// Function ids: 0 "N/A", 1 "Goto Preset Point" (preset 0..15, -2 home),
// 2 "Goto View" (pane 0..63), 3 "Goto Previous Camera", 4 "Goto Next
// Camera", 5 "Switch Screen Layout", 6 "Toggle Single Camera View",
// 7 "Toggle Full Screen", 11 "Zoom Wide", 12 "Zoom Tele", 13 "Start/Stop
// Patrol". 8, 9, 10 and 14 are never offered and read as 0 from a file;
// their names, and those of unknown ids, show as "N/A".
//
// Not thread-safe (the viewer's UI thread).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Vistel/joystick/JoystickTypes.h"

namespace vistel {

enum JoystickFunction {
  kJoyNone = 0,
  kJoyGotoPreset = 1,
  kJoyGotoView = 2,
  kJoyPreviousCamera = 3,
  kJoyNextCamera = 4,
  kJoySwitchLayout = 5,
  kJoyToggleSingleView = 6,
  kJoyToggleFullScreen = 7,
  kJoyAutoScan = 8,
  kJoySpeedUp = 9,
  kJoySpeedDown = 10,
  kJoyZoomWide = 11,
  kJoyZoomTele = 12,
  kJoyPatrol = 13,
  kJoyPan = 14,
};
constexpr int kJoyHomeParameter = -2;

class CJoystickFunctionMapping {
 public:
  // The module's string of an id in the user's language (english when
  // there is none). Unset: the English texts.
  using TextSource = std::function<std::string(unsigned id, const char* english)>;
  // Writes the controller's identity (settings text form) and the table
  // into the viewer settings.
  using SettingsSink = std::function<bool(const std::string& guid, const std::vector<std::pair<int, int>>& buttons)>;

  CJoystickFunctionMapping() = default;
  virtual ~CJoystickFunctionMapping() = default;

  // The registry key the old settings are read from (below
  // HKEY_LOCAL_MACHINE: SOFTWARE\<developer>\Vistel\Joystick).
  void SetRegistryKey(const std::string& key) { m_strRegistryKey = key; }
  static void SetTextSource(TextSource source);

  // The count set; the table read from the registry, or the defaults.
  void Reset(int buttonCount);
  // Entry i is the list's while i is below its size, else button i's
  // default (no list: all defaults).
  void SetFromList(int buttonCount, const std::vector<JoystickButtonMap>* list);
  void SetDefaults();
  static void GetDefault(int button, int& function, int& parameter);
  bool Get(int button, int& function, int& parameter) const;
  void Set(int button, int function, int parameter);
  int GetButtonCount() const { return m_nButtonCount; }
  const std::vector<JoystickButtonMap>& Table() const { return m_table; }

  bool ReadRegistry();
  JoystickInstanceGuid ReadActiveJoystickGuid() const;
  bool Save(const JoystickInstanceGuid& guid, const SettingsSink& sink) const;

  void SetControlIndex(int index) { m_nControlIndex = index; }
  int GetControlIndex() const { return m_nControlIndex; }

  // --- Function table ---
  static int GetFunctionCount() { return 15; }
  static bool IsFunctionOffered(int function);
  static std::string GetFunctionName(int function);
  // "%d" of parameter + 1 from 0 on, "Home" for -2, empty otherwise.
  static std::string GetParameterText(int parameter);
  // The preset choices' index: 0 is home (-2), index k preset k - 1.
  static int ParameterFromIndex(int index) { return index == 0 ? kJoyHomeParameter : index - 1; }
  // The offered functions in id order.
  static std::vector<int> OfferedFunctions();

 private:
  int m_nButtonCount = 0;
  std::vector<JoystickButtonMap> m_table;
  int m_nControlIndex = 0;
  std::string m_strRegistryKey;
};

}  // namespace vistel
