// "iobox_setting" and "iobox_setting_update": the network I/O boxes of
// "iobox.ini". The update replaces the whole list: boxes that stay keep
// their device identifiers and their pins' identifiers, names and enable
// flags; new boxes and pins get identifiers from the allocator. The daemon
// reloads the boxes on "IOBOXMOD".
#include "cgi/CgiIOBox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "base/utils_files.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiDaemonQueue.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"
#include "cgi/SerialGenerator.h"
#include "core/CamMsg.h"

namespace {

const char* const kInfo = "INFORMATION";
// The daemon's box slots.
constexpr int kMaxBoxes = 16;

// (ini key, parameter suffix) of the posted box keys, in writing order.
const char* const kPostedKeys[][2] = {{"DeviceName", "DevName"},
                                      {"DeviceType", "DevType"},
                                      {"IPAddress", "DevIP"},
                                      {"Port", "DevPort"},
                                      {"AddressID", "DevID"}};

std::string Fmt(const char* format, int n) {
  char s[64];
  snprintf(s, sizeof(s), format, n);
  return s;
}

std::string PinKey(const char* kind, int pin, const char* what) { return kind + Fmt("%02d", pin) + what; }

struct PinInfo {
  bool enabled = true;
  std::string name;
  long pin_id = -1;
};

// One box of the old list.
struct IOBoxDeviceInfo {
  long device_no = 0;
  std::vector<std::pair<int, PinInfo>> in_pin_info, out_pin_info;

  static bool Get(const std::vector<std::pair<int, PinInfo>>& pins, int pin, PinInfo& info) {
    for (const auto& p : pins)
      if (p.first == pin) {
        info = p.second;
        return true;
      }
    return false;
  }
};

// A new identifier, or -1 (with an assertion line) when none is free.
long NextSerial(SerialGeneratorBase* generator, const char* what) {
  long serial = -1;
  if (generator == nullptr || !generator->GetNextSerial(serial)) {
    QV_ASSERT_FAILF("no free %s identifier", what);
    return -1;
  }
  return serial;
}

// The posted box j, read before the file is touched.
struct PostedBox {
  bool stays = false;
  long device_no = 0;
  std::string values[5];
};

}  // namespace

void CgiIOBoxError(const std::string& message) {
  static const char kSentence[] = "There are some error when proocessing iobox settings.\n";
  printf(
      "Content-type: text/plain\r\nExpires: Thu, 19 Nov 1981 08:52:00 GMT\r\n"
      "Cache-Control: no-store, no-cache, must-revalidate, post-check=0, pre-check=0\r\n"
      "Pragma: no-cache\r\nContent-Length: %d\r\n\r\n",
      static_cast<int>(sizeof(kSentence) - 1 + message.size() + 1));
  printf("%s%s\n", kSentence, message.c_str());
}

const char* CgiIOBoxText(const std::string& name, bool& bad) {
  const char* v = getval(name.c_str());
  if (v != nullptr && (strpbrk(v, "\r\n") != nullptr || getvalhasnul(name.c_str()))) bad = true;
  return v;
}

int cgi_iobox_settings() {
  char* path = GetIniLocation("iobox.ini", INI_PERM_RO);
  if (path == nullptr) {
    CgiIOBoxError("no iobox.ini");
    return 0;
  }
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) {
    CgiIOBoxError(CgiBusyOr("iobox.ini", ini.LockBusy(), "open iobox.ini failed"));
    return 0;
  }
  auto text = [&ini](const char* key, const std::string& section) {
    return CgiEscaped(ini.GetValue(key, section), 1023, 1024);
  };
  CgiHeaderLines("application/xml; charset=utf-8");
  printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n");
  for (int i : IniSectionNumbers(ini, "IOBOX%02d", ini.GetIntValue("IOBOXCount", kInfo, 0))) {
    const std::string s = Fmt("IOBOX%02d", i);
    printf(
        "<IOBox><DevNO>%u</DevNO><DevName>%s</DevName><DevType>%s</DevType><IPAddr>%s</IPAddr>"
        "<Port>%d</Port><ID>%d</ID></IOBox>\n",
        static_cast<unsigned>(ini.GetIntValue("DeviceID", s, 0)), text("DeviceName", s).c_str(),
        text("DeviceType", s).c_str(), text("IPAddress", s).c_str(), ini.GetIntValue("Port", s, 4001),
        ini.GetIntValue("AddressID", s, 0));
  }
  printf("</Root>\n");
  return 0;
}

int cgi_iobox_settings_update() {
  int count = 0;
  if (const char* c = getval("IOBoxCount")) {
    count = atoi(c);
    if (count < 1 || count > kMaxBoxes) {
      CgiIOBoxError("parameter `IOBoxCount' is not correct.");
      return 0;
    }
  } else if (getval("clearalliobox") == nullptr) {
    CgiIOBoxError("parameter is not enough.");
    return 0;
  }

  std::vector<PostedBox> posted(static_cast<size_t>(count));
  for (int j = 0; j < count; ++j) {
    PostedBox& box = posted[static_cast<size_t>(j)];
    const std::string prefix = "IOBOX" + std::to_string(j);
    const char* action = getval((prefix + "DevAction").c_str());
    const char* no = getval((prefix + "DevNO").c_str());
    if ((action == nullptr || strcmp(action, "create") != 0) && no != nullptr && atol(no) > 50999) {
      box.stays = true;
      box.device_no = atol(no);
    }
    for (int k = 0; k < 5; ++k) {
      const std::string name = prefix + kPostedKeys[k][1];
      bool bad = false;
      const char* v = CgiIOBoxText(name, bad);
      if (bad) {
        CgiIOBoxError("parameter `" + name + "' is not correct.");
        return 0;
      }
      box.values[k] = v != nullptr ? v : "";
    }
  }

  char* path = GetIniLocation("iobox.ini", INI_PERM_RW);
  if (path == nullptr) {
    CgiIOBoxError("no iobox.ini");
    return 0;
  }
  CIniFile ini(path, INI_MODE_RW);
  free(path);
  if (!ini.IsOpened()) {
    CgiIOBoxError(CgiBusyOr("iobox.ini", ini.LockBusy(), "open iobox.ini failed"));
    return 0;
  }
  SerialGeneratorBase* boxIds = SerialGeneratorBase::CreateSerialGeneratorBase(kSerialGeneratorIOBox, &ini);
  MyAutoCleaner boxCleaner(boxIds, &SerialGeneratorBase::ReleaseSerialGeneratorBase);
  SerialGeneratorBase* pinIds = SerialGeneratorBase::CreateSerialGeneratorBase(kSerialGeneratorIOPin, &ini);
  MyAutoCleaner pinCleaner(pinIds, &SerialGeneratorBase::ReleaseSerialGeneratorBase);
  // Both allocators see every box and pin of the old list, so no new
  // identifier repeats one that stays, whatever the stored counters say.
  if (boxIds != nullptr) boxIds->LoadUsedSerials();
  if (pinIds != nullptr) pinIds->LoadUsedSerials();

  std::vector<IOBoxDeviceInfo> snapshot;
  for (int i : IniSectionNumbers(ini, "IOBOX%02d", ini.GetIntValue("IOBOXCount", kInfo, 0))) {
    const std::string s = Fmt("IOBOX%02d", i);
    int inputs, outputs;
    IOBoxTypePins(ini.GetValue("DeviceType", s), inputs, outputs);
    IOBoxDeviceInfo box;
    box.device_no = ini.GetIntValue("DeviceID", s, -1);
    if (box.device_no > 0) {
      auto read = [&](const char* kind, int n, std::vector<std::pair<int, PinInfo>>& into) {
        for (int p = 0; p < n; ++p) {
          PinInfo pin;
          pin.enabled = ini.GetIntValue(PinKey(kind, p, "Enable"), s, -1) != 0;
          pin.name = ini.GetValue(PinKey(kind, p, "Name"), s);
          pin.pin_id = ini.GetIntValue(PinKey(kind, p, "ID"), s, -1);
          if (pin.pin_id < 0) pin.pin_id = NextSerial(pinIds, "pin");
          into.emplace_back(p, pin);
        }
      };
      read("Input", inputs, box.in_pin_info);
      read("Output", outputs, box.out_pin_info);
      snapshot.push_back(box);
    }
    ini.DeleteSection(s);
  }
  ini.SetValue("IOBOXCount", 0, kInfo);

  for (int j = 0; j < count; ++j) {
    const PostedBox& box = posted[static_cast<size_t>(j)];
    const std::string s = Fmt("IOBOX%02d", j + 1);
    const long id = box.stays ? box.device_no : NextSerial(boxIds, "box");
    ini.SetValue("DeviceID", std::to_string(id), s);
    for (int k = 0; k < 5; ++k) ini.SetValue(kPostedKeys[k][0], box.values[k], s);
    int inputs, outputs;
    IOBoxTypePins(ini.GetValue("DeviceType", s), inputs, outputs);
    if (!box.stays) {
      for (int p = 0; p < inputs; ++p) {
        ini.SetValue(PinKey("Input", p, "Enable"), 1, s);
        ini.SetValue(PinKey("Input", p, "ID"), std::to_string(NextSerial(pinIds, "pin")), s);
      }
      for (int p = 0; p < outputs; ++p) {
        ini.SetValue(PinKey("Output", p, "Enable"), 1, s);
        ini.SetValue(PinKey("Output", p, "ID"), std::to_string(NextSerial(pinIds, "pin")), s);
      }
      continue;
    }
    const IOBoxDeviceInfo* old = nullptr;
    for (const IOBoxDeviceInfo& b : snapshot)
      if (b.device_no == id) {
        old = &b;
        break;
      }
    if (old == nullptr) {
      QV_ASSERT_FAILF("I/O box %ld is not in the old list", id);
      continue;
    }
    auto write = [&](const char* kind, int n, const std::vector<std::pair<int, PinInfo>>& pins) {
      for (int p = 0; p < n; ++p) {
        PinInfo pin;
        if (IOBoxDeviceInfo::Get(pins, p, pin)) {
          ini.SetValue(PinKey(kind, p, "Enable"), pin.enabled ? 1 : 0, s);
          ini.SetValue(PinKey(kind, p, "Name"), pin.name, s);
          ini.SetValue(PinKey(kind, p, "ID"), std::to_string(pin.pin_id), s);
        } else {
          ini.SetValue(PinKey(kind, p, "ID"), std::to_string(NextSerial(pinIds, "pin")), s);
        }
      }
    };
    write("Input", inputs, old->in_pin_info);
    write("Output", outputs, old->out_pin_info);
  }
  ini.SetValue("IOBOXCount", count, kInfo);
  if (!ini.FlushToFile()) {
    CgiIOBoxError("save iobox.ini failed");
    return 0;
  }
  NotifyBackupConfToFlash(nullptr);
  CgiSendCommand(CAMMSG_TYPE_ALL_CHANNELS, "IOBOXMOD");
  CgiHeaderLines("text/plain");
  printf("IOBox Update OK\n");
  return 0;
}
