// A local record folder laid out like the recorder's store: day folders
// "YYYYMMDD" under a root, in each a day index "C%05d.rcd" per camera whose
// lines name the record files below the camera folder "C%05d". CQvRcdLoader
// turns one camera's day index into records with full paths.
//
// Threads: a loader serves one thread; the local record index holds the
// day's lock while a loader reads that day.
#pragma once

#include <string>
#include <vector>

#include "clientkit/res/DateTime.h"
#include "formats/DayIndexReader.h"

namespace replon {

struct LocalRecordFile {
  std::string path;
  int camera = 0;
  clientkit::CDateTime start, end;  // to the millisecond
};

class CQvRcdLoader {
 public:
  CQvRcdLoader() = default;
  virtual ~CQvRcdLoader() = default;

  // Reads root/YYYYMMDD/C%05d.rcd of the camera and day; each line of that
  // camera with valid times becomes a record, its path the name as written
  // or, with fullPaths, prefixed by root/YYYYMMDD/C%05d/. False, with no
  // records, for a file that is missing, empty or short; true otherwise,
  // even when no line matched. A malformed line end stops the reading.
  bool Load(const std::string& rootFolder, const clientkit::CDateTime& day, int camera, bool fullPaths);
  // The records of the last load, in file order; false when there are none.
  bool GetRecords(std::vector<LocalRecordFile>& records) const;

 private:
  void TakeLine(const RcdLine& line, const std::string& prefix);

  std::vector<LocalRecordFile> m_records;
  int m_nCamera = 0;
  clientkit::CDateTime m_day;
  std::string m_sRoot;
  std::string m_sIndexPath;
};

// The day-folder parser the local record index owns; nothing parses with it.
class CQvDirParser {
 public:
  CQvDirParser() = default;
  virtual ~CQvDirParser() = default;

 private:
  std::vector<std::string> m_vDays, m_vFiles;
};

}  // namespace replon
