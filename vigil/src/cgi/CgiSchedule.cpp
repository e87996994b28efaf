// "schedule": every camera's day and week-day schedules for the schedule
// page, with the cameras' inputs and the I/O boxes, as XML ("xml" given) or
// as one script array literal. Reads settings only.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/QvString_linux.h"
#include "base/utils_files.h"
#include "base/utils_text.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiIOBoxScript.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiScriptText.h"
#include "cgi/CgiText.h"
#include "core/IPCamConstLite.h"
#include "record/DaySchedule.h"
#include "record/ScheduleDevices.h"
#include "record/ScheduleIniFile.h"

namespace {

const char* const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

struct CameraFacts {
  std::string name;  // as the camera record holds it
  bool md = false;
  int di = 0;
};

DaySchedType WeekDay(int position) { return static_cast<DaySchedType>(kDaySched_Sun + position); }

bool EventSlice(const SchedSlice& s) { return s.operation == kSCHEDULE_OPERATION_RECORD_ON_EVENT; }

// The week number a slice shows: -1 for the every-day schedule, else the
// week day from 0 (Sunday).
int WeekNumber(DaySchedType type) { return type == kDaySched_Day ? -1 : static_cast<int>(type) - 1; }

std::string genSchedSliceAsXML(DaySchedType type, const SchedSlice& s) {
  const int week = WeekNumber(type);
  const bool event = EventSlice(s);
  // Each list is copied before the next call overwrites its buffer.
  const std::string motion = event ? s.MotionArray() : "";
  const std::string io = event ? s.IOArray() : "";
  return QvString().Format(
      "<Slice><Week>%d</Week><StartTime>%02d:%02d</StartTime><EndTime>%02d:%02d</EndTime>"
      "<RecordingType>%d</RecordingType><Motion>%s</Motion><IO>%s</IO><Audio>%d</Audio>"
      "<PreRecord>%lu</PreRecord><PostRecord>%lu</PostRecord></Slice>",
      week, s.timeBegin.GetHour(), s.timeBegin.GetMinute(), s.timeEnd.GetHour(), s.timeEnd.GetMinute(), event ? 1 : 0,
      motion.c_str(), io.c_str(), s.dwAudio ? 1 : 0, static_cast<unsigned long>(s.dwPreAlarmTime),
      static_cast<unsigned long>(s.dwPostAlarmTime));
}

// The script form carries no input items.
std::string genSchedSliceAsJSON(DaySchedType type, const SchedSlice& s) {
  const int week = WeekNumber(type);
  const bool event = EventSlice(s);
  const std::string motion = event ? s.MotionArray() : "";
  return QvString().Format(
      "{week: %d,startTime: createDate(%d, %d, 0),endTime: createDate(%d, %d, 0),recorderType: %d,"
      "motion: [%s],io: [],audio: %d,preSec: %ld,postSec: %ld,relatedDDEl: undefined}",
      week, s.timeBegin.GetHour(), s.timeBegin.GetMinute(), s.timeEnd.GetHour(), s.timeEnd.GetMinute(), event ? 1 : 0,
      motion.c_str(), s.dwAudio ? 1 : 0, static_cast<long>(s.dwPreAlarmTime), static_cast<long>(s.dwPostAlarmTime));
}

// The slice of a channel without a usable schedule: recording all day.
SchedSlice sDefaultSchedSlice;

void FillDefaultSlice() {
  sDefaultSchedSlice.Reset();
  sDefaultSchedSlice.timeBegin.SetTime(0, 0, 0);
  sDefaultSchedSlice.timeEnd.SetTime(23, 59, 0);
  sDefaultSchedSlice.operation = kSCHEDULE_OPERATION_RECORD_ONLY;
  sDefaultSchedSlice.dwAudio = FALSE;
  sDefaultSchedSlice.dwPreAlarmTime = 5;
  sDefaultSchedSlice.dwPostAlarmTime = 5;
}

// The slices of one schedule's lines; none when the lines do not load.
std::vector<SchedSlice> LoadSlices(DaySchedule& work, const QvStrings& lines) {
  work.DeleteAll();
  if (!work.Load(lines)) return {};
  const int size = std::max(work.GetSliceCount(), 8);
  std::vector<SchedSlice> slices(static_cast<size_t>(size));
  int read = 0, needed = 0;
  if (!work.Get(slices.data(), size, read, needed)) return {};
  slices.resize(static_cast<size_t>(read));
  return slices;
}

std::vector<CameraFacts> GatherCameras(CIniFile& ini, int count) {
  BOOL md[MAX_NUM_OF_IPCAM] = {FALSE};
  int di[MAX_NUM_OF_IPCAM] = {0}, dout[MAX_NUM_OF_IPCAM] = {0};
  if (!GetMDInfo(md)) std::fill(std::begin(md), std::end(md), FALSE);
  if (!GetDIONum(di, dout)) std::fill(std::begin(di), std::end(di), 0);
  std::vector<CameraFacts> cams(static_cast<size_t>(count));
  for (int ch = 0; ch < count; ++ch) {
    // The name as the camera record would hold it.
    std::vector<char> name(LITE_CAMERA_NAME_SIZE + 1, '\0');
    const std::string stored = ini.GetValue("CameraName", CgiCameraSection(ch));
    stored.copy(name.data(), std::min(stored.size(), name.size() - 1));
    utf8Truncate(name.data(), LITE_CAMERA_NAME_SIZE);
    cams[ch].name = name.data();
    cams[ch].md = md[ch] != FALSE;
    cams[ch].di = std::max(0, di[ch]);
  }
  return cams;
}

int ScheduleKind() {
  char* path = GetIniLocation("recordingmode.ini", INI_PERM_RO);
  if (path == nullptr) return 0;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  return ini.IsOpened() && ini.GetValue("ScheduleMode", "RecordingMode") == "week" ? 1 : 0;
}

// Every channel's schedule lines; false when the default schedule applies.
bool LoadSchedules(std::vector<ScheduleData>& scheds) {
  char* path = GetIniLocation("schedule.ini", INI_PERM_RO);
  if (path == nullptr) return false;
  ScheduleIniFile file(path);
  free(path);
  if (!file.IsInitialized()) return false;
  int count = 0;
  file.getScheduleAll(scheds, &count);
  return true;
}

// Joins items with sep.
std::string Join(const std::vector<std::string>& items, const char* sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? sep : "") + items[i];
  return out;
}

// The camera lists A to D of the script head.
std::string ScriptCameraLists(CIniFile& ini, const std::vector<CameraFacts>& cams) {
  std::vector<std::string> a, b, c, d;
  for (size_t ch = 0; ch < cams.size(); ++ch) {
    const std::string section = CgiCameraSection(static_cast<int>(ch));
    a.push_back(cams[ch].md ? "true" : "false");
    std::vector<std::string> present, enabled, names;
    for (int n = 0; n < cams[ch].di; ++n) {
      const int enable = ini.GetIntValue(QvString().Format("Input%02dEnable", n), section, 1);
      present.push_back("true");
      enabled.push_back(enable != 0 ? "true" : "false");
      if (enable < 0) continue;
      const std::string name = ini.GetValue(QvString().Format("Input%02dName", n), section);
      names.push_back(QvString().Format("%d: {name:'", n) + CgiScriptShortQuoted(name) + "', namefull:'" +
                      CgiScriptQuoted(name) + "'}");
    }
    b.push_back("[" + Join(present, ",") + "]");
    c.push_back("[" + Join(enabled, ",") + "]");
    d.push_back("{" + Join(names, ",") + "}");
  }
  return "\n\n[[" + Join(a, ",") + "], [" + Join(b, ",") + "], [" + Join(c, ",") + "], [" + Join(d, ",") + "]], [\n\n";
}

class ScheduleReply {
 public:
  ScheduleReply(bool xml, const std::vector<CameraFacts>& cams) : m_xml(xml), m_cams(cams) {}

  void Camera(int j, const ScheduleData* sched) {
    const CameraFacts& cam = m_cams[static_cast<size_t>(j)];
    if (m_xml) {
      m_out += QvString().Format("<Camera id=\"%d\">", j) + "<CameraName>" + CgiEscaped(cam.name, 2047, 2048) +
               "</CameraName>" +
               QvString().Format("<MotionDetection>%d</MotionDetection><DigitalInput>%d</DigitalInput>", cam.md ? 1 : 0,
                                 cam.di);
    } else {
      m_out += "{  CameraFullName: '" + CgiScriptQuoted(cam.name) + "',\n  CameraName:'" +
               CgiScriptShortQuoted(cam.name) + "'\n";
    }
    if (sched == nullptr) DefaultSchedule();
    else Schedules(j, *sched);
    if (m_xml) m_out += "</Camera>";
    else
      m_out += QvString().Format("} /* end for camera#%d info */%s\n", j,
                                 j + 1 < static_cast<int>(m_cams.size()) ? "," : "");
  }

  std::string& Out() { return m_out; }

 private:
  void DefaultSchedule() {
    const SchedSlice& s = sDefaultSchedSlice;
    if (m_xml) {
      m_out += "<DaySchedule>" + genSchedSliceAsXML(kDaySched_Day, s) + "</DaySchedule><WeekSchedule>";
      for (int p = 0; p < 7; ++p)
        m_out += QvString().Format("<%s>", kDayNames[p]) + genSchedSliceAsXML(WeekDay(p), s) +
                 QvString().Format("</%s>", kDayNames[p]);
      m_out += "</WeekSchedule>";
    } else {
      m_out += ",DaySchedule: [" + genSchedSliceAsJSON(kDaySched_Day, s) + "],\nWeekSchedule: [\n";
      for (int p = 0; p < 7; ++p) m_out += "[" + genSchedSliceAsJSON(WeekDay(p), s) + "]" + (p < 6 ? ",\n" : "\n");
      m_out += "  ]\n";
    }
  }

  std::string Slices(DaySchedType type, const std::vector<SchedSlice>& slices) const {
    std::vector<std::string> texts;
    for (const SchedSlice& s : slices)
      texts.push_back(m_xml ? genSchedSliceAsXML(type, s) : genSchedSliceAsJSON(type, s));
    return Join(texts, m_xml ? "" : ",");
  }

  void Schedules(int j, const ScheduleData& sched) {
    DaySchedule work;
    const std::vector<SchedSlice> day = LoadSlices(work, sched.daySched);
    if (!day.empty()) {
      m_out += m_xml ? "<DaySchedule>" + Slices(kDaySched_Day, day) + "</DaySchedule>"
                     : ", DaySchedule: [" + Slices(kDaySched_Day, day) + "]";
    }
    bool any = false;
    for (int p = 0; p < 7; ++p) {
      const std::vector<SchedSlice> slices = LoadSlices(work, sched.weekSched[p]);
      if (slices.empty()) continue;
      if (m_xml) {
        m_out += (any ? "" : "<WeekSchedule>") + QvString().Format("<%s>", kDayNames[p]) + Slices(WeekDay(p), slices) +
                 QvString().Format("</%s>", kDayNames[p]);
      } else {
        m_out += (any ? ", [" : ",WeekSchedule : [[") + Slices(WeekDay(p), slices) +
                 QvString().Format("] /* end for week#%d */", p);
      }
      any = true;
    }
    if (any) m_out += m_xml ? "</WeekSchedule>" : QvString().Format("] /* end week schedule for camera#%d */\n", j);
  }

  const bool m_xml;
  const std::vector<CameraFacts>& m_cams;
  std::string m_out;
};

}  // namespace

int cgi_ipcam_schedule() {
  setenv("LANG", "en_US.utf8", 1);
  setlocale(LC_CTYPE, "");
  const bool xml = getval("xml") != nullptr;
  std::unique_ptr<CIniFile> ini = CgiOpenCameraIni(true);
  if (!ini) return 0;
  const int count = std::min(NUM_OF_IPCAM.load(), MAX_NUM_OF_IPCAM);
  const std::vector<CameraFacts> cams = GatherCameras(*ini, count);
  const int kind = ScheduleKind();
  std::vector<ScheduleData> scheds;
  const bool useDefault = !LoadSchedules(scheds);
  FillDefaultSlice();

  ScheduleReply reply(xml, cams);
  std::string& out = reply.Out();
  if (xml) {
    CgiHeaderLines("text/xml; charset=utf-8");
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
    out += QvString().Format("<ScheduleInfo><CurrentScheduleMode>%d</CurrentScheduleMode><CameraCount>%d</CameraCount>",
                             kind, count);
  } else {
    CgiHeaderLines("text/plain; charset=\"UTF-8\"");
    out += QvString().Format("[%d,", count) + ScriptCameraLists(*ini, cams);
  }
  for (int j = 0; j < count; ++j) {
    const bool have = !useDefault && static_cast<size_t>(j) < scheds.size();
    reply.Camera(j, have ? &scheds[static_cast<size_t>(j)] : nullptr);
  }
  if (xml) {
    out += "</ScheduleInfo>";
  } else {
    out += "] /* end for camera info*/\n" + QvString().Format(", %d/* schedule mode */\n", kind) + CgiScriptBoxList() +
           "];\n";
  }
  fwrite(out.data(), 1, out.size(), stdout);
  fflush(stdout);
  return 0;
}
