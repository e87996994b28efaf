#include "IPCamNAS/ACTi/PTZHelperImp.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamText.h"

namespace {

struct ProtocolRow {
  int type;
  char filename[32];
  char protocolname[32];
};

const ProtocolRow g_PTZStructActi[] = {
    {0, "", "Fixed"},
    {1, "CAM-5130_Kampro.ptz", "5xxx(Kampro)"},
    {2, "CAM-6100_Pelco-D.ptz", "6100(Pelco-D)"},
    {3, "CAM-6100_Pelco-P.ptz", "6100(Pelco-P)"},
    {4, "CAM-6100_VCL.ptz", "6100(VCL)"},
    {5, "CAM-6200_EyeView.ptz", "6200(EyeView)"},
    {6, "CAM-6200_Pelco-D.ptz", "6200(Pelco-D)"},
    {7, "CAM-6200_Pelco-P.ptz", "6200(Pelco-P)"},
    {8, "CAM-6500_DynaColor.ptz", "65xx(DynaColor)"},
    {9, "CAM-6600_DynaColor.ptz", "66xx(DynaColor)"},
    {10, "Pelco-D.ptz", "Pelco-D"},
    {11, "Pelco-P.ptz", "Pelco-P"},
    {12, "DynaColor.ptz", "DynaColor"},
    {13, "ACM-8211_VISCA.ptz", "ACM-8211_VISCA"},
    {14, "ACM-8511_VISCA.ptz", "ACM-8511_VISCA"},
};
constexpr int kActiTypes = sizeof(g_PTZStructActi) / sizeof(g_PTZStructActi[0]);

const ProtocolRow g_PTZStruct[] = {
    {0, "", "Fixed"},
    {1, "", "LiLin"},
    {2, "Pelco-D.ptz", "Pelco-D"},
    {3, "Pelco-P.ptz", "Pelco-P"},
    {4, "DynaColor.ptz", "DynaColor"},
};
constexpr int kTypes = sizeof(g_PTZStruct) / sizeof(g_PTZStruct[0]);

const char VENDER[][6][16] = {
    {"CAM-6100", "Pelco-D", "Pelco-P", "VCL"},
    {"CAM-6200", "Pelco-D", "Pelco-P", "EyeView"},
    {"EyeView", "Pelco-D", "Pelco-P", "EyeView"},
    {"CAM-5130", "Kampro"},
    {"CAM-5140", "Kampro"},
    {"CAM-5150", "Kampro"},
    {"CAM-5500", "Kampro"},
    {"Kampro", "Kampro"},
    {"Messoa", "Pelco-D", "Pelco-P", "VCL"},
    {"Pelco", "Pelco-D", "Pelco-P"},
    {"Samsung", "Samsung"},
    {"TOA", "TOA"},
    {"Videotrec", "Videotrec"},
    {"DynaColor", "DynaColor"},
    {"CAM-6500", "DynaColor"},
    {"CAM-6600", "DynaColor"},
    {"Pixim", "Pixim"},
};
constexpr int kVendors = sizeof(VENDER) / sizeof(VENDER[0]);

constexpr size_t kEnumBuffer = 256;
thread_local char t_enum[kEnumBuffer];
thread_local char t_url[64];
thread_local char t_urlCommand[1024];

// The post step's names of one operation: a list of (command, names) rows.
struct OperationRow {
  int command;
  std::vector<std::string> names;
};

constexpr char kLast[] = "<last>";  // stands for the last command once more

const std::vector<OperationRow>& RowsOf(PTZOperation operation) {
  static const std::vector<OperationRow> move = {{PTZ_MOVE_LEFT, {"PANLEFT"}},
                                                 {PTZ_MOVE_RIGHT, {"PANRIGHT"}},
                                                 {PTZ_MOVE_UP, {"TILTUP"}},
                                                 {PTZ_MOVE_DOWN, {"TILTDOWN"}},
                                                 {PTZ_MOVE_STOP, {kLast, "PANTILTSTOP"}},
                                                 {PTZ_MOVE_HOME, {"PANTILTHOME"}},
                                                 {PTZ_MOVE_UPLEFT, {"MOVEUPLEFT"}},
                                                 {PTZ_MOVE_UPRIGHT, {"MOVEUPRIGHT"}},
                                                 {PTZ_MOVE_DOWNLEFT, {"MOVEDOWNLEFT"}},
                                                 {PTZ_MOVE_DOWNRIGHT, {"MOVEDOWNRIGHT"}}};
  static const std::vector<OperationRow> blc = {{PTZ_BLC_ON, {"BLC"}}, {PTZ_BLC_OFF, {"BLC"}}};
  static const std::vector<OperationRow> dayNight = {{PTZ_DAYNIGHT_ON, {"DAYNIGHT"}},
                                                     {PTZ_DAYNIGHT_OFF, {"DAYNIGHT", "DAYNIGHTAUTO"}},
                                                     {PTZ_DAYNIGHT_AUTO_ON, {"DAYNIGHTAUTO"}},
                                                     {PTZ_DAYNIGHT_AUTO_OFF, {"DAYNIGHTAUTO"}}};
  static const std::vector<OperationRow> preset = {
      {PTZ_PRESET_SET, {"PRESETSET"}}, {PTZ_PRESET_GOTO, {"PRESETGOTO"}}, {PTZ_PRESET_CLEAR, {"PRESETCLEAR"}}};
  static const std::vector<OperationRow> iris = {
      {PTZ_IRIS_OPEN, {"IRISOPEN"}}, {PTZ_IRIS_CLOSE, {"IRISCLOSE"}}, {PTZ_IRIS_STOP, {"IRIS"}}};
  static const std::vector<OperationRow> focus = {
      {PTZ_FOCUS_IN, {"FOCUSIN"}}, {PTZ_FOCUS_OUT, {"FOCUSOUT"}}, {PTZ_FOCUS_STOP, {kLast, "FOCUS"}}};
  static const std::vector<OperationRow> osd = {
      {PTZ_OSD_ON, {"OSDON", "PANTILTSTOP"}},       {PTZ_OSD_OFF, {"OSDOFF", "PANTILTSTOP"}},
      {PTZ_OSD_UP, {"OSDUP", "PANTILTSTOP"}},       {PTZ_OSD_DOWN, {"OSDDOWN", "PANTILTSTOP"}},
      {PTZ_OSD_LEFT, {"OSDLEFT", "PANTILTSTOP"}},   {PTZ_OSD_RIGHT, {"OSDRIGHT", "PANTILTSTOP"}},
      {PTZ_OSD_LEAVE, {"OSDLEAVE", "PANTILTSTOP"}}, {PTZ_OSD_ENTER, {"OSDENTER", "PANTILTSTOP"}}};
  static const std::vector<OperationRow> zoom = {{PTZ_ZOOM_IN, {"ZOOMIN"}}, {PTZ_ZOOM_OUT, {"ZOOMOUT"}}};
  static const std::vector<OperationRow> none;
  switch (operation) {
    case PTZOperation::Move: return move;
    case PTZOperation::BLC: return blc;
    case PTZOperation::DayNight: return dayNight;
    case PTZOperation::Preset: return preset;
    case PTZOperation::Iris: return iris;
    case PTZOperation::Focus: return focus;
    case PTZOperation::OSD: return osd;
    case PTZOperation::Zoom: return zoom;
    default: return none;
  }
}

int PostOperation(cPTZ* handle, PTZOperation operation, int command, int param1, int param2) {
  if (handle == nullptr) return 0;
  for (const std::string& name : PTZOperationCommands(operation, command, handle->GetLastCommand())) {
    DWORD length = 0;
    handle->Post(name.c_str(), param1, param2, length);
  }
  return 0;
}

// A server address taken into a URL as its host: no byte that would end or
// change the host part.
bool SafeHost(const char* host) {
  if (host == nullptr || *host == '\0') return false;
  for (const char* p = host; *p != '\0'; ++p) {
    if (static_cast<unsigned char>(*p) <= ' ' || *p == 0x7f || strchr("/?#@%&\\", *p) != nullptr) return false;
  }
  return true;
}

// "<count>,<entries>" of a list of "entry," texts, cut after the last
// whole entry that fits the buffer (the count then counts what is there).
const char* CountedList(const char* list, DWORD* len) {
  std::string kept;
  int count = 0;
  const char* p = list;
  for (const char* comma = strchr(p, ','); comma != nullptr; comma = strchr(p, ',')) {
    std::string entry(p, static_cast<size_t>(comma - p + 1));
    const std::string next = std::to_string(count + 1) + "," + kept + entry;
    if (next.size() >= kEnumBuffer) break;
    kept += entry;
    ++count;
    p = comma + 1;
  }
  snprintf(t_enum, sizeof(t_enum), "%d,%s", count, kept.c_str());
  if (len != nullptr) *len = static_cast<DWORD>(strlen(t_enum));
  return t_enum;
}

}  // namespace

const char* PTZGetVerstion() { return "v1.15.00.00"; }
BOOL PTZStartup() { return TRUE; }
BOOL PTZCleanup() { return TRUE; }

cPTZ* PTZOpenInterfaceWithFile(const PTZInfo* info) {
  if (info == nullptr) return nullptr;
  return new cPTZ(info->caFilename, info->caServerIP, info->caAccount, info->caPassword, static_cast<int>(info->dwMode),
                  info->dwAddrID, info->dwPort);
}

cPTZ* PTZOpenInterface(const char* fileName, const char* serverIP, const char* account, const char* password,
                       int postMode, DWORD addrId) {
  return new cPTZ(fileName, serverIP, account, password, postMode, addrId, 0);
}

cPTZ* PTZOpenInterface(const PTZInfo* /*info*/) { return nullptr; }

BOOL PTZCloseInterface(cPTZ* handle) {
  if (handle != nullptr) {
    handle->Close();
    delete handle;
  }
  return TRUE;
}

const BYTE* PTZGetString(cPTZ* handle, const char* command, int param1, int param2, DWORD* len) {
  DWORD length = 0;
  const BYTE* bytes = handle != nullptr ? handle->SendCommand(command, param1, param2, length) : nullptr;
  if (len != nullptr) *len = length;
  return bytes;
}

const BYTE* PTZSendCommand(cPTZ* handle, const char* command, int param1, int param2, DWORD* len) {
  return PTZGetString(handle, command, param1, param2, len);
}

const char* PTZGetStringURL(cPTZ* handle, const char* command, int param1, int param2, DWORD* len) {
  DWORD length = 0;
  const BYTE* bytes = PTZGetString(handle, command, param1, param2, &length);
  if (bytes == nullptr || length == 0) return nullptr;
  t_url[0] = '\0';
  for (DWORD i = 0; i < length && 2 * i + 2 < sizeof(t_url); ++i) snprintf(t_url + 2 * i, 3, "%.2X", bytes[i]);
  if (len != nullptr) *len = static_cast<DWORD>(strlen(t_url));
  return t_url;
}

void PTZSetServerHandle(cPTZ* handle, void* server) {
  if (handle != nullptr) handle->SetServerHandle(server);
}

int PTZGetMousePTZ(cPTZ* handle) { return handle != nullptr ? handle->GetMousePTZ() : 0; }

BOOL PTZGetProtocolFileActi(int type, char* filename) {
  if (filename == nullptr) return FALSE;
  filename[0] = '\0';
  if (type < 1 || type >= kActiTypes) return FALSE;
  snprintf(filename, 64, "/etc/ACTiPTZProtocol/%s", g_PTZStructActi[type].filename);
  return TRUE;
}

const char* PTZGetProtocolNameActi(int type) {
  return type >= 0 && type < kActiTypes ? g_PTZStructActi[type].protocolname : nullptr;
}

int PTZGetProtocolCount() { return kTypes; }

const char* PTZGetProtocolName(int type) {
  return type >= 0 && type < kTypes ? g_PTZStruct[type].protocolname : nullptr;
}

BOOL PTZGetProtocolFile(int type, char* filename) {
  if (filename == nullptr) return FALSE;
  filename[0] = '\0';
  if (type < 1 || type >= kTypes) return FALSE;
  snprintf(filename, 64, "PTZProtocol\\%s", g_PTZStruct[type].filename);
  return TRUE;
}

const char* PTZEnumerateProtocol(const char* vender, DWORD* len) {
  if (vender == nullptr) return nullptr;
  for (int row = 0; row < kVendors; ++row) {
    if (strncmp(VENDER[row][0], vender, strlen(vender)) != 0) continue;
    std::string list;
    for (int cell = 1; cell < 6; ++cell) {
      if (VENDER[row][cell][0] != '\0') list += std::string(VENDER[row][cell]) + ",";
    }
    return CountedList(list.c_str(), len);
  }
  return nullptr;
}

const char* PTZEnumerate(cPTZ* handle, int kind, DWORD* len) {
  if (handle == nullptr) return nullptr;
  switch (kind) {
    case PTZ_ENUM_CATEGORY: {
      const char* list = handle->GetCategoryList();
      return list != nullptr ? CountedList(list, len) : nullptr;
    }
    case PTZ_ENUM_COMMAND: {
      const char* list = handle->GetCommandList();
      return list != nullptr ? CountedList(list, len) : nullptr;
    }
    case PTZ_ENUM_VENDER: {
      std::string list;
      for (int row = 0; row < kVendors; ++row) list += std::string(VENDER[row][0]) + ",";
      return CountedList(list.c_str(), len);
    }
    case PTZ_ENUM_PANEL: return handle->GetPanel();
    default: return nullptr;
  }
}

BOOL PTZGetURL(cPTZ* /*handle*/, const char* /*command*/, int /*param1*/, int /*param2*/) { return FALSE; }

const char* GetURLCommand(const char* serverIP, const char* account, const char* password, const char* hexCommand) {
  if (!SafeHost(serverIP) || account == nullptr || password == nullptr || hexCommand == nullptr) return nullptr;
  const std::string url =
      std::string("http://") + serverIP + "/cgi-bin/mpeg4?USER=" + CamPercentEncode(account).c_str() +
      "&PWD=" + CamPercentEncode(password).c_str() + "&SERIAL_HEX=" + CamPercentEncode(hexCommand).c_str();
  // Refused rather than cut: a cut address would carry another command.
  if (url.size() >= sizeof(t_urlCommand)) return nullptr;
  memcpy(t_urlCommand, url.c_str(), url.size() + 1);
  return t_urlCommand;
}

std::vector<std::string> PTZOperationCommands(PTZOperation operation, int command, const char* lastCommand) {
  const std::string last = lastCommand != nullptr ? lastCommand : "";
  if (operation == PTZOperation::Pantilt) return {"PANTILT"};
  if (operation == PTZOperation::Zoom && command == PTZ_ZOOM_STOP) {
    if (last == "ZOOMIN" || last == "ZOOMOUT") return {"ZOOMSTOP", last};
    return {"ZOOMSTOP"};
  }
  for (const OperationRow& row : RowsOf(operation)) {
    if (row.command != command) continue;
    std::vector<std::string> names;
    for (const std::string& name : row.names) {
      if (name != kLast) {
        names.push_back(name);
      } else if (!last.empty()) {
        names.push_back(last);
      }
    }
    return names;
  }
  return {};
}

int PTZMove(cPTZ* h, int c, int p1, int p2) { return PostOperation(h, PTZOperation::Move, c, p1, p2); }
int PTZPantilt(cPTZ* h, int c, int p1, int p2) { return PostOperation(h, PTZOperation::Pantilt, c, p1, p2); }
int PTZBLC(cPTZ* h, int c, int p1, int p2) { return PostOperation(h, PTZOperation::BLC, c, p1, p2); }
int PTZDayNight(cPTZ* h, int c, int p1, int p2) { return PostOperation(h, PTZOperation::DayNight, c, p1, p2); }
int PTZPreset(cPTZ* h, int c, int p1, int p2) { return PostOperation(h, PTZOperation::Preset, c, p1, p2); }
int PTZIris(cPTZ* h, int c, int p1, int p2) { return PostOperation(h, PTZOperation::Iris, c, p1, p2); }
int PTZFocus(cPTZ* h, int c, int p1, int p2) { return PostOperation(h, PTZOperation::Focus, c, p1, p2); }
int PTZOSD(cPTZ* h, int c, int p1, int p2) { return PostOperation(h, PTZOperation::OSD, c, p1, p2); }
int PTZZoom(cPTZ* h, int c, int p1, int p2) { return PostOperation(h, PTZOperation::Zoom, c, p1, p2); }
