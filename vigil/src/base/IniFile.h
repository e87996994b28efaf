// CIniFile: one use of one settings file ("camera.ini", "schedule.ini", ...).
//
// The constructor takes the file's lock (lockfile.h), reads the whole file
// into records and, for a reader, releases the lock at once. A writer edits
// the records in memory and keeps the lock until FlushToFile saves the file
// and releases it. An object that could not take the lock or read the file
// stays closed: lookups give empty answers, edits and FlushToFile false.
//
// File syntax: "[Section]" lines, "Key=Value" lines (value = everything after
// the first '='; nothing else is trimmed inside a line), comment lines
// starting with '#' or ';' that hold neither '[' nor '=', and records
// commented out by a leading '#' or ';'. Comment lines, blank lines and
// lines that are neither keep their place: they are stored with the record
// that follows them (or at the end) and written back as they were read.
// The class writes every live record line with a leading blank, so a file
// it wrote comes back byte for byte through any number of load/save rounds.
//
// Saving is atomic: the records go to a temporary file (0600) in the same
// folder, which is flushed to disk and renamed over the file, all under the
// lock; the file keeps its permission bits. A crash leaves the old or the new
// file, never a part of one.
//
// Symbolic links: a settings file may be a link, and the file it names is
// read and replaced. A file in a folder others can write to (the e-map on
// the recording volume) is opened with INI_LINK_REFUSE instead: a link or
// anything but a regular file there is not loaded, and a save replaces
// whatever stands at the name, never what a link points at.
//
// Cost: lookups go through an index from section and key to record, built
// once after the load and kept up by appends and value edits, so reading a
// file of N records costs about N. An edit that moves records (a key
// inserted inside the file, a deletion, a rename, Sort) costs one pass over
// the records.
//
// Threads: an object belongs to the one thread that made it. Objects in
// different threads or processes coordinate through the lock file only.
// Ownership: every lookup returns copies.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

enum INI_MODE { INI_MODE_RO = 0, INI_MODE_RW = 1 };
enum INI_LINK { INI_LINK_FOLLOW = 0, INI_LINK_REFUSE = 1 };

class CIniFile {
 public:
  enum CommentChar { Pound = '#', SemiColon = ';' };

  struct Record {
    std::string Comments;  // lines before the record, each ending with '\n'
    char Commented = ' ';  // ' ' live, '#' or ';' commented out
    std::string Section;
    std::string Key;  // empty for the section line itself
    std::string Value;
  };

  // Takes the lock, loads FileName (null counts as empty). A reader releases
  // the lock before returning.
  CIniFile(const char* FileName, INI_MODE mode, INI_LINK links = INI_LINK_FOLLOW);
  virtual ~CIniFile();
  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;

  bool IsOpened() const { return m_opened; }
  // The object stayed closed because another owner held the file's lock
  // for the whole wait.
  bool LockBusy() const { return m_lockBusy; }
  // How long every later object of this process waits for a held lock
  // (about 100 ms unless set). A short request process that may meet a
  // save in progress waits as long as a save can take.
  static void SetLockWaitMs(int ms);

  // A writer saves the records and releases the lock; a reader only closes.
  // The object is closed afterwards either way. False when closed already or
  // when the save failed (the file is then unchanged).
  bool FlushToFile();

  // Lookups. On a closed object: empty answers, except that RecordExists and
  // SectionExists answer true.
  std::string GetValue(std::string KeyName, std::string SectionName);
  // atoi of the value; iDefault when the value is empty or missing.
  int GetIntValue(std::string KeyName, std::string SectionName, int iDefault);
  std::vector<Record> GetRecord(std::string KeyName, std::string SectionName);
  // The key records of the section, in file order.
  std::vector<Record> GetSection(std::string SectionName);
  std::vector<std::string> GetSectionNames();
  bool RecordExists(std::string KeyName, std::string SectionName);
  bool SectionExists(std::string SectionName);

  // Edits change memory only. All return false on a closed object; those
  // marked (rw) also return false on a reader and change nothing.
  // (rw) A new key goes after its section's last record (of its first run of
  // records, when the section is named twice); a new section with its key
  // goes to the end; an existing key keeps its mark and comments.
  bool SetValue(std::string KeyName, std::string Value, std::string SectionName);
  bool SetValue(std::string KeyName, int Value, std::string SectionName);
  bool AddSection(std::string SectionName);  // (rw) appends, even when it exists
  bool DeleteSection(std::string SectionName);
  bool RenameSection(std::string OldSectionName, std::string NewSectionName);        // (rw)
  bool DeleteRecord(std::string KeyName, std::string SectionName);                   // (rw) false: not found
  bool CommentRecord(CommentChar cc, std::string KeyName, std::string SectionName);  // (rw)
  bool UnCommentRecord(std::string KeyName, std::string SectionName);                // (rw)
  bool CommentSection(char CommentChar, std::string SectionName);                    // (rw)
  bool UnCommentSection(std::string SectionName);                                    // (rw)
  // (rw) A text not ending with a line feed gets one.
  bool SetRecordComments(std::string Comments, std::string KeyName, std::string SectionName);
  bool SetSectionComments(std::string Comments, std::string SectionName);
  // Each section followed by its keys, sections and keys ordered by name.
  // Keys before the first section are dropped. False when there is no section.
  bool Sort(bool Descending);

  // Removes the characters of ChrsToTrim from the left (TrimDir 1), the right
  // (2) or both ends (0) of str.
  static void Trim(std::string& str, const std::string& ChrsToTrim, int TrimDir);

  // Record predicates.
  struct RecordSectionIs {
    explicit RecordSectionIs(const std::string& section) : section_(section) {}
    bool operator()(const Record& rec) const { return rec.Section == section_; }
    std::string section_;
  };
  struct RecordSectionKeyIs {
    RecordSectionKeyIs(const std::string& section, const std::string& key) : section_(section), key_(key) {}
    bool operator()(const Record& rec) const { return rec.Section == section_ && rec.Key == key_; }
    std::string section_;
    std::string key_;
  };
  struct AscendingSectionSort {
    bool operator()(const Record& a, const Record& b) const { return a.Section < b.Section; }
  };
  struct DescendingSectionSort {
    bool operator()(const Record& a, const Record& b) const { return a.Section > b.Section; }
  };
  struct AscendingRecordSort {
    bool operator()(const Record& a, const Record& b) const { return a.Key < b.Key; }
  };
  struct DescendingRecordSort {
    bool operator()(const Record& a, const Record& b) const { return a.Key > b.Key; }
  };

 private:
  bool Load(const std::string& fileName);
  bool Save(const std::string& fileName) const;
  std::vector<Record> GetSections();
  bool CanEdit() const { return m_opened && m_mode == INI_MODE_RW; }
  Record* FindRecord(const std::string& key, const std::string& section);
  void ReleaseLock();
  // The index over m_content, rebuilt on first use after an edit that moved
  // records; an append adds to it.
  void EnsureIndex();
  void IndexAppended(size_t at);
  const std::vector<size_t>* SectionRecords(const std::string& section);

  struct SectionKeyHash {
    size_t operator()(const std::pair<std::string, std::string>& sk) const {
      return std::hash<std::string>()(sk.first) * 31 + std::hash<std::string>()(sk.second);
    }
  };

  bool m_opened = false;
  std::string m_FileName;
  std::string m_lockFileName;
  std::vector<Record> m_content;
  INI_MODE m_mode;
  INI_LINK m_links;
  // Comment and blank lines after the last record.
  std::string m_trailer;
  bool m_holdsLock = false;
  bool m_lockBusy = false;
  bool m_indexValid = false;
  // First record of each (section, key); the key is empty for a section line.
  std::unordered_map<std::pair<std::string, std::string>, size_t, SectionKeyHash> m_first;
  // Every record of each section, in file order.
  std::unordered_map<std::string, std::vector<size_t>> m_bySection;
  // The section lines, in file order.
  std::vector<size_t> m_sectionLines;
};

// One past the highest n for which the file holds a section named
// format with n (format holds one "%d"-style conversion, n from 0); 0 when
// none. A loop up to a stored count stops here: sections beyond it are
// missing anyway, and a count no writer made costs nothing.
int IniSectionIndexEnd(CIniFile& ini, const char* format);

// The numbers n below limit, ascending, for which names holds format with n
// exactly (format as above). A loop up to a stored count runs over these:
// it costs what the file holds, however far a count or a number reaches.
std::vector<int> IniNameIndices(const std::vector<std::string>& names, const char* format, long long limit);
// The same for the file's section names.
std::vector<int> IniSectionIndices(CIniFile& ini, const char* format, long long limit);
// The numbers 1..count, ascending, of the sections named format with n
// that the file holds: entries numbered from 1 under a stored count.
std::vector<int> IniSectionNumbers(CIniFile& ini, const char* format, long long count);
// The same for the keys of a section, an entry being there when a key of
// any of formats names it.
std::vector<int> IniKeyIndices(CIniFile& ini, const std::string& section, std::initializer_list<const char*> formats,
                               long long limit);
