// The live server's PTZ methods: moves, presets and the joystick through the
// camera monitor, the PTZ settings a viewer draws its panel from, and the
// patrol setup. A viewer steers and reads only cameras its account may
// watch live: the login lists no others.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Globals.h"
#include "base/MemStream.h"
#include "base/QvAssert.h"
#include "core/CameraControl.h"
#include "core/IPCamConstLite.h"
#include "core/PTZSettings.h"
#include "core/UserAccount.h"
#include "servers/QVSPServer.h"

namespace {

// Channel that names no camera (a 2.0 id that does not parse: 0xFFFFFFFF
// modulo 10000).
constexpr int kNoChannel = 7295;
// The patrol body is a few kilobytes of text; anything far above is refused
// before it is read.
constexpr int kPatrolBodyMax = 64 * 1024;
constexpr int kUserPresetsAnnounced = 10;

// The channel of a "live#..." URI's last part; false when the URI has no "/"
// or its last part is not a live stream.
bool UriChannel(const QvString& uri, float version, int* channel) {
  const size_t slash = uri.rfind('/');
  if (slash == std::string::npos) return false;
  const char* last = uri.c_str() + slash + 1;
  if (strncmp(last, "live#", 5) != 0) return false;
  if (version >= 2.0f) {
    unsigned int id = 0xFFFFFFFFu;
    if (sscanf(last, "live#%u_", &id) < 1) id = 0xFFFFFFFFu;
    *channel = static_cast<int>(id % 10000);
  } else if (sscanf(last, "live#%d", channel) != 1) {
    *channel = kNoChannel;
  }
  return true;
}

bool LiveRight(const CUserAccount& account, int channel) {
  // Outside the table there is no camera to steer or read: the request is
  // answered as the monitor answers it.
  if (!IsCameraChannel(channel)) return true;
  return account.HasPrivilege(
             static_cast<CUserAccount::UserPrivilege>(CUserAccount::PRIVILEGE_REMOTE_CAMERA_1 + channel)) != FALSE;
}

bool StartsWith(const QvString& s, const char* prefix) { return s.compare(0, strlen(prefix), prefix) == 0; }

// One "Control:" value of PTZCONTROL on the channel; values that match no
// command, or whose numbers do not parse, do nothing.
void RunPTZCommand(ICameraControl* m, long ch, const QvString& value) {
  const char* v = value.c_str();
  if (StartsWith(value, "AreaZoom")) {
    int x = 0, y = 0;
    float zoom = 0;
    if (sscanf(v, "AreaZoom %d %d %f", &x, &y, &zoom) == 3) m->AreaZoom(ch, x, y, zoom);
    return;
  }
  if (StartsWith(value, "Move")) {
    int x = 0, y = 0;
    if (sscanf(v, "Move %d %d", &x, &y) == 2) m->Move(ch, x, y);
    return;
  }
  if (value == "Home") {
    m->Home(ch);
    return;
  }
  if (StartsWith(value, "Patrol")) {
    int on = 0;
    if (sscanf(v, "Patrol %d", &on) == 1) m->SetPatrol(ch, on != 0 ? TRUE : FALSE);
    return;
  }
  struct Plain {
    const char* word;
    BOOL (*call)(ICameraControl*, long);
  };
  static const Plain plain[] = {
      {"ZoomTele", [](ICameraControl* c, long n) { return c->ZoomTele(n); }},
      {"ZoomWide", [](ICameraControl* c, long n) { return c->ZoomWide(n); }},
      {"PanLeft", [](ICameraControl* c, long n) { return c->PanLeft(n); }},
      {"PanRight", [](ICameraControl* c, long n) { return c->PanRight(n); }},
      {"TiltUp", [](ICameraControl* c, long n) { return c->TiltUp(n); }},
      {"TiltDown", [](ICameraControl* c, long n) { return c->TiltDown(n); }},
      {"UpRight", [](ICameraControl* c, long n) { return c->UpRight(n); }},
      {"UpLeft", [](ICameraControl* c, long n) { return c->UpLeft(n); }},
      {"DownLeft", [](ICameraControl* c, long n) { return c->DownLeft(n); }},
      {"DownRight", [](ICameraControl* c, long n) { return c->DownRight(n); }},
      {"ZoomStop", [](ICameraControl* c, long n) { return c->ZoomStop(n); }},
      {"TiltStop", [](ICameraControl* c, long n) { return c->TiltStop(n); }},
      {"PanStop", [](ICameraControl* c, long n) { return c->PanStop(n); }},
      {"TiltPanStop", [](ICameraControl* c, long n) { return c->TiltPanStop(n); }},
      {"FocusNear", [](ICameraControl* c, long n) { return c->FocusNear(n); }},
      {"FocusFar", [](ICameraControl* c, long n) { return c->FocusFar(n); }},
      {"FocusStop", [](ICameraControl* c, long n) { return c->FocusStop(n); }},
      {"AutoFocus", [](ICameraControl* c, long n) { return c->AutoFocus(n); }},
  };
  for (const Plain& p : plain) {
    if (value == p.word) {
      p.call(m, ch);
      return;
    }
  }
  if (StartsWith(value, "PresetSet")) {
    // "PresetSet <number> <name>": the number token is held in 8 bytes, so
    // only its first 7 characters count; the name follows the whole token.
    const char* p = v + strlen("PresetSet");
    while (*p == ' ') ++p;
    const char* token = p;
    while (*p && *p != ' ') ++p;
    if (p == token) return;
    const std::string number(token, std::min<size_t>(static_cast<size_t>(p - token), 7));
    while (*p == ' ') ++p;
    m->SetPreset(ch, static_cast<unsigned char>(atoi(number.c_str()) & 0xFF), p);
    return;
  }
  if (StartsWith(value, "PresetGo")) {
    int n = 0;
    if (sscanf(v, "PresetGo %d", &n) == 1) m->GoToPreset(ch, static_cast<unsigned char>(n & 0xFF));
    return;
  }
  if (StartsWith(value, "PresetClear")) {
    int n = 0;
    if (sscanf(v, "PresetClear %d", &n) == 1) m->ClearPreset(ch, static_cast<unsigned char>(n & 0xFF));
  }
}

const char* EnableWord(BOOL on) { return on ? "enable" : "disable"; }

DWORD Capability(int channel) {
  ICameraControl* cams = CameraControl();
  if (!cams || !IsCameraChannel(channel)) return 0;
  return cams->GetPTZCapabilty(channel);
}

// Reads the key's int into field; a missing key is a failed check and
// leaves the field alone.
template <typename T>
void ReadPatrolInt(const QvString& body, const std::string& key, T& field) {
  int value = 0;
  if (!GetOptionAsInt(body, key.c_str(), value)) {
    QV_ASSERT_FAILF("patrol key %s missing", key.c_str());
    return;
  }
  field = static_cast<T>(value);
}

std::string GroupKey(int g, const char* rest) {
  char prefix[16];
  snprintf(prefix, sizeof(prefix), "%s%03d", "Group", g);
  return std::string(prefix) + "_" + rest;
}

void ParsePatrolBody(const QvString& body, CPTZSettings::PatrolOpt& opt) {
  int flag = 0;
  if (GetOptionAsBOOL(body, "bEnable:", flag)) {
    opt.bEnable = flag != 0 ? TRUE : FALSE;
  } else {
    QV_ASSERT_FAILF("patrol key bEnable: missing");
  }
  ReadPatrolInt(body, "ActiveGroupIndex:", opt.ActiveGroupIndex);
  ReadPatrolInt(body, "EventTriggerGroupIndex:", opt.EventTriggerGroupIndex);
  int groups = 0, points = 0;
  GetOptionAsInt(body, "MaxPatrolGroup:", groups);
  GetOptionAsInt(body, "MaxPatrolPoint:", points);
  // The counts come from the viewer: clamped to what exists before any
  // loop, so a huge one costs one line, not one line per index.
  if (groups > CPTZSettings::kMaxPatrolGroup) {
    QV_ASSERT_FAILF("patrol groups %d cut to %d", groups, CPTZSettings::kMaxPatrolGroup);
    groups = CPTZSettings::kMaxPatrolGroup;
  }
  if (points > CPTZSettings::kMaxPatrolPoint) {
    QV_ASSERT_FAILF("patrol points %d cut to %d", points, CPTZSettings::kMaxPatrolPoint);
    points = CPTZSettings::kMaxPatrolPoint;
  }
  for (int g = 0; g < groups; ++g) {
    CPTZSettings::PatrolGroup& group = opt.Group[g];
    for (int j = 0; j < points; ++j) {
      char point[24];  // room for any int
      snprintf(point, sizeof(point), "PstPt%03d:", j);
      ReadPatrolInt(body, GroupKey(g, point), group.PresetPoint[j]);
    }
    ReadPatrolInt(body, GroupKey(g, "PointCount:"), group.PointCount);
    ReadPatrolInt(body, GroupKey(g, "Period:"), group.Period);
    ReadPatrolInt(body, GroupKey(g, "PreTime:"), group.PreTime);
    ReadPatrolInt(body, GroupKey(g, "NextPoint:"), group.NextPoint);
    QvString name;
    const std::string nameKey = GroupKey(g, "Name:");
    // The whole line: viewers name groups with blanks ("Night shift").
    if (!GetOptionAsStringLine(body, nameKey.c_str(), name)) {
      QV_ASSERT_FAILF("patrol key %s missing", nameKey.c_str());
    } else if (name.size() < sizeof(group.Name)) {
      snprintf(group.Name, sizeof(group.Name), "%s", name.c_str());
    }
  }
}

}  // namespace

BOOL CQVSPResponder::QVSPCopyBeforeSerialize(int channel, CPTZSettings& settings, CPTZSettingsExt& ext) {
  for (int i = 0; i < CPTZSettings::kMaxPreset; ++i) {
    settings.m_PresetName[i].clear();
    settings.m_bPresetSet[i] = false;
  }
  if (ICameraControl* cams = CameraControl()) cams->GetPTZSettings(channel, settings, ext);
  for (int i = 0; i < CPTZSettings::kMaxPreset; ++i) {
    settings.m_PresetDwells[i] = 5;
    settings.m_PresetSpeeds[i] = 3;
  }
  settings.m_eCameraType = CPTZSettings::ECameraIPCamera;
  settings.m_bPTZEnable = TRUE;
  CPTZSettings::PatrolOpt patrol;
  ICameraControl* cams = CameraControl();
  if (cams && cams->GetPatrolOpt(channel, patrol)) {
    settings.m_Patrol = patrol;
  } else {
    settings.m_Patrol = CPTZSettings::PatrolOpt();
  }
  return TRUE;
}

BOOL CQVSPResponder::CheckPTZRequest(float version, bool steers, int* channel) {
  const char* word = VersionWord(version);
  *channel = kNoChannel;
  if (!UriChannel(m_URI, version, channel)) {
    ReturnError(500, word);
    return FALSE;
  }
  CUserAccount account;
  if (!CheckViewer(word, word, &account)) return FALSE;
  if ((steers && !account.HasPrivilege(CUserAccount::PRIVILEGE_REMOTE_PTZCONTROL)) || !LiveRight(account, *channel)) {
    ReturnError(500, word);
    return FALSE;
  }
  return TRUE;
}

void CQVSPResponder::QVSPPTZControl(float fQVSPVersion) {
  int channel = kNoChannel;
  if (!CheckPTZRequest(fQVSPVersion, true, &channel)) return;
  QvString control;
  GetOptionAsStringLine(m_RequestHeader, "Control:", control);
  if (ICameraControl* cams = CameraControl()) RunPTZCommand(cams, channel, control);
  SendOk(fQVSPVersion);
}

void CQVSPResponder::QVSPJOYSTICKPTZControl(float fQVSPVersion) {
  int channel = kNoChannel;
  if (!CheckPTZRequest(fQVSPVersion, true, &channel)) return;
  int x = 0, y = 0, z = 0;
  GetOptionAsInt(m_RequestHeader, "x:", x);
  GetOptionAsInt(m_RequestHeader, "y:", y);
  GetOptionAsInt(m_RequestHeader, "z:", z);
  if (ICameraControl* cams = CameraControl()) cams->PTZbyJoystick(channel, x, y, z);
  SendOk(fQVSPVersion);
}

void CQVSPResponder::QVSPPTZGetPTZSettings(float fQVSPVersion) {
  int channel = kNoChannel;
  if (!CheckPTZRequest(fQVSPVersion, false, &channel)) return;
  CPTZSettings settings;
  CPTZSettingsExt ext;
  QVSPCopyBeforeSerialize(channel, settings, ext);
  CMemOutStream out(1024);
  settings.SerializeTo(out);
  QvString head;
  head.Format(
      "QVSP/%s 200 OK\r\nCSeq: %d\r\nCamera-ContinusPatrol:%s\r\nPreset-ClearAllSuooprt:%s\r\n"
      "UsingUTF8PresetName:%d\r\nPresetNameRule:%u\r\nPTZCapability: %u\r\nContent-Length: %d\r\n\r\n",
      VersionNumber(fQVSPVersion), m_nSeq, EnableWord(ext.m_bAllowContinuePatrol),
      EnableWord(ext.m_bAllowPresetClearAll), ext.m_bUsingUTF8PresetName, ext.m_dwPresetNameRule, Capability(channel),
      static_cast<int>(out.GetMemSize()));
  SendPiece pieces[2] = {{head.data(), static_cast<int>(head.size())},
                         {out.GetMemPtr(), static_cast<int>(out.GetMemSize())}};
  SendV(pieces, 2);
}

void CQVSPResponder::QVSPPTZGetPTZInfo() {
  int channel = kNoChannel;
  if (!CheckPTZRequest(2.0f, false, &channel)) return;
  CPTZSettings s;
  CPTZSettingsExt ext;
  QVSPCopyBeforeSerialize(channel, s, ext);
  QvString text, line;
  text.Format(
      "QVSP/2.0 200 OK\r\nCSeq: %d\r\nCamera-ContinusPatrol:%s\r\nPreset-ClearAllSuooprt:%s\r\nPTZCapability: %u\r\n",
      m_nSeq, EnableWord(ext.m_bAllowContinuePatrol), EnableWord(ext.m_bAllowPresetClearAll), Capability(channel));
  text += line.Format("MaxPresetNumber: %d\r\n", s.m_nMaxPresetNum);
  for (int i = 0; i < s.m_nMaxPresetNum && i < CPTZSettings::kMaxPreset; ++i) {
    text += line.Format("PresetSet_%d: %s\r\nPresetName_%d: %s\r\nPresetDwells_%d: %c\r\nPresetSpeeds_%d: %c\r\n", i,
                        s.m_bPresetSet[i] ? "true" : "false", i, s.m_PresetName[i].c_str(), i,
                        static_cast<char>(s.m_PresetDwells[i]), i, static_cast<char>(s.m_PresetSpeeds[i]));
  }
  const CPTZSettings::PatrolOpt& p = s.m_Patrol;
  text += line.Format(
      "SetPresetByIndex: %d\r\nPatrolEnabled: %d\r\nPatrolActiveGroupIndex: %d\r\nPatrolEventTriggerGroupIndex: %d\r\n"
      "MaxPatrolGroupNum: %d\r\n",
      s.m_bSetPresetByIndex, p.bEnable, p.ActiveGroupIndex, p.EventTriggerGroupIndex, CPTZSettings::kMaxPatrolGroup);
  for (int g = 0; g < CPTZSettings::kMaxPatrolGroup; ++g) {
    const CPTZSettings::PatrolGroup& group = p.Group[g];
    text += line.Format("MaxPatrolPointNum: %d\r\n", CPTZSettings::kMaxPatrolPoint);
    for (int j = 0; j < CPTZSettings::kMaxPatrolPoint; ++j) {
      text += line.Format("PatrolPresetPoint_%d_%d: %d\r\n", g, j, group.PresetPoint[j]);
    }
    char name[sizeof(group.Name) + 1];
    snprintf(name, sizeof(name), "%.*s", static_cast<int>(sizeof(group.Name)), group.Name);
    text += line.Format(
        "PatrolPointCount_%d: %d\r\nPatrolPeriod_%d: %d\r\nPatrolPreTime_%d: %d\r\nPatrolNextPoint_%d: %d\r\n"
        "PatrolName_%d: %s\r\n",
        g, group.PointCount, g, group.Period, g, static_cast<int>(group.PreTime), g, group.NextPoint, g, name);
  }
  const char lilin = s.m_LiLinGroups ? static_cast<char>(s.m_LiLinGroups) : ' ';
  text += line.Format(
      "CameraType: %d\r\nIsLiLinPTZ: %d\r\nLiLinGroups: %c\r\nSupportHome: %d\r\nSupportMouseMove: %d\r\n"
      "PTZEnable: %d\r\nMaxUserDefinePresetNum: %d\r\n",
      static_cast<int>(s.m_eCameraType), s.m_bIsLiLinPTZ, lilin, s.m_bSupportHome, s.m_bSupportMouseMove,
      s.m_bPTZEnable, kUserPresetsAnnounced);
  // Ten user presets are announced while the settings hold five; the rest
  // are sent empty.
  for (int k = 0; k < kUserPresetsAnnounced; ++k) {
    CPTZSettings::UserDefinePreset none;
    const CPTZSettings::UserDefinePreset& u = k < CPTZSettings::kUserPresetCount ? s.m_aUserPreset[k] : none;
    char name[sizeof(u.sPresetName) + 1];
    snprintf(name, sizeof(name), "%.*s", static_cast<int>(sizeof(u.sPresetName)),
             k < CPTZSettings::kUserPresetCount ? u.sPresetName : "");
    text += line.Format("UserPresetName_%d: %s\r\nUserPresetNumber_%d: %d\r\nUserPresetSet_%d: %s\r\n", k, name, k,
                        k < CPTZSettings::kUserPresetCount ? u.iPresetNumber : -1, k,
                        k < CPTZSettings::kUserPresetCount && u.bPresetSet ? "true" : "false");
  }
  text += "\r\n";
  SendStr(text);
}

void CQVSPResponder::QVSPSetPatrolSetting() {
  const char* word = "QVSP/1.0";
  CUserAccount account;
  if (!CheckViewer(word, word, &account)) return;
  if (!account.HasPrivilege(CUserAccount::PRIVILEGE_REMOTE_PTZCONTROL)) {
    ReturnError(500, word);
    return;
  }
  DWORD cameraId = 0;
  int length = 0;
  GetOptionAsDWORD(m_RequestHeader, "Camera-ID:", cameraId);
  GetOptionAsInt(m_RequestHeader, "Content-Length:", length);
  if (cameraId == 0) QV_ASSERT_FAILF("SETPATROLSETTING without Camera-ID");
  if (length == 0) QV_ASSERT_FAILF("SETPATROLSETTING without a body");
  const int channel = static_cast<int>(cameraId % 10000);
  if (!LiveRight(account, channel) || length > kPatrolBodyMax) {
    ReturnError(500, word);
    return;
  }
  if (length > 0) {
    std::string bytes(static_cast<size_t>(length), '\0');
    Recv(&bytes[0], length);
    const QvString body(bytes.c_str());
    CPTZSettings::PatrolOpt options;
    ParsePatrolBody(body, options);
    if (ICameraControl* cams = CameraControl()) cams->SetPatrolOpt(channel, options);
  }
  QvString reply;
  reply.Format("QVSP/2.0 200 OK\r\nCSeq: %d\r\n\r\n", m_nSeq);
  SendStr(reply);
}
