/*
 * Loads the schedule file into one ScheduleData per channel and writes it back from there. Loading
 * reads the raw lines into Content, then SplitChannel walks them once per channel and sorts the
 * slice lines into day and week lists; a channel without a section gets the default line. Setters
 * change memory only, and save builds the complete text from the per-channel data, not from
 * Content. Clear empties both but keeps the file name, so Initialize can load again.
 */
#include "record/ScheduleIniFile.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/StoreFileIO_linux.h"
#include "base/utils_files.h"

const char* const kDefaultSliceLine = "<Slice>00:00-24:00=A:::0,5,5</Slice>";

namespace {

// The order matches the weekSched index, and the same names serve for reading and writing the Type
// line.
const char* const kWeekDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool Contains(const QvString& line, const char* what) { return line.find(what) != std::string::npos; }

// Channel 0 gives [Camera01]. The closing bracket matters because lines are searched for this
// text: without it, [Camera10 would also match [Camera100].
QvString Header(int channel) {
  QvString h;
  h.Format("[Camera%02d]", channel + 1);
  return h;
}

}  // namespace

bool ScheduleData::operator==(const ScheduleData& o) const {
  if (daySched != o.daySched) return false;
  for (int i = 0; i < 7; ++i) {
    if (weekSched[i] != o.weekSched[i]) return false;
  }
  return true;
}

ScheduleIniFile::ScheduleIniFile() : Initialized(FALSE) {}

ScheduleIniFile::ScheduleIniFile(const char* filename) : Initialized(FALSE) {
  if (filename) iniFilename = filename;
  if (!Initialize()) Clear();
}

ScheduleIniFile::~ScheduleIniFile() {
  Clear();
  iniFilename.clear();
}

int ScheduleIniFile::ChannelCount() { return std::min(NUM_OF_IPCAM.load(), MAX_NUM_OF_IPCAM); }

// Without force the name is only stored and the old data dropped; reading waits for Initialize.
BOOL ScheduleIniFile::setIniFilename(const char* filename, BOOL force) {
  Clear();
  iniFilename = filename ? filename : "";
  return force ? Initialize() : TRUE;
}

BOOL ScheduleIniFile::Initialize() {
  if (iniFilename.empty()) return FALSE;
  Initialized = load();
  return Initialized;
}

void ScheduleIniFile::Clear() {
  CQvAutoLock lock(&m_cs);
  Content.clear();
  for (ScheduleData& d : mPerCamera) d = ScheduleData();
  Initialized = FALSE;
}

BOOL ScheduleIniFile::readFile() {
  Clear();
  CQvAutoLock lock(&m_cs);
  QvStrings* lines = &Content;
  return readFileAsQvStrings(iniFilename.c_str(), &lines, TRUE);
}

BOOL ScheduleIniFile::load() {
  if (!readFile()) {
    Clear();
    return FALSE;
  }
  CQvAutoLock lock(&m_cs);
  for (int ch = 0; ch < ChannelCount(); ++ch) SplitChannel(ch);
  return TRUE;
}

// Appends to the channel's lists, so they must be empty beforehand; load ensures this through the
// Clear in readFile. A second section for the same channel is not read, because any header met
// while inside ends the walk.
void ScheduleIniFile::SplitChannel(int channel) {
  const QvString header = Header(channel);
  ScheduleData& data = mPerCamera[channel];
  bool inside = false, found = false, dayBlock = false;
  int week = -1;
  for (size_t i = 0; i < Content.size(); ++i) {
    const QvString& line = Content[i];
    // Has to come before the general "[Camera" tests, which this channel's own header would match
    // too.
    if (!inside && Contains(line, header.c_str())) {
      inside = found = true;
      continue;
    }
    if (inside && Contains(line, "[Camera")) break;
    // The skip stops one line short of the next header, and the loop's own increment then lands on
    // it.
    if (!inside && Contains(line, "[Camera")) {
      // Another channel's section: on to the next header.
      while (i + 1 < Content.size() && !Contains(Content[i + 1], "[Camera")) ++i;
      continue;
    }
    // The Type line decides where the following lines go. A type that is neither Day nor a week
    // day leaves the current target as it was.
    if (inside && Contains(line, "<Type>")) {
      if (Contains(line, "Day")) {
        dayBlock = true;
        week = -1;
      } else {
        for (int d = 0; d < 7; ++d) {
          if (Contains(line, kWeekDays[d])) {
            week = d;
            dayBlock = false;
            break;
          }
        }
      }
      continue;
    }
    if (Contains(line, "<DaySchedule>")) continue;
    if (Contains(line, "</DaySchedule>")) {
      dayBlock = false;
      week = -1;
      continue;
    }
    if (line.empty()) continue;
    if (dayBlock) data.daySched.push_back(line);
    else if (week >= 0) data.weekSched[week].push_back(line);
    else QV_ASSERT_FAILF("schedule line outside a day block dropped: %.64s", line.c_str());
  }
  // Depends on the header alone: a section that is present but has no slice lines keeps its empty
  // lists.
  if (!found) createDefault(channel);
}

BOOL ScheduleIniFile::save() {
  CQvAutoLock lock(&m_cs);
  if (iniFilename.empty()) return FALSE;
  std::string text;
  for (int ch = 0; ch < ChannelCount(); ++ch) {
    const ScheduleData& d = mPerCamera[ch];
    text += std::string(Header(ch).c_str()) + "\r\n";
    auto block = [&text](const char* type, const QvStrings& lines) {
      // An empty list writes no block, but the channel's header is still there, so the next load
      // finds it empty and does not put in the default.
      if (lines.empty()) return;
      text += std::string("<DaySchedule>\r\n<Type>") + type + "</Type>\r\n";
      for (const QvString& l : lines) text += std::string(l.c_str()) + "\r\n";
      text += "</DaySchedule>\r\n";
    };
    block("Day", d.daySched);
    for (int w = 0; w < 7; ++w) block(kWeekDays[w], d.weekSched[w]);
  }
  backupFile(iniFilename.c_str(), nullptr);
  // The new file is whole and durable before it takes the name: a power
  // cut leaves the old file or the new one, never an empty or torn one.
  const std::string tmp = std::string(iniFilename.c_str()) + ".tmp";
  IStoreFileIO& io = StoreIO();
  // The exclusive create fails if the name exists, so a temporary file left by an interrupted save
  // must go first.
  io.Unlink(tmp.c_str());
  const int fd = io.Open(tmp.c_str(), kStoreCreateExclusive);
  if (fd < 0) return FALSE;
  // The sync has to succeed before the rename; otherwise the new name could reach the disk ahead
  // of the contents.
  const bool written = StoreWriteAll(fd, text.data(), text.size()) && io.Sync(fd) == 0;
  // Closed on its own line so the descriptor is released even when the write failed.
  const bool closed = io.Close(fd) == 0;
  if (!written || !closed || io.Rename(tmp.c_str(), iniFilename.c_str()) != 0) {
    QV_ASSERT_FAILF("schedule file not saved: %s (errno %d)", iniFilename.c_str(), errno);
    io.Unlink(tmp.c_str());
    return FALSE;
  }
  // The rename changes the folder's entry, so the folder is synced too for the new name to survive
  // a power cut.
  const size_t slash = iniFilename.rfind('/');
  if (slash != std::string::npos) io.SyncDir(iniFilename.substr(0, slash).c_str());
  return TRUE;
}

// The channel count itself stands for all channels: with 4 channels, 0 to 3 reset one, 4 resets
// all and 5 is refused. It takes no lock of its own; load calls it with m_cs held.
BOOL ScheduleIniFile::createDefault(int camera) {
  if (camera < 0 || camera > ChannelCount()) return FALSE;
  auto one = [this](int ch) {
    ScheduleData& d = mPerCamera[ch];
    d.daySched.assign(1, QvString(kDefaultSliceLine));
    for (QvStrings& w : d.weekSched) w.assign(1, QvString(kDefaultSliceLine));
  };
  if (camera == ChannelCount()) {
    for (int ch = 0; ch < ChannelCount(); ++ch) one(ch);
    Content.clear();
  } else {
    one(camera);
  }
  return TRUE;
}

BOOL ScheduleIniFile::getIniFilename(char* filename, int length) const {
  if (filename == nullptr || length <= 0) return FALSE;
  // The terminator needs a place as well, so a 10-character name requires a length of 11. A buffer
  // that is too small gets an empty string, not a cut path that might name another file.
  if (iniFilename.size() + 1 > static_cast<size_t>(length)) {
    filename[0] = '\0';
    return FALSE;
  }
  memcpy(filename, iniFilename.c_str(), iniFilename.size() + 1);
  return TRUE;
}

BOOL ScheduleIniFile::getSchedule(int channel_idx, ScheduleData& sched) const {
  if (channel_idx < 0 || channel_idx >= ChannelCount()) return FALSE;
  sched = mPerCamera[channel_idx];
  return TRUE;
}

BOOL ScheduleIniFile::getScheduleAll(std::vector<ScheduleData>& scheds, int* length) const {
  // Appends to scheds without clearing it, so entry 0 is channel 0 only if the caller passes an
  // empty vector.
  for (int ch = 0; ch < ChannelCount(); ++ch) scheds.push_back(mPerCamera[ch]);
  if (length) *length = ChannelCount();
  return TRUE;
}

// Changes memory only; the file follows at the next save.
BOOL ScheduleIniFile::setScheduleData(int channel_idx, const ScheduleData& sched) {
  if (channel_idx < 0 || channel_idx >= ChannelCount()) return FALSE;
  CQvAutoLock lock(&m_cs);
  mPerCamera[channel_idx] = sched;
  return TRUE;
}

// Removes the section's raw lines from Content and leaves mPerCamera, which getSchedule and save
// use, as it is. A section that is not found also returns TRUE.
BOOL ScheduleIniFile::clearSession(int camera) {
  if (camera < 0 || camera >= ChannelCount()) return FALSE;
  const QvString header = Header(camera);
  for (size_t i = 0; i < Content.size(); ++i) {
    if (Content[i].compare(0, header.size(), header.c_str()) != 0) continue;
    // Stops at the next header or at the end of the lines: a header at 10 with the next at 25
    // removes 10 to 24.
    size_t end = i + 1;
    while (end < Content.size() && Content[end].compare(0, 7, "[Camera") != 0) ++end;
    Content.erase(Content.begin() + static_cast<long>(i), Content.begin() + static_cast<long>(end));
    break;
  }
  return TRUE;
}
