// "event": every event rule of the cameras, their inputs and the system,
// with the cameras' pins, the mail contacts and the I/O boxes, as one
// script array literal for the event-rules page. Reads settings only.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "base/QvString_linux.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiEventRules.h"
#include "cgi/CgiIOBoxScript.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiScriptText.h"
#include "cgi/CgiText.h"
#include "core/IPCamConstLite.h"
#include "events/MailSettings.h"
#include "record/ScheduleDevices.h"

namespace {

// "email_update" never stores more contacts than this.
constexpr int kMaxContacts = 256;

struct IODeviceInfo {
  long device_no = -1;  // camera index, or the box's device identifier
  int number_of_di = 0;
  int number_of_do = 0;
};
typedef std::vector<IODeviceInfo> IODeviceList;

struct IOEventSection {
  std::string sectionName;
  int pinNum;
};
typedef std::vector<IOEventSection> IOSections;

struct Contactor {
  std::string name, email;
};

struct Camera {
  std::string name;
  bool md = false;
  int di = 0, dout = 0;
};

std::string Join(const std::vector<std::string>& items, const char* sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? sep : "") + items[i];
  return out;
}

const char* Bool(bool b) { return b ? "true" : "false"; }

bool IsValidDigitalOutput(const IODeviceList& devices, long device, int pin) {
  for (const IODeviceInfo& d : devices)
    if (d.device_no == device) return pin >= 0 && pin < d.number_of_do;
  return false;
}

// Every digital-input rule of the file: its section, "Module" and "Pin".
struct InputRule {
  std::string section, module;
  int pin;
};

std::vector<InputRule> ReadInputRules(CIniFile& ini, bool& any) {
  std::vector<InputRule> rules;
  const int count = ini.GetIntValue("EventCount", "DigitalInput", -1);
  any = count >= 1;
  // The sections the file holds: a missing one has no module.
  for (int m : IniSectionIndices(ini, "DigitalInputEvent%02d", count)) {
    const std::string section = QvString().Format("DigitalInputEvent%02d", m);
    const std::string module = ini.GetValue("Module", section);
    if (!module.empty()) rules.push_back({section, module, ini.GetIntValue("Pin", section, -1)});
  }
  return rules;
}

// The input rules of a camera (ch below the camera count) or of the box
// whose identifier is ch, by pin; rules of one pin keep their file order.
// False without any rule in the file.
bool FindIOSections(const std::vector<InputRule>& rules, bool any, long ch, IOSections& found) {
  if (ch < 0 || !any) return false;
  found.clear();
  const std::string module =
      ch < NUM_OF_IPCAM.load() ? QvString().Format("Camera %ld", ch + 1) : QvString().Format("IOBox %ld", ch);
  for (const InputRule& r : rules)
    if (r.module == module && r.pin != -1) found.push_back({r.section, r.pin});
  std::stable_sort(found.begin(), found.end(),
                   [](const IOEventSection& a, const IOEventSection& b) { return a.pinNum < b.pinNum; });
  return true;
}

class EventReply {
 public:
  EventReply(CIniFile& ini, const std::vector<Contactor>& contacts, const IODeviceList& devices)
      : m_ini(ini), m_contacts(contacts), m_devices(devices), m_inputs(ReadInputRules(ini, m_anyInputs)) {}

  // "{enable: .., always: .., manual: .." of a rule.
  std::string Flags(const std::string& s) {
    return std::string("{enable: ") + Bool(m_ini.GetIntValue("Enable", s, 0) >= 1) +
           ", always: " + Bool(m_ini.GetIntValue("AlwaysActivate", s, 1) >= 1) +
           ", manual: " + Bool(m_ini.GetIntValue("ManualCancel", s, 1) >= 1);
  }

  std::string WriteActiveTime(const std::string& s) {
    return QvString().Format(",activeTime: {startHour: %d, startMinute: %d, endHour: %d, endMinute: %d}",
                             m_ini.GetIntValue("StartTimeHour", s, 0), m_ini.GetIntValue("StartTimeMinute", s, 0),
                             m_ini.GetIntValue("EndTimeHour", s, 0), m_ini.GetIntValue("EndTimeMinute", s, 0));
  }

  std::string WriteExecTime(const std::string& s) {
    return QvString().Format(",execTime: {execHour: %d, execMinute: %d}", m_ini.GetIntValue("ExecTimeHour", s, 0),
                             m_ini.GetIntValue("ExecTimeMinute", s, 0));
  }

  // The contact indices of a mail option: every contact of each name.
  std::string GetEMailOption(const std::string& option) {
    std::vector<std::string> idx;
    for (const QvString& piece : SplitPieces(option.c_str(), ";\r"))
      for (size_t i = 0; i < m_contacts.size(); ++i)
        if (m_contacts[i].name == piece.c_str()) idx.push_back(std::to_string(i));
    return Join(idx, ",");
  }

  std::string ValidOutputs(const std::string& option) {
    std::vector<std::string> pairs;
    for (const QvString& piece : SplitPieces(option.c_str(), ";")) {
      int c = 0, p = 0;
      long d = 0;
      if (sscanf(piece.c_str(), "(Camera %d)DO%d (Output", &c, &p) == 2) {
        if (IsValidDigitalOutput(m_devices, c - 1L, p)) pairs.push_back(QvString().Format("[%d, %d]", c - 1, p));
      } else if (sscanf(piece.c_str(), "(IOBox %ld)DO%d (Output", &d, &p) == 2) {
        if (IsValidDigitalOutput(m_devices, d, p)) pairs.push_back(QvString().Format("[%ld, %d]", d, p));
      }
    }
    return Join(pairs, ",");
  }

  std::string WriteActions(const std::string& s) {
    const int count = m_ini.GetIntValue("ActionCount", s, -1);
    if (count < 1) return "";
    std::vector<std::string> entries;
    std::vector<std::string> keys;
    for (const CIniFile::Record& r : m_ini.GetSection(s)) keys.push_back(r.Key);
    // The entries the rule holds; one it lacks has no type and gives nothing.
    for (int k : IniNameIndices(keys, "ActionType%02d", count)) {
      const int type = m_ini.GetIntValue(QvString().Format("ActionType%02d", k), s, -1);
      const int web = CgiWebActionType(type);
      if (web == 0) {
        QvAssertFailF(__FILE__, __LINE__, "%s: action %d of unknown type %d", s.c_str(), k, type);
        continue;
      }
      const std::string option = m_ini.GetValue(QvString().Format("ActionOption%02d", k), s);
      std::string entry = QvString().Format("{action: %d", web);
      if (type == 0 && !option.empty()) {
        entry += ", option:[" + GetEMailOption(option) + "]";
      } else if (type == 1) {
        entry += ", option:[" + ValidOutputs(option) + "]";
      } else if (type == 4 && !option.empty()) {
        // Numbers only: the option goes into the literal as it stands.
        const bool numbers = option.find_first_not_of("0123456789,- ") == std::string::npos;
        entry += ", option:[" + (numbers ? option : std::string()) + "]";
      }
      entries.push_back(entry + "}");
    }
    return ",action: [" + Join(entries, ",") + "]";
  }

  // Flags, active period, actions of a rule: its whole body but "}".
  std::string RuleBody(const std::string& s) { return Flags(s) + WriteActiveTime(s) + WriteActions(s); }

  std::string IOType(const std::string& s) {
    return QvString().Format(", iotype: %d", m_ini.GetIntValue("IOType", s, 0) == 0 ? 1 : 0);
  }

  std::string CameraRules(int ch, const Camera& cam) {
    std::string out =
        "{CameraFullName: '" + CgiScriptQuoted(cam.name) + "',\nCameraName:'" + CgiScriptShortQuoted(cam.name) + "'\n";
    const int count = m_ini.GetIntValue("EventCount", CgiCameraSection(ch), 0);
    const std::vector<int> held = IniSectionIndices(m_ini, (CgiCameraSection(ch) + "Event%02d").c_str(), count);
    if (count > 0) m_missing += count - static_cast<long long>(held.size());  // one line for them all
    for (int m : held) {
      const std::string s = QvString().Format("Camera%02dEvent%02d", ch + 1, m);
      const int type = m_ini.GetIntValue("Type", s, -1);
      if (type == 50) {
        out += ",connlost:" + RuleBody(s) + "}";
      } else if (type == 400) {
        out += ",motion:" + RuleBody(s) + "}";
      } else {
        QvAssertFailF(__FILE__, __LINE__, "%s: unknown type %d", s.c_str(), type);
      }
    }
    IOSections io;
    if (FindIOSections(m_inputs, m_anyInputs, ch, io) && !io.empty()) {
      out += ",io: [";
      for (int p = 0; p < cam.di; ++p) {
        const char* sep = p ? "," : "";
        if (static_cast<size_t>(p) < io.size() && io[p].pinNum == p) {
          const std::string& s = io[p].sectionName;
          out += sep + Flags(s) + IOType(s) + WriteActiveTime(s) + WriteActions(s) + "}";
        } else {
          out += std::string(sep) + "{}";
        }
      }
      out += "]";
    }
    return out + "}";
  }

  std::string SystemRules() {
    static const struct {
      int type;
      const char* name;
      int mode;
    } kinds[] = {{100, "disk", 0},
                 {104, "report", 1},
                 {105, "badftpaccess", 2},
                 {106, "unfinishedbackup", 2},
                 {108, "poweron", 2}};
    std::vector<std::string> members;
    for (int m : IniSectionIndices(m_ini, "SystemEvent%02d", m_ini.GetIntValue("EventCount", "System", -1))) {
      const std::string s = QvString().Format("SystemEvent%02d", m);
      const int type = m_ini.GetIntValue("Type", s, -1);
      if (type == -1) continue;
      bool known = false;
      for (const auto& k : kinds) {
        if (k.type != type) continue;
        known = true;
        members.push_back(std::string(k.name) + ": " + Flags(s) + QvString().Format(", eventmode: %d", k.mode) +
                          WriteActiveTime(s) + (type == 104 ? WriteExecTime(s) : "") + WriteActions(s) + "}");
      }
      if (!known) QvAssertFailF(__FILE__, __LINE__, "%s: unknown type %d", s.c_str(), type);
    }
    return Join(members, ",");
  }

  // The rules of each box's inputs, one line per box with an identifier.
  std::string BoxRules() {
    std::string out;
    bool first = true;
    for (const IODeviceInfo& box : m_boxes) {
      if (box.device_no < 0) continue;
      out += QvString().Format("%s{devno: %lu, event: {", first ? "" : ", ", static_cast<unsigned long>(box.device_no));
      first = false;
      IOSections io;
      if (FindIOSections(m_inputs, m_anyInputs, box.device_no, io)) {
        for (size_t i = 0; i < io.size(); ++i) {
          const std::string& s = io[i].sectionName;
          out += QvString().Format("%s%d: ", i ? ", " : "", io[i].pinNum) + Flags(s) + IOType(s) + WriteActiveTime(s) +
                 WriteActions(s) + "}";
        }
      }
      out += "}}\n";
    }
    return out;
  }

  void MissingSections() {
    if (m_missing > 0) QvAssertFailF(__FILE__, __LINE__, "%lld camera rule sections missing", m_missing);
  }

  IODeviceList m_boxes;  // every box of "iobox.ini", identifier -1 when it has none

 private:
  CIniFile& m_ini;
  const std::vector<Contactor>& m_contacts;
  const IODeviceList& m_devices;
  bool m_anyInputs = false;
  std::vector<InputRule> m_inputs;  // read once: every device looks through them
  long long m_missing = 0;
};

// The contacts of "email.ini"; none when it is missing. *busy tells that its
// lock stayed held.
std::vector<Contactor> ReadContacts(bool* busy) {
  std::vector<Contactor> contacts;
  std::unique_ptr<CIniFile> ini = CgiOpenSettings("email.ini", false, busy);
  if (!ini) return contacts;
  const int count = std::min(ini->GetIntValue("Count", "Contactors", -1), kMaxContacts);
  for (int j = 0; j < count; ++j)
    contacts.push_back({ini->GetValue("Name" + std::to_string(j), "Contactors"),
                        ini->GetValue("Email" + std::to_string(j), "Contactors")});
  return contacts;
}

// "[true,..]" per camera's pins, joined; an empty list gives empty.
std::string Trues(int n) {
  std::vector<std::string> t(static_cast<size_t>(std::max(n, 0)), "true");
  return "[" + Join(t, ",") + "]";
}

// The enables and names of one kind of pin ("Input" or "Output") of every
// camera.
void CameraPins(CIniFile& cams, const std::vector<Camera>& list, const char* kind, bool inputs, std::string& enables,
                std::string& names) {
  std::vector<std::string> en, nm;
  for (size_t ch = 0; ch < list.size(); ++ch) {
    const int count = inputs ? list[ch].di : list[ch].dout;
    if (count <= 0) {
      en.push_back("[false]");
      continue;
    }
    const std::string section = CgiCameraSection(static_cast<int>(ch));
    std::vector<std::string> flags, entries;
    for (int j = 0; j < count; ++j) {
      const int enable = cams.GetIntValue(QvString().Format("%s%02dEnable", kind, j), section, 1);
      flags.push_back(Bool(enable != 0));
      if (enable < 0) continue;
      const std::string name = cams.GetValue(QvString().Format("%s%02dName", kind, j), section);
      entries.push_back(QvString().Format("%d: {name:'", j) + CgiScriptShortQuoted(name) + "', namefull:'" +
                        CgiScriptQuoted(name) + "'}");
    }
    en.push_back("[" + Join(flags, ",") + "]");
    nm.push_back(QvString().Format("%d:{", static_cast<int>(ch)) + Join(entries, ",") + "}");
  }
  enables = Join(en, ",");
  names = Join(nm, ",");
}

}  // namespace

int CgiWebActionType(int stored) {
  switch (stored) {
    case 0: return 2;
    case 1: return 1;
    case 2: return 3;
    case 3: return 4;
    case 4: return 5;
    default: return 0;
  }
}

int cgi_ipcam_event() {
  setenv("LANG", "en_US.utf8", 1);
  setlocale(LC_CTYPE, "");
  std::unique_ptr<CIniFile> cams = CgiOpenCameraIni(true);
  if (!cams) return 0;
  const int count = std::min(NUM_OF_IPCAM.load(), MAX_NUM_OF_IPCAM);
  BOOL md[MAX_NUM_OF_IPCAM] = {FALSE};
  int di[MAX_NUM_OF_IPCAM] = {0}, dout[MAX_NUM_OF_IPCAM] = {0};
  if (!GetMDInfo(md)) std::fill(std::begin(md), std::end(md), FALSE);
  if (!GetDIONum(di, dout)) {
    std::fill(std::begin(di), std::end(di), 0);
    std::fill(std::begin(dout), std::end(dout), 0);
  }
  std::vector<Camera> list(static_cast<size_t>(count));
  IODeviceList devices;
  for (int ch = 0; ch < count; ++ch) {
    list[ch].name = cams->GetValue("CameraName", CgiCameraSection(ch));
    list[ch].md = md[ch] != FALSE;
    list[ch].di = std::max(0, di[ch]);
    list[ch].dout = std::max(0, dout[ch]);
    devices.push_back({ch, list[ch].di, list[ch].dout});
  }
  // A page drawn without the contacts or boxes would store the rules
  // without them: a file that stays locked is answered busy instead.
  bool busy = false;
  const std::vector<Contactor> contacts = ReadContacts(&busy);
  if (busy) {
    CgiErrorPage(CgiCantOpenText("email.ini", true).c_str());
    return 0;
  }
  std::unique_ptr<CIniFile> rules = CgiOpenSettings("eventaction.ini", false, &busy);
  if (!rules) {
    CgiErrorPage(CgiCantOpenText("eventaction.ini", busy).c_str());
    return 0;
  }
  EventReply reply(*rules, contacts, devices);
  std::unique_ptr<CIniFile> boxes = CgiOpenSettings("iobox.ini", false, &busy);
  if (busy) {
    CgiErrorPage(CgiCantOpenText("iobox.ini", true).c_str());
    return 0;
  }
  if (boxes) {
    for (int k : IniSectionNumbers(*boxes, "IOBOX%02d", boxes->GetIntValue("IOBOXCount", "INFORMATION", 0))) {
      const std::string section = QvString().Format("IOBOX%02d", k);
      IODeviceInfo box;
      box.device_no = boxes->GetIntValue("DeviceID", section, -1);
      CgiIOBoxPinCounts(boxes->GetValue("DeviceType", section), box.number_of_di, box.number_of_do);
      reply.m_boxes.push_back(box);
      if (box.device_no >= 1) devices.push_back(box);
    }
  }

  std::vector<std::string> mdList, diList, doList, contactList, cameraRules;
  for (int ch = 0; ch < count; ++ch) {
    mdList.push_back(Bool(list[ch].md));
    diList.push_back(Trues(list[ch].di));
    doList.push_back(Trues(list[ch].dout));
    cameraRules.push_back(reply.CameraRules(ch, list[ch]));
  }
  for (const Contactor& c : contacts)
    contactList.push_back("{name: '" + CgiScriptQuoted(c.name) + "', email: '" + CgiScriptQuoted(c.email) + "'}");
  std::string inEnables, inNames, outEnables, outNames;
  CameraPins(*cams, list, "Input", true, inEnables, inNames);
  CameraPins(*cams, list, "Output", false, outEnables, outNames);

  std::string body = QvString().Format("[%d,[[", count) + Join(mdList, ",") + "]" + ",[[" + Join(diList, ",") +
                     "]/* di info end */, [" + Join(doList, ",") + "]/* do info end */" + ",[[" + inEnables + "], [" +
                     outEnables + "], {" + inNames + "}, {" + outNames + "}]" + "]]" + ",[" + Join(cameraRules, ",") +
                     "] /* end for camera info*/" + ",{" + reply.SystemRules() +
                     "} /* end for system event setting */" + ",[" + Join(contactList, ",") +
                     "] /* end for contact list */\n";
  const std::string boxList = CgiScriptBoxList();
  if (boxList == ", []\n") body += ", [], []\n";
  else body += boxList + ", [" + reply.BoxRules() + "]\n";
  body += "\n];\n";
  reply.MissingSections();

  CgiHeaderLines("text/plain; charset=\"UTF-8\"");
  fwrite(body.data(), 1, body.size(), stdout);
  fflush(stdout);
  return 0;
}
