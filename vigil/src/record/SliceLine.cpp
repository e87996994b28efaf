// Slice lines of schedule.ini and the schedule page's item texts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "core/IPCamConstLite.h"
#include "record/DaySchedule.h"
#include "record/ScheduleDevices.h"
#include "record/ScheduleText.h"

namespace {

constexpr const char* kLetters = "NAUEUE";
// The longest text between the tags that a line may carry.
constexpr int kMaxSliceText = 1024;
// Input pins an item may name: the event check tests them as bits of a word.
constexpr int kMaxPins = 32;

// The devices the items of one Load are checked against.
struct DeviceFacts {
  BOOL md[MAX_NUM_OF_IPCAM] = {FALSE};
  int di[MAX_NUM_OF_IPCAM] = {0};
  int dout[MAX_NUM_OF_IPCAM] = {0};
  IOBoxInfo boxes[kMaxIOBoxes];
  int boxCount = 0;

  void Gather() {
    if (!GetMDInfo(md)) std::fill(std::begin(md), std::end(md), FALSE);
    if (!GetDIONum(di, dout)) {
      std::fill(std::begin(di), std::end(di), 0);
      std::fill(std::begin(dout), std::end(dout), 0);
    }
    if (!GetIOBoxDIONum(boxCount, boxes)) boxCount = 0;
  }
  bool Camera(int ch) const { return ch >= 0 && ch < std::min(NUM_OF_IPCAM.load(), MAX_NUM_OF_IPCAM); }
};

EventRecordItem Item(int category, int type, int pin, int device, int index) {
  EventRecordItem item;
  item.category = static_cast<EVENT_CATEGORY>(category);
  item.type = static_cast<EVENT_TYPE>(type);
  item.diPin = pin;
  item.deviceID = device;
  item.deviceIndex = index;
  return item;
}

// Reads the motion items of text[from, to); false for an item without a number.
bool ReadMotionItems(const char* text, size_t from, size_t to, const DeviceFacts& dev, SchedSlice& slice) {
  for (size_t p = from; p < to;) {
    int ch = 0;
    if (text[p] != 'C' || sscanf(text + p + 1, "%2d", &ch) != 1) return false;
    if (dev.Camera(ch) && dev.md[ch]) slice.vEventRecordItems.push_back(Item(ch + 1, EVENT_ONEDGE_MOTION, -1, 0, -1));
    p += 6;
    if (p < to && text[p] == ',') ++p;
  }
  return true;
}

// Reads the input items of text[from, to); false for an item of another
// kind or without its two numbers.
bool ReadInputItems(const char* text, size_t from, size_t to, const DeviceFacts& dev, SchedSlice& slice) {
  for (size_t p = from; p < to;) {
    int id = 0, pin = 0;
    if (text[p] == 'C') {
      if (sscanf(text + p, "C%2dI%2d", &id, &pin) != 2) return false;
      if (dev.Camera(id) && pin >= 0 && pin < dev.di[id] && pin < kMaxPins) {
        slice.vEventRecordItems.push_back(Item(id + 1, Digital_Input, pin, 0, -1));
      }
      p += 6;
    } else if (text[p] == 'B') {
      if (sscanf(text + p, "B%5dI%2d", &id, &pin) != 2) return false;
      const int i = get_iobox_index(id, dev.boxes, dev.boxCount);
      if (i >= 0 && id > 0 && pin >= 0 && pin < dev.boxes[i].dinum && pin < kMaxPins) {
        slice.vEventRecordItems.push_back(Item(Category_Digital_Input, Digital_Input, pin, id, i));
      }
      p += 9;
    } else {
      return false;
    }
    if (p < to && text[p] == ',') ++p;
  }
  return true;
}

// One line into slice; false when the line is malformed.
bool ParseSliceLine(const QvString& line, const DeviceFacts& dev, SchedSlice& slice) {
  char text[kMaxSliceText];
  if (!ExtractValue(line.c_str(), "<Slice>", "</Slice>", text, sizeof(text))) return false;
  const size_t len = strlen(text);
  if (len < 16) return false;
  const char letter = text[12];
  if (letter != 'A' && letter != 'E') return false;
  const char* c1 = strchr(text + 12, ':');
  const char* c2 = c1 ? strchr(c1 + 1, ':') : nullptr;
  const char* c3 = c2 ? strchr(c2 + 1, ':') : nullptr;
  if (c3 == nullptr) return false;
  if (text[5] != '-' || text[11] != '=') {
    QV_ASSERT_FAILF("slice line without its separators: %s", text);
    return false;
  }
  if (!slice.timeBegin.SetTime(text, 5) || !slice.timeEnd.SetTime(text + 6, 5)) return false;
  slice.vEventRecordItems.clear();
  if (letter == 'E') {
    slice.operation = kSCHEDULE_OPERATION_RECORD_ON_EVENT;
    if (!ReadMotionItems(text, static_cast<size_t>(c1 + 1 - text), static_cast<size_t>(c2 - text), dev, slice) ||
        !ReadInputItems(text, static_cast<size_t>(c2 + 1 - text), static_cast<size_t>(c3 - text), dev, slice)) {
      return false;
    }
  } else {
    slice.operation = kSCHEDULE_OPERATION_RECORD_ONLY;
  }
  int audio = 0, pre = 0, post = 0;
  if (c3[1] == '\0' || sscanf(c3 + 1, "%d,%d,%d", &audio, &pre, &post) != 3) return false;
  slice.dwAudio = audio;
  slice.dwPreAlarmTime = static_cast<DWORD>(pre);
  slice.dwPostAlarmTime = static_cast<DWORD>(post);
  return true;
}

void AppendTime(std::string& out, const CDateTime& t, bool end) {
  char buf[8];
  if (end && t.GetHour() == 23 && t.GetMinute() == 59) snprintf(buf, sizeof(buf), "24:00");
  else snprintf(buf, sizeof(buf), "%02d:%02d", std::max(0, t.GetHour()) % 100, std::max(0, t.GetMinute()) % 100);
  out += buf;
}

std::string FormatSliceLine(const SchedSlice& s) {
  std::string line = "<Slice>";
  AppendTime(line, s.timeBegin, false);
  line += '-';
  AppendTime(line, s.timeEnd, true);
  line += '=';
  const int op = static_cast<int>(s.operation);
  line += op >= 0 && op < 6 ? kLetters[op] : 'N';
  line += ':';
  char item[32];
  bool first = true;
  for (const EventRecordItem& e : s.vEventRecordItems) {
    if (e.type != EVENT_ONEDGE_MOTION) continue;
    snprintf(item, sizeof(item), "C%02dM00", static_cast<int>(e.category) - 1);
    line += (first ? "" : ",") + std::string(item);
    first = false;
  }
  line += ':';
  first = true;
  for (const EventRecordItem& e : s.vEventRecordItems) {
    if (e.type != Digital_Input) continue;
    if (e.category == Category_Digital_Input) snprintf(item, sizeof(item), "B%05dI%02d", e.deviceID, e.diPin);
    else snprintf(item, sizeof(item), "C%02dI%02d", static_cast<int>(e.category) - 1, e.diPin);
    line += (first ? "" : ",") + std::string(item);
    first = false;
  }
  snprintf(item, sizeof(item), ":%d,%ld,%ld", s.dwAudio ? 1 : 0, static_cast<long>(s.dwPreAlarmTime),
           static_cast<long>(s.dwPostAlarmTime));
  line += item;
  line += "</Slice>";
  return line;
}

}  // namespace

BOOL DaySchedule::Load(const QvStrings& s) {
  CQvAutoLock lock(&m_cs);
  DeviceFacts dev;
  dev.Gather();
  if (s.empty()) {
    m_slice_count = 0;
    return TRUE;
  }
  for (int i = 0; i < m_slice_size; ++i) m_slice[i].Reset();
  m_slice_count = 0;
  for (const QvString& line : s) {
    if (m_slice_count == m_slice_size && !Expand()) {
      Validate();
      return FALSE;
    }
    SchedSlice& slice = m_slice[m_slice_count];
    if (!ParseSliceLine(line, dev, slice)) {
      slice.Reset();
      // What was read before the bad line stays, but only as a valid day.
      Validate();
      return FALSE;
    }
    ++m_slice_count;
  }
  Validate();
  return TRUE;
}

BOOL DaySchedule::Save(QvStrings& s) {
  CQvAutoLock lock(&m_cs);
  s.clear();
  Validate();
  for (int i = 0; i < m_slice_count; ++i) s.push_back(QvString(FormatSliceLine(m_slice[i]).c_str()));
  return TRUE;
}

const char* SchedSlice::MotionArray() const {
  static thread_local char buf[128];
  std::string out;
  for (int ch = 0; ch < std::min(NUM_OF_IPCAM.load(), MAX_NUM_OF_IPCAM); ++ch) {
    bool used = false;
    for (const EventRecordItem& e : vEventRecordItems) used |= e.type == EVENT_ONEDGE_MOTION && e.category == ch + 1;
    out += (ch ? "," : "") + std::string(used ? "true" : "false");
  }
  snprintf(buf, sizeof(buf), "%s", out.c_str());
  return buf;
}

const char* SchedSlice::IOArray() const {
  static thread_local char buf[4096];
  std::string out;
  for (int ch = 0; ch < std::min(NUM_OF_IPCAM.load(), MAX_NUM_OF_IPCAM); ++ch) {
    bool pins[kMaxPins] = {false};
    int top = -1;
    for (const EventRecordItem& e : vEventRecordItems) {
      if (e.type != Digital_Input || e.category != ch + 1 || e.diPin < 0 || e.diPin >= kMaxPins) continue;
      pins[e.diPin] = true;
      top = std::max(top, e.diPin);
    }
    out += ch ? ",[" : "[";
    for (int p = 0; p <= top; ++p) out += (p ? "," : "") + std::string(pins[p] ? "true" : "false");
    out += "]";
  }
  out += ", {";
  int devinfo[kMaxIOBoxes][kMaxIOBoxPins + 2] = {{0}};
  for (const EventRecordItem& e : vEventRecordItems) {
    if (e.type != Digital_Input || e.category != Category_Digital_Input) continue;
    if (e.deviceID < 1 || e.diPin < 0 || e.diPin >= kMaxPins) continue;
    _add_devic_info(devinfo, kMaxIOBoxes, kMaxIOBoxPins, e.deviceID, e.diPin);
  }
  bool first = true;
  for (const auto& box : devinfo) {
    if (box[0] <= 0) continue;
    out += (first ? "" : ", ") + std::to_string(box[0]) + ": [";
    for (int k = 0; k < box[1]; ++k) out += (k ? ", " : "") + std::to_string(box[2 + k]);
    out += "]";
    first = false;
  }
  out += "}";
  snprintf(buf, sizeof(buf), "%s", out.c_str());
  return buf;
}
