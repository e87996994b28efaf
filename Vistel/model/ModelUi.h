// What the recorder model asks of the viewer's widgets: a combo box of
// recorders, a popup menu, a menu command's state, and the three preset
// dialogs. The viewer implements them over its toolkit; tests record the
// calls. Called on the viewer's thread.
#pragma once

#include <string>

#include "base/Types.h"

namespace vistel {

class IServerCombo {
 public:
  virtual ~IServerCombo() = default;
  virtual void ResetContent() = 0;
  // Appends an item and returns its index.
  virtual int AddString(const std::string& text) = 0;
  virtual void SetItemData(int index, intptr_t data) = 0;
  virtual void SetCurSel(int index) = 0;
};

class IPtzMenu {
 public:
  virtual ~IPtzMenu() = default;
  virtual void AppendItem(UINT id, const std::string& text) = 0;
  virtual void AppendSeparator() = 0;
};

// A menu command's state as the viewer's command routing asks for it.
class ICmdUI {
 public:
  virtual ~ICmdUI() = default;
  virtual UINT Id() const = 0;
  virtual void Enable(bool on) = 0;
};

// The LiLin preset dialog: dwell time and speed of one slot.
class ILiLinPresetDlg {
 public:
  virtual ~ILiLinPresetDlg() = default;
  // Fills the dialog, centres it on the parent and shows it; OK calls
  // CRemoteServerMgr::SaveLiLinPreset.
  virtual void Show(int serverId, int cameraId, int slot, BYTE dwell, BYTE speed, const std::string& title) = 0;
};

// The preset-name dialog; OK calls CRemoteServerMgr::SavePreset.
class IPresetNameDlg {
 public:
  virtual ~IPresetNameDlg() = default;
  virtual void Show(int serverId, int cameraId, int slot) = 0;
};

// The LiLin auto-pan group dialog; OK calls CRemoteServerMgr::SaveLiLinGroups.
class ILiLinGroupDlg {
 public:
  virtual ~ILiLinGroupDlg() = default;
  virtual void Show(int serverId, int cameraId, BYTE groups) = 0;
};

}  // namespace vistel
