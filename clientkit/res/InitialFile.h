// CInitialFile: the plain ini reader and writer of the viewing clients
// ("qv_config.ini", the resource version file, POS rule files, "EMap.ini").
//
// The constructor reads the whole file into records; lookups and SetValue
// work on memory until FlushToFile writes every record back and closes the
// object. Unlike the recorder's CIniFile there is no lock file: whoever
// flushes last wins.
//
// Syntax: each line is trimmed of " \t\r\n" at both ends and blank lines are
// dropped. "#..." or ";..." without '[' or '=' is a comment, kept with the
// next record; with '[' or '=' it is a commented-out record, still found by
// lookups. "Key=Value" splits at the first '=' and keeps the blanks around
// it ("A = 1" is key "A "). A line with '[' and no '=' names a section: its
// first character is dropped and so is everything from the first ']' (a
// line without ']' keeps the rest). Records are written back with a leading
// blank (or their comment marker) and CR LF line ends.
//
// Threads: an object belongs to one thread.
#pragma once

#include <string>
#include <vector>

namespace clientkit {

class CInitialFile {
 public:
  struct Record {
    std::string Comments;  // lines above this one, each ending with '\n'
    char Commented = ' ';  // ' ', or '#' / ';' for a commented-out line
    std::string Section;
    std::string Key;  // empty for a section header
    std::string Value;
  };

  explicit CInitialFile(const std::string& fileName);
  virtual ~CInitialFile();
  CInitialFile(const CInitialFile&) = delete;
  CInitialFile& operator=(const CInitialFile&) = delete;

  // Whether the last load could read the file.
  bool IsOpened() const { return m_opened; }

  // Empty (or the default) once the object is closed by FlushToFile.
  std::string GetValue(std::string key, std::string section);
  // atoi of the value; iDefault when it is empty.
  int GetIntValue(std::string key, std::string section, int iDefault);
  // An existing key changes in place; a new key becomes the first of its
  // section; a new section and its key go to the end. False when closed.
  bool SetValue(std::string key, std::string value, std::string section);
  // Writes all records (a temporary file renamed over the old one) and
  // closes the object, whether or not the write worked. False when it was
  // closed already or the write failed.
  bool FlushToFile();
  // Reads the file again; the closed state is not touched.
  bool Reload();

  std::vector<Record> GetRecord(const std::string& key, const std::string& section);
  // Both true on a closed object.
  bool RecordExists(const std::string& key, const std::string& section);
  bool SectionExists(const std::string& section);
  const std::vector<Record>& Records() const { return m_content; }

  // Removes the characters of chrs from both ends (side 0), the start (1) or
  // the end (2).
  static void Trim(std::string& str, const std::string& chrs = " \t\n\r", int side = 0);

  struct RecordSectionIs {
    explicit RecordSectionIs(const std::string& s) : section(s) {}
    bool operator()(const Record& r) const { return r.Section == section; }
    std::string section;
  };
  struct RecordSectionKeyIs {
    RecordSectionKeyIs(const std::string& s, const std::string& k) : section(s), key(k) {}
    bool operator()(const Record& r) const { return r.Section == section && r.Key == key; }
    std::string section;
    std::string key;
  };

 private:
  bool Load();
  bool Save() const;

  bool m_open = true;
  bool m_opened = false;
  std::string m_fileName;
  std::vector<Record> m_content;
};

}  // namespace clientkit
