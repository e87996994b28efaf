// The server manager's PTZ presets, patrol and their menus: menu items
// from a camera's PTZ settings, a chosen item turned into a command text or
// a dialog, and what the dialogs return stored and sent. Three camera
// kinds differ: LiLin, IP cameras and the other PTZ kinds.
#include <cstdio>
#include <cstring>

#include "Vistel/model/ModelText.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "clientkit/platform/CodePage.h"
#include "clientkit/platform/UiServices.h"

namespace vistel {

namespace ck = clientkit;

namespace {

using Settings = ck::CPTZSettings;

// Either the type or the flag makes a camera a LiLin. IsIPCamera excludes these, so a flagged
// camera of IP type is treated as LiLin and the three kinds do not overlap.
bool IsLiLin(const Settings& s) { return s.m_eCameraType == Settings::ECameraLiLin || s.m_bIsLiLinPTZ != 0; }
bool IsIPCamera(const Settings& s) { return !IsLiLin(s) && s.m_eCameraType == Settings::ECameraIPCamera; }
// An unused user preset shows by an empty name or a negative number.
bool UserPresetValid(const Settings::UserDefinePreset& p) { return p.sPresetName[0] != '\0' && p.iPresetNumber >= 0; }
// Clamps to 0 to 32, so that -1 gives 0 and 40 gives 32. Loops bounded by it index the preset
// flags and the 32 names.
int MaxSlots(const Settings& s) { return s.m_nMaxPresetNum < 0 ? 0 : s.m_nMaxPresetNum > 32 ? 32 : s.m_nMaxPresetNum; }
// With m_bSetPresetByIndex on, every slot counts as in use and the menus list all slots up to the
// maximum.
bool SlotInUse(const Settings& s, int i) { return s.m_bSetPresetByIndex != 0 || s.m_bPresetSet[i] != 0; }

// whenFull is the caller's answer for 32 slots in use: the chosen slot itself in one place, slot 0
// in the other.
int FirstFreeSlot(const Settings& s, int whenFull) {
  for (int i = 0; i < 32; ++i)
    if (!s.m_bPresetSet[i]) return i;
  return whenFull;
}

// Slots count from 0 and names from 1: slot 0 is "Preset 01", slot 9 is "Preset 10".
std::string DefaultName(int slot) { return FormatNumbers("Preset %02d", {slot + 1}); }

std::string UserPresetName(const Settings::UserDefinePreset& p) {
  // The length is bounded by the array, so a name that fills it without a closing zero is not read
  // past its end.
  return std::string(p.sPresetName, strnlen(p.sPresetName, sizeof p.sPresetName));
}

void Command(CRemoteCamera& c, const QvString& text) { c.SendPTZCommand(text.c_str()); }

// The plain full-width Katakana letters a rule-1 name may hold (the low
// byte after E3 82 / E3 83 of U+30A2 ... U+30F3).
bool IsPlainKatakana(unsigned cp) {
  static const unsigned kLetters[] = {0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
                                      0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8,
                                      0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB,
                                      0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9, 0x30EA,
                                      0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F2, 0x30F3};
  for (unsigned l : kLetters)
    if (l == cp) return true;
  return false;
}

}  // namespace

// A rule-1 preset name: printable ASCII from blank to ";", "=", "?",
// capital letters, and plain full-width Katakana.
bool PresetNameCharactersOk(const std::string& utf8) {
  const size_t n = utf8.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      // Lower-case letters, "<", ">" and "@" fall outside these ranges and refuse the whole name.
      // An empty name passes, as the loop finds nothing to refuse.
      if ((b >= 0x20 && b <= 0x3B) || b == '=' || b == '?' || (b >= 'A' && b <= 'Z')) continue;
      return false;
    }
    // The accepted Katakana take three bytes in UTF-8 and start with E3, so a name that is cut off
    // inside a letter is refused before the bytes behind it are read.
    if (i + 2 >= n || b != 0xE3) return false;
    const unsigned char b1 = static_cast<unsigned char>(utf8[i + 1]);
    const unsigned char b2 = static_cast<unsigned char>(utf8[i + 2]);
    if ((b1 != 0x82 && b1 != 0x83) || (b2 & 0xC0) != 0x80) return false;
    // Puts the code point together from 4, 6 and 6 bits: E3 82 A2 gives 3000 + 80 + 22 = 30A2 in
    // hex, the first letter of the table.
    const unsigned cp = ((b & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    if (!IsPlainKatakana(cp)) return false;
    // Together with the loop's own step this passes the letter's three bytes.
    i += 2;
  }
  return true;
}

bool CRemoteServerMgr::BuildPresetGoMenu(int serverId, int cameraId, std::string names[32], IPtzMenu& setMenu,
                                         IPtzMenu& goMenu) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteCamera* c = FindCamera(serverId, cameraId);
  if (c == nullptr) return false;
  const Settings& s = c->m_PTZSettings;
  if (IsIPCamera(s)) {
    const int max = MaxSlots(s);
    int used = 0, last = -1;
    for (int i = 0; i < max; ++i) {
      // names is filled for unused slots too, because the menus below list the gaps in front of
      // the last slot in use.
      names[i] = s.m_PresetName[i].empty() ? DefaultName(i) : std::string(s.m_PresetName[i]);
      if (!SlotInUse(s, i)) continue;
      ++used;
      last = i;
    }
    // With slots 0 and 3 in use, last is 3 and both menus list slots 0 to 3, the gaps 1 and 2
    // included. The item for a new preset then carries slot 4.
    for (int k = 0; k <= last; ++k) {
      setMenu.AppendItem(ID_PRESET_SET_FIRST + k, names[k]);
      goMenu.AppendItem(ID_PRESET_GO_FIRST + k, names[k]);
    }
    if (!s.m_bSetPresetByIndex && used < max)
      setMenu.AppendItem(ID_PRESET_SET_FIRST + 1 + last, ModelString(32922, "Add Preset Point"));
    return true;
  }
  for (int k = 0; k < 16; ++k) {
    setMenu.AppendItem(ID_PRESET_SET_FIRST + k, s.m_PresetName[k]);
    goMenu.AppendItem(ID_PRESET_GO_FIRST + k, s.m_PresetName[k]);
  }
  if (UserPresetValid(s.m_aUserPreset[0])) {
    goMenu.AppendSeparator();
    // The list ends at the first entry that is not valid, so a valid one behind a gap is not
    // shown. The test on entry 0 above keeps a lone separator out of the menu.
    for (int k = 0; k < 5 && UserPresetValid(s.m_aUserPreset[k]); ++k)
      goMenu.AppendItem(ID_PRESET_GO_USER_FIRST + k, UserPresetName(s.m_aUserPreset[k]));
  }
  return true;
}

bool CRemoteServerMgr::BuildPresetSetMenu(int serverId, int cameraId, IPtzMenu& setMenu) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteCamera* c = FindCamera(serverId, cameraId);
  if (c == nullptr) return false;
  const Settings& s = c->m_PTZSettings;
  // IP cameras get no extra items here. The same id is labelled as a group for LiLin and as a
  // start point for the other PTZ kinds.
  if (IsLiLin(s)) {
    setMenu.AppendSeparator();
    setMenu.AppendItem(ID_PRESET_SET_AUTOPAN, ModelString(144, "Set AutoPan Group"));
  } else if (!IsIPCamera(s)) {
    setMenu.AppendSeparator();
    setMenu.AppendItem(ID_PRESET_SET_AUTOPAN, ModelString(142, "AutoPan Start Point"));
    setMenu.AppendItem(ID_PRESET_SET_AUTOPAN_END, ModelString(143, "AutoPan End Point"));
  }
  return true;
}

bool CRemoteServerMgr::OnPresetSetCommand(int serverId, int cameraId, UINT id, ILiLinPresetDlg& lilin,
                                          IPresetNameDlg& name, ILiLinGroupDlg& groups, ck::HWND) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteCamera* c = FindCamera(serverId, cameraId);
  if (c == nullptr) return false;
  Settings& s = c->m_PTZSettings;
  // The ids are made signed before the subtraction, so an id below the first gives a negative n
  // instead of wrapping round to a huge one.
  const int n = static_cast<int>(id) - static_cast<int>(ID_PRESET_SET_FIRST);
  if (n >= 0 && n <= 31) {
    if (IsLiLin(s)) {
      // The camera is sent to the slot before the dialog opens. The dialog starts from the stored
      // dwell and speed, and its title counts from 1.
      Command(*c, QvString().Format("PresetGo %d", n));
      lilin.Show(serverId, cameraId, n, s.m_PresetDwells[n], s.m_PresetSpeeds[n],
                 std::string(QvString().Format("Preset %d", n + 1)));
      return true;
    }
    int slot = n;
    // With slots 0 and 3 in use, choosing slot 1 does nothing, because slot 3 behind it is taken.
    // Choosing slot 4 goes on and lands in slot 1, the first free one. Slots in use, or set by
    // index, keep their number.
    if (!s.m_bSetPresetByIndex && !s.m_bPresetSet[n]) {
      // A free slot before others in use is not taken out of order.
      for (int i = n + 1; i < MaxSlots(s); ++i)
        if (s.m_bPresetSet[i]) return true;
      slot = FirstFreeSlot(s, n);
    }
    // Nothing is stored or sent yet; slot goes to the dialog, and SavePreset takes the slot back
    // with the name.
    name.Show(serverId, cameraId, slot);
  } else if (id == ID_PRESET_SET_AUTOPAN) {
    // One menu id has three meanings: the group dialog for LiLin, a name for the first free slot
    // on an IP camera, and the start of the pan for the other kinds.
    if (IsLiLin(s)) groups.Show(serverId, cameraId, s.m_LiLinGroups);
    else if (IsIPCamera(s)) name.Show(serverId, cameraId, FirstFreeSlot(s, 0));
    else Command(*c, "SetAutoPanStart");
  } else if (id == ID_PRESET_SET_AUTOPAN_END) {
    Command(*c, "SetAutoPanEnd");
  } else if (id == ID_PRESET_CLEAR_ALL) {
    if (IsLiLin(s)) {
      Command(*c, "PresetAllClear");
      for (uint8_t& f : s.m_bPresetSet) f = 0;
    } else {
      // These kinds get one clear command per slot in use, where a LiLin gets a single one. The
      // flags are dropped, but the stored names stay.
      for (int i = 0; i < 32; ++i) {
        if (!s.m_bPresetSet[i]) continue;
        Command(*c, QvString().Format("PresetClear %d", i));
        s.m_bPresetSet[i] = 0;
      }
    }
  }
  return true;
}

bool CRemoteServerMgr::OnPresetGoCommand(int serverId, int cameraId, UINT id) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteCamera* c = FindCamera(serverId, cameraId);
  if (c == nullptr) return false;
  const Settings& s = c->m_PTZSettings;
  const int n = static_cast<int>(id) - static_cast<int>(ID_PRESET_GO_FIRST);
  // An IP camera takes n as a preset number up to 31. For the other kinds presets end at 15, and
  // 16 to 20 stand for user presets 0 to 4, so n 18 sends the iPresetNumber of user preset 2.
  if (n >= 0 && n <= 31 && (IsIPCamera(s) || n < 16)) {
    Command(*c, QvString().Format("PresetGo %d", n));
  } else if (n >= 16 && n <= 20 && !IsIPCamera(s)) {
    const Settings::UserDefinePreset& p = s.m_aUserPreset[n - 16];
    if (UserPresetValid(p)) Command(*c, QvString().Format("UserDefinePresetGo %d", p.iPresetNumber));
  }
  return true;
}

// False means an unknown camera, a slot outside 0 to 31 or a name reported as already existing. A
// name refused for its length or characters shows a message and still gives true.
bool CRemoteServerMgr::SavePreset(int serverId, int cameraId, int slot, bool set, const std::string& name) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteCamera* c = FindCamera(serverId, cameraId);
  if (c == nullptr || slot < 0 || slot > 31) return false;
  Settings& s = c->m_PTZSettings;
  s.m_bPresetSet[slot] = set ? 1 : 0;
  // Clearing puts the default name back and skips the name checks, since name is not used on this
  // path.
  if (!set) {
    s.m_PresetName[slot] = DefaultName(slot);
    Command(*c, QvString().Format("PresetClear %d", slot));
    return true;
  }
  // The rule is a set of bits: 1 limits the characters, 2 asks for a name not yet in use, and 3
  // asks for both.
  const uint32_t rule = c->m_PTZSettingsExt.m_dwPresetNameRule;
  const bool utf8 = c->m_PTZSettingsExt.m_bUsingUTF8PresetName == 1;
  const std::string caption = ModelString(123, "Error");
  const std::string invalid = ModelString(34054,
                                          "The preset name can only contain Katakana, capital letters, numbers, "
                                          "and characters ! \" # $ % & ' ( ) * + - , . / ; : = ?");
  // The name as UTF-8: at most 31 characters of the ANSI code page. A name
  // without that form is refused as an invalid one.
  std::string text;
  const bool converted = ck::CodePageToUtf8(ck::AnsiCodePage(), name, text);
  size_t units = 0;
  // Counts UTF-16 units, not bytes: continuation bytes are passed over and a four-byte character
  // counts 2. 31 Katakana letters are 93 bytes but 31 units, so they pass.
  for (unsigned char b : text)
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  if (!converted || units > 31) {
    ck::Ui().MessageBox(0, invalid, caption, ck::MB_OK);
    return true;
  }
  // The result is kept until after the test for existing names, so a name that fails both is
  // reported as existing.
  const bool charactersOk = (rule & 1) == 0 || PresetNameCharactersOk(text);
  if (rule & 2) {
    for (int i = 0; i < 32; ++i) {
      if (s.m_bPresetSet[i] != 1 || name != s.m_PresetName[i].c_str()) continue;
      ck::Ui().MessageBox(0, ModelString(34065, "Preset Name is already existed, please try another name."), caption,
                          ck::MB_OK);
      return false;
    }
  }
  if (!charactersOk) {
    ck::Ui().MessageBox(0, invalid, caption, ck::MB_OK);
    return true;
  }
  std::string sent = name;
  if (utf8) {
    sent.clear();
    for (unsigned char b : text) {
      // The text grows by three characters per byte and stops at 285, as a further step would pass
      // 287. The longest name let through above, 93 bytes, needs 279.
      if (sent.size() + 3 > 287) break;
      // Room for the percent sign, two hex digits and the closing zero: "A" becomes "%41". Plain
      // ASCII is encoded as well.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      sent += hex;
    }
  }
  s.m_PresetName[slot] = sent;
  Command(*c, QvString().Format("PresetSet %d %s", slot, sent.c_str()));
  return true;
}

bool CRemoteServerMgr::SaveLiLinPreset(int serverId, int cameraId, int slot, BYTE dwell, BYTE speed) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteCamera* c = FindCamera(serverId, cameraId);
  if (c == nullptr || slot < 0 || slot > 31) return false;
  Settings& s = c->m_PTZSettings;
  s.m_bPresetSet[slot] = 1;
  // The stored dwell and speed are what OnPresetSetCommand offers when the dialog for this slot
  // opens again.
  s.m_PresetDwells[slot] = dwell;
  s.m_PresetSpeeds[slot] = speed;
  Command(*c, QvString().Format("PresetSave %d %d %d", slot, dwell, speed));
  return true;
}

bool CRemoteServerMgr::SaveLiLinGroups(int serverId, int cameraId, BYTE mask) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteCamera* c = FindCamera(serverId, cameraId);
  if (c == nullptr) return false;
  // The mask is kept so that the group dialog opens with it the next time.
  c->m_PTZSettings.m_LiLinGroups = mask;
  Command(*c, QvString().Format("SetAutoPanGroup %d", mask & 0xFF));
  return true;
}

// False covers an unknown camera and a slot out of range as well as an unused slot.
bool CRemoteServerMgr::IsPresetSet(int serverId, int cameraId, int slot) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteCamera* c = FindCamera(serverId, cameraId);
  return c != nullptr && slot >= 0 && slot < 32 && c->m_PTZSettings.m_bPresetSet[slot] != 0;
}

bool CRemoteServerMgr::GetPresetName(int serverId, int cameraId, int slot, std::string& out) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteCamera* c = FindCamera(serverId, cameraId);
  if (c == nullptr || slot < 0 || slot > 31) return false;
  out = c->m_PTZSettings.m_PresetName[slot];
  return true;
}

bool CRemoteServerMgr::IsPresetClearAllAllowed(int serverId, int cameraId) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteCamera* c = FindCamera(serverId, cameraId);
  // The flag must be exactly 1; another nonzero value does not allow it.
  return c != nullptr && c->m_PTZSettingsExt.m_bAllowPresetClearAll == 1;
}

bool CRemoteServerMgr::GetPatrolOpt(int serverId, int cameraId, Settings::PatrolOpt& out) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteCamera* c = FindCamera(serverId, cameraId);
  if (c == nullptr) return false;
  // The caller gets a copy made under the lock and can edit it freely; SetPatrolSetting sends the
  // result.
  out = c->m_PTZSettings.m_Patrol;
  return true;
}

bool CRemoteServerMgr::SetPatrolSetting(int serverId, int cameraId, const Settings::PatrolOpt& patrol) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (FindCamera(s, cameraId) == nullptr) return false;
  // The settings go to the server alone. The camera's own m_Patrol is not changed here, so
  // GetPatrolOpt does not show them through this call.
  return s->m_Client.SetPatrolSetting(s->m_strUrl.c_str(), s->m_dwSessionNo, static_cast<DWORD>(cameraId), patrol);
}

namespace {

bool PatrolCanRun(const Settings::PatrolOpt& p) {
  // The range test must come first, as it guards the index into the four groups. A group without
  // points cannot run.
  return p.ActiveGroupIndex >= 0 && p.ActiveGroupIndex < 4 && p.Group[p.ActiveGroupIndex].PointCount > 0;
}

}  // namespace

bool CRemoteServerMgr::GetPatrolState(int serverId, int cameraId, bool& canStart, bool& running) {
  ck::CCritSecLock lock(m_Lock);
  // Both results are set before the camera is looked up, so they are defined even when the
  // function returns false.
  canStart = running = false;
  CRemoteCamera* c = FindCamera(serverId, cameraId);
  if (c == nullptr) return false;
  const Settings::PatrolOpt& p = c->m_PTZSettings.m_Patrol;
  // At most one result becomes true. Both stay false when the active group is out of range or has
  // no points.
  if (PatrolCanRun(p)) {
    running = p.bEnable != 0;
    canStart = p.bEnable == 0;
  }
  return true;
}

bool CRemoteServerMgr::UpdatePatrolCmdUI(int serverId, int cameraId, ICmdUI& cmd) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteCamera* c = FindCamera(serverId, cameraId);
  if (c == nullptr) return false;
  const UINT id = cmd.Id();
  if (id != ID_PATROL_START && id != ID_PATROL_STOP) return true;
  // Unless this flag is 1, start and stop are both enabled and the patrol's state is not looked
  // at.
  if (c->m_PTZSettingsExt.m_bAllowContinuePatrol != 1) {
    cmd.Enable(true);
    return true;
  }
  const Settings::PatrolOpt& p = c->m_PTZSettings.m_Patrol;
  const bool can = PatrolCanRun(p);
  // With 3 points in the active group and bEnable 1, stop is enabled and start is not; with
  // bEnable 0 it is the other way round. Without a patrol that can run, both are disabled.
  cmd.Enable(id == ID_PATROL_START ? can && p.bEnable == 0 : can && p.bEnable != 0);
  return true;
}

}  // namespace vistel
