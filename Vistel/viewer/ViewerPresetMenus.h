// The viewer's preset and patrol pop-ups: the "Preset Set" and "Preset Go"
// items of a camera built from its PTZ settings, their check and enable
// states, and "Set Patrol" with the patrol dialog's data in and out.
//
// UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/Types.h"
#include "clientkit/net/PTZSettings.h"

namespace vistel {

class CRemoteServerMgr;

constexpr UINT kCmdSetPatrol = 34061;

// One item of a pop-up; id 0 is a separator.
struct PopupItem {
  UINT id = 0;
  std::string text;
  bool enabled = true;
  bool checked = false;
  bool operator==(const PopupItem& o) const {
    return id == o.id && text == o.text && enabled == o.enabled && checked == o.checked;
  }
};
// "id text" lines, " (grey)" and " (checked)" marking the states.
std::vector<std::string> DescribePopup(const std::vector<PopupItem>& items);

struct PresetMenus {
  std::vector<PopupItem> set, go;
};

// Rebuilds both pop-ups for a camera from its presets reloaded from the
// recorder, then runs the items' update rules; names gets the 32 names the
// recorder model shows. An unknown camera leaves them empty.
void BuildPresetMenus(CRemoteServerMgr& servers, int serverId, int cameraId, std::string names[32], PresetMenus& out);
// The update rules of the items of one pop-up: Preset Set items checked,
// Preset Go items and the patrol commands enabled by the camera's state.
void UpdatePresetItems(CRemoteServerMgr& servers, int serverId, int cameraId, std::vector<PopupItem>& items);

// What the patrol dialog gets and, on OK, gives back: the camera's patrol
// options, each preset slot's in-use flag and name, and the recorder's
// type text.
struct PatrolDialogData {
  clientkit::CPTZSettings::PatrolOpt options{};
  bool presetSet[32] = {};
  std::string presetNames[32];
  std::string serverType;
};
// Runs the patrol dialog modally; true on OK.
using PatrolDialogFn = std::function<bool(PatrolDialogData& data)>;

// The patrol groups' names from the code page to UTF-8 and back; a name
// stays within the record's 31 bytes, cut at the start of a letter.
void GroupNamesToUtf8(clientkit::CPTZSettings::PatrolOpt& options);
void GroupNamesToAnsi(clientkit::CPTZSettings::PatrolOpt& options);

// The data the dialog starts from; false for an unknown camera.
bool GetPatrolDialogData(CRemoteServerMgr& servers, int serverId, int cameraId, PatrolDialogData& out);
// "Set Patrol": the dialog on the camera's patrol, and its answer sent to
// the recorder on OK. Only for a camera whose live channel is below
// maxChannels; true when the answer was sent.
bool RunSetPatrol(CRemoteServerMgr& servers, int serverId, int cameraId, int maxChannels, const PatrolDialogFn& dlg);

}  // namespace vistel
