#include "base/IniFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/AtomicFile.h"
#include "base/SafeFile_linux.h"
#include "base/lockfile.h"
#include "base/utils_files.h"

namespace {

constexpr int kNameBufLen = 512;
constexpr int kLockRetries = 9;
int g_lockRetries = kLockRetries;
constexpr int kLockFlags = LOCKFILE_FLAG_PID | LOCKFILE_FLAG_PPID;
const char* const kBlanks = " \t\n\r";

std::string WithLineFeed(std::string text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

}  // namespace

CIniFile::CIniFile(const char* FileName, INI_MODE mode, INI_LINK links)
    : m_FileName(FileName ? FileName : ""), m_mode(mode), m_links(links) {
  if (m_FileName.empty() || m_FileName.size() >= static_cast<size_t>(kNameBufLen)) return;
  char resolved[kNameBufLen];
  memcpy(resolved, m_FileName.c_str(), m_FileName.size() + 1);
  if (ResolvePath(resolved, kNameBufLen) == nullptr) return;
  const char* slash = strrchr(resolved, '/');
  if (slash == nullptr || slash[1] == '\0') return;
  m_lockFileName = LockFileNameFor(slash + 1);
  const int locked = lockfile_create(m_lockFileName.c_str(), g_lockRetries, kLockFlags);
  if (locked != LOCKFILE_OK) {
    m_lockBusy = locked == LOCKFILE_ERR_BUSY;
    return;
  }
  m_holdsLock = true;
  m_opened = Load(m_FileName);
  if (m_mode == INI_MODE_RO) ReleaseLock();
}

CIniFile::~CIniFile() { ReleaseLock(); }

void CIniFile::SetLockWaitMs(int ms) { g_lockRetries = ms / 10 > 0 ? ms / 10 : 0; }

int IniSectionIndexEnd(CIniFile& ini, const char* format) {
  const char* conversion = strchr(format, '%');
  if (conversion == nullptr) return 0;
  const std::string prefix(format, static_cast<size_t>(conversion - format));
  int end = 0;
  for (const std::string& name : ini.GetSectionNames()) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const char* digits = name.c_str() + prefix.size();
    if (!isdigit(static_cast<unsigned char>(*digits)) || strlen(digits) > 9) continue;
    const int n = atoi(digits);
    char again[64];
    snprintf(again, sizeof(again), format, n);
    if (name == again && n >= end) end = n + 1;
  }
  return end;
}

std::vector<int> IniNameIndices(const std::vector<std::string>& names, const char* format, long long limit) {
  std::vector<int> found;
  const char* conversion = strchr(format, '%');
  if (conversion == nullptr) return found;
  const std::string prefix(format, static_cast<size_t>(conversion - format));
  for (const std::string& name : names) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const char* digits = name.c_str() + prefix.size();
    if (!isdigit(static_cast<unsigned char>(*digits)) || strlen(digits) > 9) continue;
    const int n = atoi(digits);
    char again[64];
    snprintf(again, sizeof(again), format, n);
    if (name == again && n < limit) found.push_back(n);
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::vector<int> IniSectionIndices(CIniFile& ini, const char* format, long long limit) {
  return IniNameIndices(ini.GetSectionNames(), format, limit);
}

std::vector<int> IniSectionNumbers(CIniFile& ini, const char* format, long long count) {
  std::vector<int> found = IniSectionIndices(ini, format, count + 1);
  if (!found.empty() && found.front() == 0) found.erase(found.begin());
  return found;
}

std::vector<int> IniKeyIndices(CIniFile& ini, const std::string& section, std::initializer_list<const char*> formats,
                               long long limit) {
  std::vector<std::string> keys;
  for (const CIniFile::Record& r : ini.GetSection(section)) keys.push_back(r.Key);
  std::vector<int> found;
  for (const char* format : formats) {
    const std::vector<int> some = IniNameIndices(keys, format, limit);
    found.insert(found.end(), some.begin(), some.end());
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

void CIniFile::IndexAppended(size_t at) {
  const Record& rec = m_content[at];
  m_first.emplace(std::make_pair(rec.Section, rec.Key), at);
  m_bySection[rec.Section].push_back(at);
  if (rec.Key.empty()) m_sectionLines.push_back(at);
}

void CIniFile::EnsureIndex() {
  if (m_indexValid) return;
  m_first.clear();
  m_bySection.clear();
  m_sectionLines.clear();
  m_first.reserve(m_content.size());
  for (size_t i = 0; i < m_content.size(); i++) IndexAppended(i);
  m_indexValid = true;
}

const std::vector<size_t>* CIniFile::SectionRecords(const std::string& section) {
  EnsureIndex();
  auto it = m_bySection.find(section);
  return it == m_bySection.end() ? nullptr : &it->second;
}

void CIniFile::ReleaseLock() {
  if (!m_holdsLock) return;
  lockfile_remove(m_lockFileName.c_str());
  m_holdsLock = false;
}

void CIniFile::Trim(std::string& str, const std::string& ChrsToTrim, int TrimDir) {
  if (TrimDir == 0 || TrimDir == 2) {
    size_t last = str.find_last_not_of(ChrsToTrim);
    str.erase(last == std::string::npos ? 0 : last + 1);
  }
  if (TrimDir == 0 || TrimDir == 1) {
    size_t first = str.find_first_not_of(ChrsToTrim);
    str.erase(0, first == std::string::npos ? str.size() : first);
  }
}

bool CIniFile::Load(const std::string& fileName) {
  m_content.clear();
  m_trailer.clear();
  m_indexValid = false;
  FILE* fp = m_links == INI_LINK_REFUSE ? QvOpenReadNoFollow(fileName.c_str()) : fopen(fileName.c_str(), "re");
  if (fp == nullptr) return false;

  std::string pending;  // comment, blank and unparsed lines before the next record
  std::string section;
  char* buf = nullptr;
  size_t cap = 0;
  ssize_t got;
  // A last line without a line feed counts like any other: dropping it would
  // lose a setting that an editor saved without the final line feed.
  while ((got = getline(&buf, &cap, fp)) >= 0) {
    std::string line(buf, static_cast<size_t>(got));
    Trim(line, kBlanks, 0);
    if (line.empty()) {
      pending += '\n';
      continue;
    }
    const std::string original = line;
    Record rec;
    if (line[0] == '#' || line[0] == ';') {
      if (line.find_first_of("[=") == std::string::npos) {
        pending += line + '\n';
        continue;
      }
      rec.Commented = line[0];
      line.erase(0, 1);
      Trim(line, kBlanks, 0);
    }
    size_t eq = line.find('=');
    if (eq != std::string::npos && eq > 0) {
      rec.Key = line.substr(0, eq);
      rec.Value = line.substr(eq + 1);
      rec.Section = section;
    } else if (eq == std::string::npos && line.find('[') != std::string::npos) {
      // A section line missing its ']' (cut short) names the rest of the line.
      rec.Section = line.substr(1);
      size_t close = rec.Section.find(']');
      if (close != std::string::npos) rec.Section.erase(close);
      section = rec.Section;
    } else {
      // Neither key nor section (or a key without a name, which would read
      // as a section line): kept in place as it was, belonging to nothing.
      pending += original + '\n';
      continue;
    }
    rec.Comments.swap(pending);
    m_content.push_back(rec);
  }
  bool readFailed = ferror(fp) != 0;
  free(buf);
  fclose(fp);
  if (readFailed) {
    m_content.clear();
    return false;
  }
  m_trailer.swap(pending);
  return true;
}

bool CIniFile::Save(const std::string& fileName) const {
  std::string text;
  for (const Record& rec : m_content) {
    text += rec.Comments;
    text += rec.Commented;
    if (rec.Key.empty()) {
      text += "[" + rec.Section + "]";
    } else {
      text += rec.Key + "=" + rec.Value;
    }
    text += '\n';
  }
  text += m_trailer;
  CQvFileReplacement replacement;
  return replacement.Prepare(fileName, text, m_links == INI_LINK_FOLLOW) && replacement.Commit();
}

bool CIniFile::FlushToFile() {
  if (!m_opened) return false;
  bool ok = m_mode == INI_MODE_RW ? Save(m_FileName) : true;
  ReleaseLock();
  m_opened = false;
  return ok;
}

CIniFile::Record* CIniFile::FindRecord(const std::string& key, const std::string& section) {
  EnsureIndex();
  auto it = m_first.find(std::make_pair(section, key));
  return it == m_first.end() ? nullptr : &m_content[it->second];
}

std::string CIniFile::GetValue(std::string KeyName, std::string SectionName) {
  if (!m_opened) return std::string();
  Record* rec = FindRecord(KeyName, SectionName);
  return rec ? rec->Value : std::string();
}

int CIniFile::GetIntValue(std::string KeyName, std::string SectionName, int iDefault) {
  std::string value = GetValue(KeyName, SectionName);
  return value.empty() ? iDefault : atoi(value.c_str());
}

std::vector<CIniFile::Record> CIniFile::GetRecord(std::string KeyName, std::string SectionName) {
  std::vector<Record> found;
  if (!m_opened) return found;
  if (Record* rec = FindRecord(KeyName, SectionName)) found.push_back(*rec);
  return found;
}

std::vector<CIniFile::Record> CIniFile::GetSection(std::string SectionName) {
  std::vector<Record> found;
  if (!m_opened) return found;
  if (const std::vector<size_t>* records = SectionRecords(SectionName)) {
    for (size_t i : *records) {
      if (!m_content[i].Key.empty()) found.push_back(m_content[i]);
    }
  }
  return found;
}

std::vector<CIniFile::Record> CIniFile::GetSections() {
  std::vector<Record> found;
  if (!m_opened) return found;
  EnsureIndex();
  for (size_t i : m_sectionLines) found.push_back(m_content[i]);
  return found;
}

std::vector<std::string> CIniFile::GetSectionNames() {
  std::vector<std::string> names;
  if (!m_opened) return names;
  EnsureIndex();
  names.reserve(m_sectionLines.size());
  for (size_t i : m_sectionLines) names.push_back(m_content[i].Section);
  return names;
}

bool CIniFile::RecordExists(std::string KeyName, std::string SectionName) {
  if (!m_opened) return true;
  return FindRecord(KeyName, SectionName) != nullptr;
}

bool CIniFile::SectionExists(std::string SectionName) {
  if (!m_opened) return true;
  return SectionRecords(SectionName) != nullptr;
}

bool CIniFile::SetValue(std::string KeyName, std::string Value, std::string SectionName) {
  if (!CanEdit()) return false;
  if (Record* rec = FindRecord(KeyName, SectionName)) {
    rec->Value = Value;
    return true;
  }
  Record rec;
  rec.Section = SectionName;
  rec.Key = KeyName;
  rec.Value = Value;
  const std::vector<size_t>* records = SectionRecords(SectionName);
  if (records == nullptr) {
    Record sec;
    sec.Section = SectionName;
    m_content.push_back(sec);
    IndexAppended(m_content.size() - 1);
    m_content.push_back(rec);
    IndexAppended(m_content.size() - 1);
    return true;
  }
  // After the section's last record, so keys come out in the order they were
  // set; comments before the next section stay with it. A section named twice
  // grows where it is first named, as lookups find it there.
  size_t end = records->front() + 1;
  while (end < m_content.size() && m_content[end].Section == SectionName) end++;
  const bool append = end == m_content.size();
  m_content.insert(m_content.begin() + static_cast<std::ptrdiff_t>(end), rec);
  if (append) {
    IndexAppended(end);
  } else {
    m_indexValid = false;
  }
  return true;
}

bool CIniFile::SetValue(std::string KeyName, int Value, std::string SectionName) {
  char text[16];
  snprintf(text, sizeof(text), "%d", Value);
  return SetValue(KeyName, std::string(text), SectionName);
}

bool CIniFile::AddSection(std::string SectionName) {
  if (!CanEdit()) return false;
  Record sec;
  sec.Section = SectionName;
  m_content.push_back(sec);
  if (m_indexValid) IndexAppended(m_content.size() - 1);
  return true;
}

bool CIniFile::DeleteSection(std::string SectionName) {
  if (!m_opened) return false;
  if (SectionRecords(SectionName) == nullptr) return true;
  m_content.erase(std::remove_if(m_content.begin(), m_content.end(), RecordSectionIs(SectionName)), m_content.end());
  m_indexValid = false;
  return true;
}

bool CIniFile::RenameSection(std::string OldSectionName, std::string NewSectionName) {
  if (!CanEdit()) return false;
  if (SectionRecords(OldSectionName) == nullptr || OldSectionName == NewSectionName) return true;
  for (Record& rec : m_content) {
    if (rec.Section == OldSectionName) rec.Section = NewSectionName;
  }
  m_indexValid = false;
  return true;
}

bool CIniFile::DeleteRecord(std::string KeyName, std::string SectionName) {
  if (!CanEdit()) return false;
  Record* rec = FindRecord(KeyName, SectionName);
  if (rec == nullptr) return false;
  m_content.erase(m_content.begin() + (rec - m_content.data()));
  m_indexValid = false;
  return true;
}

bool CIniFile::CommentRecord(CommentChar cc, std::string KeyName, std::string SectionName) {
  if (!CanEdit()) return false;
  Record* rec = FindRecord(KeyName, SectionName);
  if (rec == nullptr) return false;
  rec->Commented = static_cast<char>(cc);
  return true;
}

bool CIniFile::UnCommentRecord(std::string KeyName, std::string SectionName) {
  if (!CanEdit()) return false;
  Record* rec = FindRecord(KeyName, SectionName);
  if (rec == nullptr) return false;
  rec->Commented = ' ';
  return true;
}

bool CIniFile::CommentSection(char CommentChar, std::string SectionName) {
  if (!CanEdit()) return false;
  if (const std::vector<size_t>* records = SectionRecords(SectionName)) {
    for (size_t i : *records) m_content[i].Commented = CommentChar;
  }
  return true;
}

bool CIniFile::UnCommentSection(std::string SectionName) { return CommentSection(' ', SectionName); }

bool CIniFile::SetRecordComments(std::string Comments, std::string KeyName, std::string SectionName) {
  if (!CanEdit() || KeyName.empty()) return false;
  Record* rec = FindRecord(KeyName, SectionName);
  if (rec == nullptr) return false;
  rec->Comments = WithLineFeed(Comments);
  return true;
}

bool CIniFile::SetSectionComments(std::string Comments, std::string SectionName) {
  if (!CanEdit()) return false;
  Record* rec = FindRecord(std::string(), SectionName);
  if (rec == nullptr) return false;
  rec->Comments = WithLineFeed(Comments);
  return true;
}

bool CIniFile::Sort(bool Descending) {
  if (!m_opened) return false;
  std::vector<Record> sections;
  for (const Record& rec : m_content) {
    if (rec.Key.empty()) sections.push_back(rec);
  }
  if (sections.empty()) {
    m_content.clear();
    m_indexValid = false;
    return false;
  }
  if (Descending) {
    std::stable_sort(sections.begin(), sections.end(), DescendingSectionSort());
  } else {
    std::stable_sort(sections.begin(), sections.end(), AscendingSectionSort());
  }
  std::unordered_map<std::string, std::vector<Record>> keysOf;
  for (const Record& rec : m_content) {
    if (!rec.Key.empty()) keysOf[rec.Section].push_back(rec);
  }
  std::vector<Record> sorted;
  sorted.reserve(m_content.size());
  for (size_t i = 0; i < sections.size(); i++) {
    sorted.push_back(sections[i]);
    // A section named twice gets its keys once, after its first line.
    if (i > 0 && sections[i - 1].Section == sections[i].Section) continue;
    std::vector<Record>& keys = keysOf[sections[i].Section];
    if (Descending) {
      std::stable_sort(keys.begin(), keys.end(), DescendingRecordSort());
    } else {
      std::stable_sort(keys.begin(), keys.end(), AscendingRecordSort());
    }
    sorted.insert(sorted.end(), keys.begin(), keys.end());
  }
  m_content.swap(sorted);
  m_indexValid = false;
  return true;
}
