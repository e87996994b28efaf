/*
 * Turns one camera's day index into a list of records: Load builds the path, reads the whole text
 * and passes each parsed line to TakeLine, which filters and stores it for GetRecords.
 */
#include "Replon/recorddb/RcdLoader.h"

#include <cstdio>

#include "formats/DayIndexReader.h"
#include "formats/RecordNames.h"

namespace replon {

namespace {

// Paths must stay under the folder paths of the platform the files came from.
constexpr size_t kPathLimit = 260;

}  // namespace

bool CQvRcdLoader::Load(const std::string& rootFolder, const clientkit::CDateTime& day, int camera, bool fullPaths) {
  // Cleared before anything can fail, so a failed load never leaves the previous day's records
  // behind.
  m_records.clear();
  m_sRoot = rootFolder;
  m_nCamera = camera;
  m_day = clientkit::CDateTime(day.GetYear(), day.GetMonth(), day.GetDay(), 0, 0, 0);
  char dayName[16];
  snprintf(dayName, sizeof(dayName), "/%04d%02d%02d", day.GetYear(), day.GetMonth(), day.GetDay());
  m_sIndexPath = DayIndexPath(rootFolder + dayName, camera);
  // For root "/rec", 5 March 2024 and camera 3 this is "/rec/20240305/C00003/".
  const std::string prefix =
      fullPaths ? rootFolder + dayName + "/" + ChannelFolderName(camera).c_str() + "/" : std::string();

  std::string text;
  if (!ReadStoreFileText(m_sIndexPath.c_str(), text) || text.empty()) return false;
  RcdLine line;
  for (size_t at = 0; ReadRcdLine(text, at, kRcdLocal, line);) TakeLine(line, prefix);
  return true;
}

void CQvRcdLoader::TakeLine(const RcdLine& line, const std::string& prefix) {
  if (line.entry.channel != m_nCamera) return;
  const RecordTime& s = line.entry.start;
  const RecordTime& e = line.entry.end;
  LocalRecordFile r;
  // A line whose start or end is not a valid time is dropped alone; reading goes on.
  if (!r.start.SetDateTime(s.year, s.month, s.day, s.hour, s.minute, s.second, s.ms, 0, 0) ||
      !r.end.SetDateTime(e.year, e.month, e.day, e.hour, e.minute, e.second, e.ms, 0, 0)) {
    return;
  }
  // The longest path kept is 259 characters: a prefix of 21 leaves 238 for the name.
  if (prefix.size() + line.token.size() >= kPathLimit) return;
  r.path = prefix + line.token;
  r.camera = line.entry.channel;
  m_records.push_back(r);
}

bool CQvRcdLoader::GetRecords(std::vector<LocalRecordFile>& records) const {
  // Copies, so the list can be fetched again; the caller's old contents are replaced even when
  // there are no records.
  records = m_records;
  return !records.empty();
}

}  // namespace replon
