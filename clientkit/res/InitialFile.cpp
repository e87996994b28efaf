/*
 * Reads an ini file into an ordered list of records, answers lookups from that list and writes it
 * back whole. The constructor fills m_content through Load, SetValue edits it, and FlushToFile
 * saves it once and clears m_open, after which GetValue and GetRecord return nothing and SetValue
 * refuses. m_opened is independent of this and tells whether the last load could open the file.
 */
#include "clientkit/res/InitialFile.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "base/AtomicFile.h"
#include "clientkit/res/ResLocale.h"

namespace clientkit {

CInitialFile::CInitialFile(const std::string& fileName) : m_fileName(fileName) {
  InitResLocale();
  m_opened = Load();
}

CInitialFile::~CInitialFile() = default;

void CInitialFile::Trim(std::string& str, const std::string& chrs, int side) {
  if (side == 0 || side == 2) {
    size_t end = str.find_last_not_of(chrs);
    str.erase(end == std::string::npos ? 0 : end + 1);
  }
  if (side == 0 || side == 1) str.erase(0, std::min(str.find_first_not_of(chrs), str.size()));
}

bool CInitialFile::Load() {
  std::ifstream in(m_fileName, std::ios::binary);
  if (!in) return false;
  m_content.clear();
  std::string comments;
  std::string section;
  std::string line;
  // getline also hands over a last line that has no line break.
  while (std::getline(in, line)) {
    Trim(line);
    if (line.empty()) continue;
    Record r;
    if (line[0] == '#' || line[0] == ';') {
      if (line.find_first_of("[=") == std::string::npos) {
        comments += line + "\n";
        continue;
      }
      r.Commented = line[0];
      line.erase(0, 1);
      Trim(line);
    }
    size_t eq = line.find('=');
    // The '=' test comes before the '[' test, so "[a=b]" becomes key "[a" with value "b]".
    if (eq != std::string::npos) {
      r.Key = line.substr(0, eq);
      r.Value = line.substr(eq + 1);
      r.Section = section;
    } else if (line.find('[') != std::string::npos) {
      std::string name = line.substr(1);
      size_t close = name.find(']');
      if (close != std::string::npos) name.erase(close);
      // Keys below take this section until the next header. A commented-out header counts too:
      // after ";[Old]" they belong to "Old".
      r.Section = section = name;
    } else if (!comments.empty()) {
      // An unreadable line under comments: the comments wait for the next record.
      continue;
    }
    // The swap also leaves comments empty, so the next record does not inherit them.
    r.Comments.swap(comments);
    m_content.push_back(std::move(r));
  }
  return true;
}

bool CInitialFile::Save() const {
  std::string out;
  for (const Record& r : m_content) {
    for (char c : r.Comments) {
      // Comments are held with a bare '\n'; the CR is added here to match the record lines.
      if (c == '\n') out += '\r';
      out += c;
    }
    // The leading blank of an ordinary record is trimmed off by Load, so repeated saves do not
    // pile up blanks.
    out += r.Commented;
    if (r.Key.empty()) {
      out += "[" + r.Section + "]";
    } else {
      out += r.Key + "=" + r.Value;
    }
    out += "\r\n";
  }
  return QvWriteFileAtomic(m_fileName, out);
}

std::string CInitialFile::GetValue(std::string key, std::string section) {
  if (!m_open) return std::string();
  // The comparison is case-sensitive, and of duplicate keys in a section the first one wins.
  auto it = std::find_if(m_content.begin(), m_content.end(), RecordSectionKeyIs(section, key));
  return it == m_content.end() ? std::string() : it->Value;
}

int CInitialFile::GetIntValue(std::string key, std::string section, int iDefault) {
  std::string v = GetValue(key, section);
  // Text that does not start with a number gives 0, not iDefault: "abc" is 0, "12px" is 12.
  return v.empty() ? iDefault : atoi(v.c_str());
}

std::vector<CInitialFile::Record> CInitialFile::GetRecord(const std::string& key, const std::string& section) {
  std::vector<Record> found;
  if (!m_open) return found;
  auto it = std::find_if(m_content.begin(), m_content.end(), RecordSectionKeyIs(section, key));
  if (it != m_content.end()) found.push_back(*it);
  return found;
}

bool CInitialFile::RecordExists(const std::string& key, const std::string& section) {
  if (!m_open) return true;
  return std::any_of(m_content.begin(), m_content.end(), RecordSectionKeyIs(section, key));
}

bool CInitialFile::SectionExists(const std::string& section) {
  if (!m_open) return true;
  return std::any_of(m_content.begin(), m_content.end(), RecordSectionIs(section));
}

bool CInitialFile::SetValue(std::string key, std::string value, std::string section) {
  if (!m_open) return false;
  Record r;
  r.Section = section;
  r.Key = key;
  r.Value = value;
  auto first = std::find_if(m_content.begin(), m_content.end(), RecordSectionIs(section));
  if (first != m_content.end()) {
    auto it = std::find_if(m_content.begin(), m_content.end(), RecordSectionKeyIs(section, key));
    if (it != m_content.end()) {
      it->Value = value;
    } else {
      // first is the section's earliest record, normally its header: adding C to [S], A, B gives
      // [S], C, A, B.
      m_content.insert(first + 1, r);
    }
    return true;
  }
  // The empty Key is what makes Save write this record as "[section]".
  Record header;
  header.Section = section;
  m_content.push_back(header);
  m_content.push_back(r);
  return true;
}

bool CInitialFile::FlushToFile() {
  if (!m_open) return false;
  m_open = false;
  return Save();
}

bool CInitialFile::Reload() {
  // Edits not yet flushed are dropped, and if the file cannot be opened the list stays empty.
  m_content.clear();
  m_opened = Load();
  return m_opened;
}

}  // namespace clientkit
