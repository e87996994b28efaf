/*
 * Builds the preset popups as plain item lists and carries patrol options between the recorder
 * model and a dialog. BuildPresetMenus has the model append its items through CPopupFiller, then
 * sets their state with UpdatePresetItems, which goes by item id and so can run again on a
 * finished list. RunSetPatrol loads the options, runs the dialog and stores the result; for one
 * server type the group names change from UTF-8 to ANSI on the way in and back on the way out.
 */
#include "Vistel/viewer/ViewerPresetMenus.h"

#include <cstring>

#include "Vistel/model/ModelText.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "clientkit/platform/CodePage.h"

namespace vistel {

namespace ck = clientkit;

namespace {

class CPopupFiller : public IPtzMenu {
 public:
  explicit CPopupFiller(std::vector<PopupItem>& items) : m_items(items) {}
  void AppendItem(UINT id, const std::string& text) override { m_items.push_back({id, text, true, false}); }
  // A default item stands for the separator; DescribePopup knows it by its id of 0.
  void AppendSeparator() override { m_items.push_back({}); }

 private:
  std::vector<PopupItem>& m_items;
};

// Lets the model's UpdatePatrolCmdUI grey or enable a list item as if it were a menu command.
class CItemUi : public ICmdUI {
 public:
  explicit CItemUi(PopupItem& item) : m_item(item) {}
  UINT Id() const override { return m_item.id; }
  void Enable(bool on) override { m_item.enabled = on; }

 private:
  PopupItem& m_item;
};

// A group name of the dialog's 32 bytes: at most 31 bytes of text, never
// ending inside a UTF-8 sequence.
void PutGroupName(char (&name)[32], std::string text) {
  if (text.size() > 31) {
    // text[n] is the first byte to be cut. With 30 ASCII bytes and a two-byte character, text[31]
    // is a continuation byte, so n drops to 30 and the whole character goes.
    size_t n = 31;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
  }
  // Clearing all 32 bytes ends the text with a zero and leaves nothing of a longer earlier name.
  std::memset(name, 0, sizeof name);
  std::memcpy(name, text.data(), text.size());
}

// A name may fill all 32 bytes without a closing zero, so the length is bounded by the array.
std::string GroupName(const char (&name)[32]) { return std::string(name, strnlen(name, sizeof name)); }

}  // namespace

std::vector<std::string> DescribePopup(const std::vector<PopupItem>& items) {
  std::vector<std::string> out;
  for (const PopupItem& i : items) {
    if (i.id == 0) {
      out.push_back("-");
      continue;
    }
    out.push_back(std::to_string(i.id) + " " + i.text + (i.enabled ? "" : " (grey)") + (i.checked ? " (checked)" : ""));
  }
  return out;
}

void BuildPresetMenus(CRemoteServerMgr& servers, int serverId, int cameraId, std::string names[32], PresetMenus& out) {
  out.set.clear();
  out.go.clear();
  if (!servers.IsCameraExist(serverId, cameraId)) return;
  servers.QueryPTZPresets(serverId, cameraId);
  CPopupFiller set(out.set), go(out.go);
  if (servers.IsPresetClearAllAllowed(serverId, cameraId)) {
    set.AppendItem(ID_PRESET_CLEAR_ALL, ModelString(32921, "Clear All"));
    set.AppendSeparator();
  }
  servers.BuildPresetGoMenu(serverId, cameraId, names, set, go);
  if (servers.IsServerVersion230(serverId)) {
    set.AppendSeparator();
    set.AppendItem(kCmdSetPatrol, ModelString(34100, "Set Patrol"));
  }
  go.AppendSeparator();
  go.AppendItem(ID_PATROL_START, ModelString(34098, "Start Patrol"));
  go.AppendItem(ID_PATROL_STOP, ModelString(34099, "Stop Patrol"));
  servers.BuildPresetSetMenu(serverId, cameraId, set);
  // The state comes last, when both lists hold all their items; an item appended after this would
  // keep the defaults of CPopupFiller.
  UpdatePresetItems(servers, serverId, cameraId, out.set);
  UpdatePresetItems(servers, serverId, cameraId, out.go);
}

void UpdatePresetItems(CRemoteServerMgr& servers, int serverId, int cameraId, std::vector<PopupItem>& items) {
  const bool autoPan = servers.IsAutoPan(serverId, cameraId);
  const int type = servers.GetPTZCameraType(serverId, cameraId);
  for (PopupItem& item : items) {
    const int id = static_cast<int>(item.id);
    if (id >= static_cast<int>(ID_PRESET_SET_FIRST) && id <= static_cast<int>(ID_PRESET_CLEAR_ALL)) {
      const int n = id - static_cast<int>(ID_PRESET_SET_FIRST);
      // An id in this range with n of 32 or more is no single preset and stays unchecked.
      item.checked = n < 32 && autoPan && servers.IsPresetSet(serverId, cameraId, n);
    } else if (id >= static_cast<int>(ID_PRESET_GO_FIRST) && id <= static_cast<int>(ID_PRESET_GO_FIRST) + 32) {
      const int n = id - static_cast<int>(ID_PRESET_GO_FIRST);
      // Preset index 3 needs auto pan and a stored preset. Index 20 is enabled even when not
      // stored, unless the camera type is 100.
      item.enabled = (autoPan && servers.IsPresetSet(serverId, cameraId, n)) || (type != 100 && n > 15);
    } else if (item.id == ID_PATROL_START || item.id == ID_PATROL_STOP) {
      CItemUi ui(item);
      servers.UpdatePatrolCmdUI(serverId, cameraId, ui);
    }
  }
}

void GroupNamesToUtf8(clientkit::CPTZSettings::PatrolOpt& options) {
  for (auto& g : options.Group) {
    std::string name = GroupName(g.Name);
    ck::AnsiToUtf8(name);
    // UTF-8 can be longer than the ANSI text: twenty characters that grow to two bytes each make
    // 40 bytes, and PutGroupName keeps 30 of them, fifteen whole characters.
    PutGroupName(g.Name, name);
  }
}

void GroupNamesToAnsi(clientkit::CPTZSettings::PatrolOpt& options) {
  for (auto& g : options.Group) {
    std::string name = GroupName(g.Name);
    ck::Utf8ToAnsi(name);
    PutGroupName(g.Name, name);
  }
}

bool GetPatrolDialogData(CRemoteServerMgr& servers, int serverId, int cameraId, PatrolDialogData& out) {
  if (!servers.GetPatrolOpt(serverId, cameraId, out.options)) return false;
  int version[4] = {};
  out.serverType.clear();
  servers.GetServerVersion(serverId, out.serverType, version);
  if (out.serverType == "Sentrio") GroupNamesToAnsi(out.options);
  for (int n = 0; n < 32; ++n) {
    out.presetSet[n] = servers.IsPresetSet(serverId, cameraId, n);
    std::string name;
    out.presetNames[n].clear();
    // A preset found without a name gets a numbered one counted from 1, so index 3 reads "Preset
    // 04"; one that is not found keeps an empty name.
    if (servers.GetPresetName(serverId, cameraId, n, name))
      out.presetNames[n] = name.empty() ? FormatNumbers("Preset %02d", {n + 1}) : name;
  }
  return true;
}

bool RunSetPatrol(CRemoteServerMgr& servers, int serverId, int cameraId, int maxChannels, const PatrolDialogFn& dlg) {
  const int channel = servers.GetCameraChannel(serverId, cameraId);
  if (channel < 0 || channel >= maxChannels || !dlg) return false;
  PatrolDialogData data;
  // A cancelled dialog and options that cannot be loaded both give false, and nothing is sent to
  // the recorder.
  if (!GetPatrolDialogData(servers, serverId, cameraId, data) || !dlg(data)) return false;
  if (data.serverType == "Sentrio") GroupNamesToUtf8(data.options);
  return servers.SetPatrolSetting(serverId, cameraId, data.options);
}

}  // namespace vistel
