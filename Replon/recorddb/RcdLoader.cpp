#include "Replon/recorddb/RcdLoader.h"

#include <sys/stat.h>

#include <cstdio>

#include "formats/RecordNames.h"

namespace replon {

namespace {

// Longest line that is parsed; a longer run starts a new line after it.
constexpr size_t kLineMax = 255;
// Paths must stay under the folder paths of the platform the files came from.
constexpr size_t kPathLimit = 260;

}  // namespace

bool CQvRcdLoader::Load(const std::string& rootFolder, const clientkit::CDateTime& day, int camera, bool fullPaths) {
  m_records.clear();
  m_sRoot = rootFolder;
  m_nCamera = camera;
  m_day = clientkit::CDateTime(day.GetYear(), day.GetMonth(), day.GetDay(), 0, 0, 0);
  char dayName[16];
  snprintf(dayName, sizeof(dayName), "/%04d%02d%02d", day.GetYear(), day.GetMonth(), day.GetDay());
  m_sIndexPath = DayIndexPath(rootFolder + dayName, camera);
  const std::string prefix =
      fullPaths ? rootFolder + dayName + "/" + ChannelFolderName(camera).c_str() + "/" : std::string();

  struct stat st {};
  if (stat(m_sIndexPath.c_str(), &st) != 0 || st.st_size <= 0) return false;
  FILE* f = fopen(m_sIndexPath.c_str(), "rb");
  if (!f) return false;
  std::string buf(static_cast<size_t>(st.st_size), '\0');
  const size_t got = fread(&buf[0], 1, buf.size(), f);
  fclose(f);
  if (got < buf.size()) return false;

  size_t at = 0;
  const size_t n = buf.size();
  while (at < n) {
    std::string line(1, buf[at++]);  // a line's first character is data
    bool ended = false;
    while (at < n && line.size() <= kLineMax) {
      const char c = buf[at];
      if (c == '\n') {
        ++at;
        ended = true;
        break;
      }
      if (c == '\r') {
        // "\r" must begin "\r\n"; anything else ends the file here.
        if (at + 1 >= n || buf[at + 1] != '\n') return true;
        at += 2;
        ended = true;
        break;
      }
      line += c;
      ++at;
    }
    if (line.size() > kLineMax) continue;  // too long: not parsed, the rest starts anew
    if (!ended) return true;              // a last line without its end is not taken
    TakeLine(line, prefix);
  }
  return true;
}

void CQvRcdLoader::TakeLine(const std::string& line, const std::string& prefix) {
  int cam = 0;
  int y1, mo1, d1, h1, mi1, s1, ms1, y2, mo2, d2, h2, mi2, s2, ms2;
  char name[kLineMax + 1];
  if (sscanf(line.c_str(), "%d,%04d/%02d/%02d,%02d:%02d:%02d.%03d,%04d/%02d/%02d,%02d:%02d:%02d.%03d,%255s", &cam,
             &y1, &mo1, &d1, &h1, &mi1, &s1, &ms1, &y2, &mo2, &d2, &h2, &mi2, &s2, &ms2, name) != 16) {
    return;
  }
  if (cam != m_nCamera) return;
  LocalRecordFile r;
  if (!r.start.SetDateTime(y1, mo1, d1, h1, mi1, s1, ms1, 0, 0) ||
      !r.end.SetDateTime(y2, mo2, d2, h2, mi2, s2, ms2, 0, 0)) {
    return;
  }
  const std::string nameText(name);
  if (prefix.size() + nameText.size() >= kPathLimit) return;
  r.path = prefix + nameText;
  r.camera = cam;
  m_records.push_back(r);
}

bool CQvRcdLoader::GetRecords(std::vector<LocalRecordFile>& records) const {
  records = m_records;
  return !records.empty();
}

}  // namespace replon
