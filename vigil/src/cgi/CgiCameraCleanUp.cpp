#include "cgi/CgiCameraCleanUp.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/AtomicFile.h"
#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/lockfile.h"
#include "base/utils_files.h"
#include "cgi/CgiText.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kMotionRuleType = 400;     // EVENT_ONEDGE_MOTION
constexpr int kInputRuleType = 200;      // Digital_Input
constexpr int kDigitalOutputAction = 1;  // Notify_DigitalOutput
constexpr int kNotifyTotal = 5;

struct Model {
  bool md = false;
  int di = 0;
  int dout = 0;
  bool known = false;  // the registry told the pin counts
};

std::string Numbered(const std::string& base, int n) {
  char text[16];
  snprintf(text, sizeof(text), "%02d", n);
  return base + text;
}

std::string CameraSection(int ch) { return Numbered("Camera", ch + 1); }

Model ReadModel(CIniFile& cam, int ch) {
  const std::string section = CameraSection(ch);
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  p.Brand = static_cast<LITE_BRAND>(cam.GetIntValue("Brand", section, 0));
  p.Manufacturer = static_cast<LITE_MANUFACTURER>(cam.GetIntValue("Manufacturer", section, 0));
  const std::string model = cam.GetValue("ModelName", section);
  snprintf(p.ModelName, sizeof(p.ModelName), "%.31s", model.c_str());
  Model m;
  m.md = IPCamIsSupportMD(&p);
  m.known = IPCamGetIOInfo(&p, m.di, m.dout);
  if (!m.known) m.di = m.dout = 0;
  return m;
}

// [first, end) of the channels a call checks.
void Range(int changedChannel, int& first, int& end) {
  const int n = NUM_OF_IPCAM;
  if (changedChannel < 0) {
    first = 0;
    end = n;
  } else if (changedChannel >= n) {
    first = end = 0;
  } else {
    first = changedChannel;
    end = changedChannel + 1;
  }
}

// Deletes the first motion rule of the camera (unless kept), moving the later
// rules down one number.
bool RemoveMotionRule(CIniFile& evt, int ch, bool md, bool forceRemove) {
  const std::string camera = CameraSection(ch);
  const int count = evt.GetIntValue("EventCount", camera, -1);
  // The rule sections the file holds (a missing one has no type), so a
  // count no page writes costs nothing.
  const std::vector<int> held = IniSectionIndices(evt, (camera + "Event%02d").c_str(), count);
  for (size_t i = 0; i < held.size(); ++i) {
    const int n = held[i];
    if (evt.GetIntValue("Type", Numbered(camera + "Event", n), 0) != kMotionRuleType) continue;
    if (!forceRemove && md) return false;
    evt.DeleteSection(Numbered(camera + "Event", n));
    // A gap in the numbers is told once, at its first missing rule.
    int previous = n;
    for (size_t j = i + 1; j < held.size(); ++j) {
      const int m = held[j];
      if (m > previous + 1) QV_ASSERT_FAILF("%sEvent%02d not renamed", camera.c_str(), previous + 1);
      if (!evt.RenameSection(Numbered(camera + "Event", m), Numbered(camera + "Event", m - 1)))
        QV_ASSERT_FAILF("%sEvent%02d not renamed", camera.c_str(), m);
      previous = m;
    }
    evt.SetValue("EventCount", count - 1, camera);
    return true;
  }
  return false;
}

// Deletes the input rules on the camera's inputs (all, or those the new model
// lacks) and numbers the rest without gaps.
bool RemoveInputRules(CIniFile& evt, int ch, int di, bool forceRemove) {
  const int count = evt.GetIntValue("EventCount", "DigitalInput", -1);
  const std::vector<int> held = IniSectionIndices(evt, "DigitalInputEvent%02d", count);
  int deleted = 0;
  for (int n : held) {
    const std::string section = Numbered("DigitalInputEvent", n);
    if (evt.GetIntValue("Type", section, 0) != kInputRuleType) continue;
    int camera = 0;
    const std::string module = evt.GetValue("Module", section);
    if (sscanf(module.c_str(), "Camera %d", &camera) != 1) {
      QV_ASSERT_FAILF("%s: module \"%s\" is no camera", section.c_str(), module.c_str());
      continue;
    }
    const int pin = evt.GetIntValue("Pin", section, -1);
    if (pin < 0) {
      QV_ASSERT_FAILF("%s: no pin", section.c_str());
      continue;
    }
    if (camera == ch + 1 && (forceRemove || pin >= di)) {
      evt.DeleteSection(section);
      ++deleted;
    }
  }
  if (deleted == 0) return false;
  int next = 0;
  for (int n : held) {
    const std::string section = Numbered("DigitalInputEvent", n);
    if (!evt.SectionExists(section)) continue;
    if (n != next && !evt.RenameSection(section, Numbered("DigitalInputEvent", next)))
      QV_ASSERT_FAILF("%s not renamed", section.c_str());
    ++next;
  }
  if (next != count - deleted) QV_ASSERT_FAILF("%d input rules left, %d expected", next, count - deleted);
  evt.SetValue("EventCount", count - deleted, "DigitalInput");
  return true;
}

// Rewrites the digital-output options of the rules "<base>Event%02d".
bool CleanOptions(CIniFile& evt, const std::string& base, int dout, const std::string& key, bool forceRemove) {
  bool changed = false;
  const int count = evt.GetIntValue("EventCount", base, -1);
  for (int n : IniSectionIndices(evt, (base + "Event%02d").c_str(), count)) {
    const std::string rule = Numbered(base + "Event", n);
    std::vector<std::string> keys;
    for (const CIniFile::Record& r : evt.GetSection(rule)) keys.push_back(r.Key);
    for (int a : IniNameIndices(keys, "ActionType%02d", evt.GetIntValue("ActionCount", rule, -1))) {
      if (evt.GetIntValue(Numbered("ActionType", a), rule, kNotifyTotal) != kDigitalOutputAction) continue;
      char option[1024];
      snprintf(option, sizeof(option), "%s", evt.GetValue(Numbered("ActionOption", a), rule).c_str());
      if (!strstr(option, key.c_str())) continue;
      if (removeDOFromOption(forceRemove, dout, option, key.c_str())) {
        evt.SetValue(Numbered("ActionOption", a), std::string(option), rule);
        changed = true;
      }
    }
  }
  return changed;
}

// Spaces over a slice trigger at pos, up to the next separator; a ',' there
// goes too.
void BlankTrigger(std::string& line, size_t pos) {
  size_t end = line.find_first_of(",:<>", pos);
  if (end == std::string::npos) end = line.size();
  std::fill(line.begin() + static_cast<long>(pos), line.begin() + static_cast<long>(end), ' ');
  if (end < line.size() && line[end] == ',') line[end] = ' ';
}

void Tidy(std::string& line) {
  std::vector<char> buf(line.begin(), line.end());
  buf.push_back('\0');
  combineSpace2(buf.data());
  line = buf.data();
}

void CombineSpaces(char* text, bool afterSeparators) {
  char* out = text;
  bool space = false;
  for (const char* in = text; *in; ++in) {
    if (*in == ' ') {
      space = true;
      continue;
    }
    const bool separatorBefore = out > text && strchr("=:,", out[-1]) != nullptr;
    if (space && out > text && !(afterSeparators && separatorBefore)) *out++ = ' ';
    space = false;
    *out++ = *in;
  }
  *out = '\0';
}

bool ReadLines(const char* path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    lines.push_back(line);
  }
  return !lines.empty();
}

}  // namespace

void combineSpace(char* text) { CombineSpaces(text, false); }
void combineSpace2(char* text) { CombineSpaces(text, true); }

bool removeDOFromOption(bool forceRemove, int doNum, char* optionBuf, const char* actionOptionTestKey) {
  bool changed = false;
  for (char* p = strstr(optionBuf, actionOptionTestKey); p != nullptr; p = strstr(p + 1, actionOptionTestKey)) {
    int output = 0;
    if (sscanf(p, "(Camera %*d)DO%d", &output) != 1) {
      QV_ASSERT_FAILF("output entry \"%s\" does not read", p);
      continue;
    }
    if (!forceRemove && output < doNum) continue;
    char* end = strchr(p, ';');
    if (end == nullptr) end = p + strlen(p);
    std::fill(p, end, ' ');
    if (*end == ';') *end = ' ';
    changed = true;
  }
  if (changed) combineSpace(optionBuf);
  return changed;
}

bool handleEventCheck(int changedChannel, CIniFile* camIni, CIniFile* evtIni, bool mdChanged, bool diChanged,
                      bool doChange, bool forceRemove) {
  if (camIni == nullptr || evtIni == nullptr) return false;
  int first = 0, end = 0;
  Range(changedChannel, first, end);
  bool changed = false;
  for (int ch = first; ch < end; ++ch) {
    const Model m = ReadModel(*camIni, ch);
    if ((mdChanged || forceRemove) && RemoveMotionRule(*evtIni, ch, m.md, forceRemove)) changed = true;
    if ((diChanged || forceRemove) && RemoveInputRules(*evtIni, ch, m.di, forceRemove)) changed = true;
  }
  if (!doChange && !forceRemove) return changed;
  for (int ch = first; ch < end; ++ch) {
    const Model m = ReadModel(*camIni, ch);
    if (!m.known) QV_ASSERT_FAILF("Camera%02d: pin counts unknown", ch + 1);
    char key[32];
    snprintf(key, sizeof(key), "(Camera %d)", ch + 1);
    for (int c = 0; c < NUM_OF_IPCAM; ++c) {
      if (CleanOptions(*evtIni, CameraSection(c), m.dout, key, forceRemove)) changed = true;
    }
    if (CleanOptions(*evtIni, "DigitalInput", m.dout, key, forceRemove)) changed = true;
    if (CleanOptions(*evtIni, "System", m.dout, key, forceRemove)) changed = true;
  }
  return changed;
}

bool handleScheduleCheck(int changedChannel, CIniFile* camIni, const char* iniSchdFullName, bool mdChanged,
                         bool diChanged, bool /*doChange*/, bool forceRemove) {
  if (camIni == nullptr || iniSchdFullName == nullptr) return false;
  // Held from the reading to the replacement, so that a schedule saved from
  // the schedule page meanwhile is never lost.
  const std::string lock = LockFileNameFor("schedule.ini");
  if (lockfile_create(lock.c_str(), kCgiLockRetries, LOCKFILE_FLAG_PID | LOCKFILE_FLAG_PPID) != LOCKFILE_OK) {
    QV_ASSERT_FAILF("schedule.ini locked; left unchanged");
    return false;
  }
  std::vector<std::string> lines;
  bool changed = false;
  if (ReadLines(iniSchdFullName, lines)) {
    int first = 0, end = 0;
    Range(changedChannel, first, end);
    for (int ch = first; ch < end; ++ch) {
      const Model m = ReadModel(*camIni, ch);
      char motionKey[16], inputKey[16];
      snprintf(motionKey, sizeof(motionKey), "C%02dM00", ch);
      snprintf(inputKey, sizeof(inputKey), "C%02dI", ch);
      for (std::string& line : lines) {
        if (line.find("<Slice>") == std::string::npos) continue;
        if ((mdChanged || forceRemove) && (forceRemove || !m.md) && line.find(motionKey) != std::string::npos) {
          for (size_t p = line.find(motionKey); p != std::string::npos; p = line.find(motionKey, p + 1))
            BlankTrigger(line, p);
          Tidy(line);
          changed = true;
        }
        if ((diChanged || forceRemove) && line.find(inputKey) != std::string::npos) {
          bool blanked = false;
          for (size_t p = line.find(inputKey); p != std::string::npos; p = line.find(inputKey, p + 1)) {
            int input = 0;
            if (sscanf(line.c_str() + p, "C%*02dI%02d", &input) != 1) {
              QV_ASSERT_FAILF("slice trigger \"%.16s\" does not read", line.c_str() + p);
              continue;
            }
            BlankTrigger(line, p);
            blanked = true;
          }
          if (blanked) {
            Tidy(line);
            changed = true;
          }
        }
      }
    }
  }
  if (changed) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    CQvFileReplacement replacement;
    if (!replacement.Prepare(iniSchdFullName, text) || !replacement.Commit()) {
      QV_ASSERT_FAILF("%s not rewritten", iniSchdFullName);
      changed = false;
    }
  }
  lockfile_remove(lock.c_str());
  return changed;
}

BOOL CheckEventAndSchedule(int changedChannel, bool& eventChanged, bool& scheduleChanged, bool mdChanged,
                           bool diChanged, bool doChange, bool forceRemove) {
  eventChanged = scheduleChanged = false;
  char* cam = GetIniLocation("camera.ini", INI_PERM_RO);
  if (cam == nullptr) return FALSE;
  char* evt = GetIniLocation("eventaction.ini", INI_PERM_RW);
  char* sched = GetIniLocation("schedule.ini", INI_PERM_RW);
  CIniFile camIni(cam, INI_MODE_RO);
  free(cam);
  if (changedChannel < 0) {
    mdChanged = diChanged = doChange = true;
    forceRemove = false;
  }
  if (evt != nullptr) {
    std::unique_ptr<CIniFile> evtIni(new CIniFile(evt, INI_MODE_RW));
    free(evt);
    if (evtIni->IsOpened() &&
        handleEventCheck(changedChannel, &camIni, evtIni.get(), mdChanged, diChanged, doChange, forceRemove)) {
      eventChanged = evtIni->FlushToFile();
    }
  }
  struct stat st;
  if (sched != nullptr && stat(sched, &st) == 0 && st.st_size > 0)
    scheduleChanged = handleScheduleCheck(changedChannel, &camIni, sched, mdChanged, diChanged, doChange, forceRemove);
  free(sched);
  return eventChanged || scheduleChanged;
}
