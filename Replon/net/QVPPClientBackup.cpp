// The backup, POS and system-log requests of the playback client.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "formats/PosSetting.h"
#include "Replon/net/QVPPClient.h"
#include "clientkit/net/HeaderOptions.h"
#include "clientkit/res/NameText.h"

namespace replon {

using clientkit::EndsWith;

namespace {

// Upper bound of one read in BackupBegin's copy loop, which looks at the cancel flag between
// reads.
constexpr int kChunk = 10240;
constexpr size_t kMaxPath = 260;

bool IsSep(char c) { return c == '/' || c == '\\'; }

// A zero byte is refused because the later c_str() calls would end the name there. Separators are
// not tested here: callers cut the text at them first.
bool PlainName(const std::string& part) {
  return !part.empty() && part != "." && part != ".." && part.find('\0') == std::string::npos;
}

// The parts of a relative folder text ("a/b/"); false for an empty,
// absolute or dotted part.
bool PlainFolder(const std::string& folder, std::vector<std::string>& parts) {
  std::string part;
  for (size_t i = 0; i < folder.size(); ++i) {
    if (IsSep(folder[i])) {
      // A leading or doubled separator leaves part empty at this point, so "/a/" and "a//b/" both
      // fail.
      if (!PlainName(part)) return false;
      parts.push_back(part);
      part.clear();
    } else {
      part += folder[i];
    }
  }
  if (!part.empty()) {
    if (!PlainName(part)) return false;
    parts.push_back(part);
  }
  return true;
}

// A header value from outside: CR and LF would start header lines of their own.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

// True says only that the length was allowed. The mkdir results are ignored, since a folder that
// exists already also makes mkdir fail; a folder really lacking shows up when BackupBegin opens
// its part file.
bool CQVPPClient::CreateFolderPath(const std::string& path) {
  if (path.size() > kMaxPath) return false;
  // Each separator closes a prefix to create: "/bak/x/" makes "/bak", then "/bak/x". Starting at 1
  // skips the root's own slash, and the colon test skips a bare drive such as "C:".
  for (size_t i = 1; i < path.size(); ++i) {
    if (IsSep(path[i]) && path[i - 1] != ':') mkdir(path.substr(0, i).c_str(), 0755);
  }
  mkdir(path.c_str(), 0755);
  return true;
}

// The name's ending chooses how much of the server's folder path is kept; the result is then
// rebuilt with "/" whichever separator the server used.
bool CQVPPClient::LocalBackupPath(const std::string& p, std::string& folder, std::string& name) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < p.size(); ++i) {
    if (IsSep(p[i])) last = i;
  }
  name = last == std::string::npos ? p : p.substr(last + 1);
  if (!PlainName(name)) return false;
  // Only "/" counts here. A path written with backslashes alone takes the other branch below,
  // although last was found with either separator.
  const bool slashed = p.find('/') != std::string::npos;
  std::string rel;
  if (EndsWith(name, ".dat") || EndsWith(name, ".264")) {
    if (slashed) {
      // The day, camera and hour folders of the store.
      std::vector<std::string> parts;
      // Walks back from the last separator, one folder a turn, inserting at the front to keep the
      // order: "D/20240102/3/14/a.264" collects "14", "3", "20240102" and gives "20240102/3/14/".
      // With fewer than three folders the walk runs out and the path is refused.
      size_t end = last;
      for (int k = 0; k < 3; ++k) {
        if (end == std::string::npos || end == 0) return false;
        size_t start = end;
        while (start > 0 && !IsSep(p[start - 1])) --start;
        parts.insert(parts.begin(), p.substr(start, end - start));
        end = start == 0 ? std::string::npos : start - 1;
      }
      for (const std::string& part : parts) rel += part + "/";
    } else {
      // The slice below needs characters 10 to 17, hence 18. "ABCDEF012320240102.dat" goes to
      // "20240102/ABCDEF/"; folders in front of the name play no part.
      if (name.size() < 18) return false;
      rel = name.substr(10, 8) + "/" + name.substr(0, 6) + "/";
    }
  } else if (EndsWith(name, ".rcd") || EndsWith(name, ".log")) {
    if (slashed) {
      // The whole folder is kept, so an absolute path such as "/a/x.log" starts with a separator
      // and PlainFolder refuses it.
      rel = p.substr(0, last + 1);
    } else if (last != std::string::npos) {
      // Keeps the last eight characters of the folder text, or all of a shorter one:
      // "D:\data\20240102\x.log" goes to "20240102/".
      const std::string dir = p.substr(0, last);
      rel = (dir.size() > 8 ? dir.substr(dir.size() - 8) : dir) + "/";
    }
  } else {
    // The first key found wins, and case matters. "C:\app\skin\blue\a.bmp" goes to "skin/blue/";
    // with no key rel stays empty and the file lands directly in the backup root. Every key ends
    // in a separator, so last is never before the match and the length below cannot wrap.
    for (const char* key : {"skin\\", "lang\\", "pos/", "Pos\\"}) {
      const size_t at = p.find(key);
      if (at != std::string::npos) {
        rel = p.substr(at, last + 1 - at);
        break;
      }
    }
  }
  std::vector<std::string> parts;
  // Checks all branches at once; a ".." part would otherwise lead out of the backup root.
  if (!PlainFolder(rel, parts)) return false;
  folder.clear();
  for (const std::string& part : parts) folder += part + "/";
  return true;
}

bool CQVPPClient::QueryRecSize(const std::string& url, DWORD session, const CDateTime& start, const CDateTime& end,
                               uint64_t cameras, bool includeExe, uint64_t& size) {
  // Cleared first, so a failed call leaves 0 and not the caller's old value.
  size = 0;
  char headers[256];
  snprintf(headers, sizeof(headers),
           "Selected-Cameras: %llu\r\nInclude-Exe: %d\r\nStart-Date-Time: %s\r\nEnd-Date-Time: %s\r\n",
           static_cast<unsigned long long>(cameras), includeExe ? 1 : 0, DateTimeText(start).c_str(),
           DateTimeText(end).c_str());
  std::string h;
  if (!Simple(url, "QUERYRECSIZE", "QVPP/2.0", session, headers, true, &h, nullptr)) return false;
  unsigned long long v = 0;
  clientkit::GetOptionAsUINT64(h.c_str(), "QueryFileRecordSize:", v);
  size = v;
  return true;
}

bool CQVPPClient::BackupInit(const std::string& url, DWORD session, const CDateTime& start, const CDateTime& end,
                             uint64_t cameras, bool includeExe, CClientBackupInfo& info) {
  char headers[512];
  snprintf(headers, sizeof(headers),
           "Include-Exe-Files: %s\r\nSelected-Cameras: %llu\r\nStart-Date-Time: %s\r\nEnd-Date-Time: %s\r\n"
           "Include-EventLog: %d\r\nInclude-CounterLog: %d\r\nInclude-SystemLog: %d\r\nInclude-PosRecord: %d\r\n",
           includeExe ? "YES" : "NO", static_cast<unsigned long long>(cameras), DateTimeText(start).c_str(),
           DateTimeText(end).c_str(), info.m_bIncludeEventLog, info.m_bIncludeCounterLog, info.m_bIncludeSystemLog,
           info.m_bIncludePosRecord);
  std::string body;
  if (!Simple(url, "BACKUPINIT", "QVPP/2.0", session, headers, true, nullptr, &body)) return false;
  CMemInStream in;
  in.SetMemInput(reinterpret_cast<const BYTE*>(body.data()), static_cast<DWORD>(body.size()));
  info.SerializeFrom(in);
  // The flag is cleared here and not in BackupBegin, so a cancel between two files of one list
  // also stops the files after it, until ResetCancel or the next successful BackupInit.
  m_bCancel = false;
  return true;
}

void CQVPPClient::CancelBackup() {
  // The flag goes first: a download woken by the shutdown must already find it set. With no socket
  // published (0), the flag alone ends the download at its next check.
  m_bCancel = true;
  // Only the running download touches the helper; a shutdown wakes its wait.
  const int fd = m_backupFd.load();
  if (fd > 0) clientkit::ShutdownSocket(fd);
}

bool CQVPPClient::BackupBegin(const std::string& url, DWORD session, CClientBackupInfo& info, size_t index,
                              std::atomic<uint64_t>& received) {
  if (index >= info.m_vFileList.size()) return false;
  const std::string server = info.m_vFileList[index].c_str();
  std::string folder, name;
  if (!LocalBackupPath(server, folder, name)) return false;
  const std::string root = std::string(info.m_sBakDestPath.c_str()) + "/";
  if (info.m_sBakDestPath.empty() || !CreateFolderPath(root + folder)) return false;
  const std::string target = root + folder + name, part = target + ".part";
  // Zeroed before the close, so that CancelBackup does not pick up a descriptor number the system
  // may already have given to another socket.
  m_backupFd = 0;
  m_backup.Close();
  bool ok = false;
  FILE* out = nullptr;
  try {
    if (!Connect(m_backup, url)) return false;
    m_backupFd = m_backup.GetSocket();
    m_backup.SendStr(Request("BACKUPBEGIN", "QVPP/2.0", &session, "File-Fullpath: " + OneLine(server) + "\r\n"));
    // The flag is tested after the wait too, because a shutdown socket also turns readable. From
    // here to the rename, failures throw or clear ok, so the clean-up below stands in one place.
    if (!WaitReadable(m_backup, m_timings.replyMs) || m_bCancel) throw 0;
    std::string h;
    if (ReadReply(m_backup, "QVPP/2.0", h, m_timings.byteMs) != 200) throw 0;
    long long length = -1;
    unsigned long long v = 0;
    if (h.find("Content-Length:") != std::string::npos &&
        clientkit::GetOptionAsUINT64(h.c_str(), "Content-Length:", v)) {
      length = static_cast<long long>(v);
    }
    // Read a second time as signed, to catch a negative length that the unsigned reading cannot
    // show. A missing header leaves length at -1 and fails as well.
    int sign = 0;
    clientkit::GetOptionAsInt(h.c_str(), "Content-Length:", sign);
    if (length < 0 || sign < 0) throw 0;
    received = 0;
    out = fopen(part.c_str(), "wb+");
    if (!out) throw 0;
    char buf[kChunk];
    long long left = length;
    // The bound holds for each wait, not for the whole file. A length of 25000 asks for at most
    // 10240 bytes at a time, and a short read only lowers left by what came. Length 0 skips the
    // loop and yields an empty file.
    while (left > 0) {
      if (m_bCancel || !WaitReadable(m_backup, m_timings.replyMs)) throw 0;
      int n = 0;
      m_backup._Recv(buf, static_cast<int>(left < kChunk ? left : kChunk), n, m_timings.byteMs);
      if (n <= 0) throw 0;
      if (fwrite(buf, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) throw 0;
      left -= n;
      received += static_cast<uint64_t>(n);
    }
    // Buffered bytes may reach the disk only now, so the close result counts. Clearing out keeps
    // the clean-up from closing it twice.
    ok = fclose(out) == 0;
    out = nullptr;
    // The target name appears only with the complete content; rename replaces an older file of
    // that name in one step.
    ok = ok && !m_bCancel && rename(part.c_str(), target.c_str()) == 0;
  } catch (int) {
    ok = false;
  }
  if (out) fclose(out);
  if (!ok) {
    unlink(part.c_str());
    m_backupFd = 0;
    m_backup.Close();
    return false;
  }
  // Sizes are appended in order of completion, not stored by index. The connection stays open
  // after a success, until the next BackupBegin or BackupUninit closes it.
  info.m_vSize.push_back(static_cast<UINT>(received.load()));
  return true;
}

bool CQVPPClient::BackupUninit(const std::string& url, DWORD session) {
  m_backupFd = 0;
  m_backup.Close();
  return Simple(url, "BACKUPUNINIT", "QVPP/2.0", session, "", false, nullptr, nullptr);
}

bool CQVPPClient::AddSystemLog(const std::string& url, DWORD session, int type, const std::vector<std::string>& texts) {
  std::string headers = "LogType: " + std::to_string(type) + "\r\nLogCount:" + std::to_string(texts.size()) + "\r\n";
  for (size_t i = 0; i < texts.size(); ++i) {
    char key[32];
    // Numbering starts at 0 and is padded to four digits; from 10000 on the key simply grows
    // longer.
    snprintf(key, sizeof(key), "LogInfo%04u: ", static_cast<unsigned>(i));
    headers += key + OneLine(texts[i]) + "\r\n";
  }
  return Simple(url, "ADDSYSTEMLOG", "QVPP/2.0", session, headers, true, nullptr, nullptr);
}

// Records are appended and the vector is not cleared; those read before a failure stay in it.
bool CQVPPClient::PosRecord(const std::string& url, DWORD session, const std::string& keyword,
                            const std::vector<int>& posIds, const CDateTime& start, const CDateTime& end,
                            std::vector<PosRecordItem>& records) {
  std::string ids;
  // Each id is followed by a comma, the last too: 3 and 7 give "3,7,".
  for (int id : posIds) ids += std::to_string(id) + ",";
  const std::string headers = "Key-Word: " + OneLine(keyword) + "\r\nPos-ID: " + ids +
                              "\r\nStart-Date-Time: " + DateTimeText(start) +
                              "\r\nEnd-Date-Time: " + DateTimeText(end) + "\r\n";
  clientkit::CNetHelper conn;
  try {
    if (!Connect(conn, url)) return false;
    conn.SendStr(Request("POSRECORD", "QVPP/2.0", &session, headers));
    if (!WaitReadable(conn, m_timings.replyMs)) return false;
    std::string h;
    if (ReadReply(conn, "QVPP/2.0", h, m_timings.byteMs) != 200) return false;
    int count = -1;
    clientkit::GetOptionAsInt(h.c_str(), "Pos-Record-Count:", count);
    // A missing count stays -1 and fails; a count of 0 succeeds without records.
    if (count < 0) return false;
    for (int i = 0; i < count; ++i) {
      std::string block;
      conn.ReadUntil(block, "\r\n\r\n", m_timings.byteMs);
      PosRecordItem r;
      QvString text;
      if (clientkit::GetOptionAsStringLine(block.c_str(), "Date-Time:", text)) r.time = ParseDateTimeText(text.c_str());
      clientkit::GetOptionAsInt(block.c_str(), "Pos-ID:", r.posId);
      clientkit::GetOptionAsInt(block.c_str(), "Codepage:", r.codePage);
      int length = -1;
      clientkit::GetOptionAsInt(block.c_str(), "Description-Length:", length);
      text.clear();
      // "Description-Length:" does not match this search, as its colon comes later.
      const size_t at = block.find("Description:");
      if (length >= 0 && at != std::string::npos) {
        size_t from = at + strlen("Description:");
        while (from < block.size() && block[from] == ' ') ++from;
        const size_t stop = block.size() - 4;  // the block's empty line
        // The stated length is capped by what the block holds. For "Description: ABC" and the
        // empty line, from is 13 and stop 16, so a length of 100 still takes 3 characters.
        r.description =
            block.substr(from, std::min<size_t>(static_cast<size_t>(length), stop > from ? stop - from : 0));
      } else if (clientkit::GetOptionAsStringLine(block.c_str(), "Description:", text)) {
        r.description = text.c_str();
      }
      // An empty line ends a block, so line breaks inside a text travel as this byte pair and are
      // put back here.
      for (size_t k; (k = r.description.find("\x0B\x0E")) != std::string::npos;) r.description.replace(k, 2, "\r\n");
      text.clear();
      if (clientkit::GetOptionAsStringLine(block.c_str(), "Camera-ID:", text)) r.cameraIds = text.c_str();
      records.push_back(r);
    }
    return true;
  } catch (int) {
    return false;
  }
}

clientkit::EPOS_Setting CQVPPClient::DefaultPosSetting() {
  // The recorder's own reset values, so both ends agree on a missing key.
  const ::EPOS_Setting r;
  // Two types share the name: r is the recorder's, s the client's, so the values are carried over
  // field by field.
  clientkit::EPOS_Setting s;
  s.PosId = r.PosId;
  s.Status = r.Status;
  s.Port = static_cast<int>(r.Port);
  s.bActive = r.bActive;
  s.bShowOSD = r.bShowOSD;
  s.bDisplayTimeout = r.bDisplayTimeout;
  s.DisplayTimeout = static_cast<int>(r.DisplayTimeout);
  s.bRecord = r.bRecord;
  s.ScrollDelayTime = static_cast<int>(r.ScrollDelayTime);
  s.TagFilterName = r.TagFilterName;
  s.SerialBoxType = r.SerialBoxType;
  s.Baudrate = r.Baudrate;
  s.DataBits = r.DataBits;
  s.Parity = r.Parity;
  s.StopBits = r.StopBits;
  s.DataSourceType = r.DataSourceType;
  s.FlowControl = r.FlowControl;
  s.FIFOStatus = r.FIFOStatus;
  return s;
}

bool CQVPPClient::QueryPosSetting(const std::string& url, DWORD session,
                                  std::vector<clientkit::EPOS_Setting>& settings) {
  settings.clear();
  clientkit::CNetHelper conn;
  try {
    if (!Connect(conn, url)) return false;
    conn.SendStr(Request("QUERYPOSSETTING", "QVPP/2.0", &session, ""));
    if (!WaitReadable(conn, m_timings.replyMs)) return false;
    std::string h;
    if (ReadReply(conn, "QVPP/2.0", h, m_timings.byteMs) != 200) return false;
    int count = -1, length = 0;
    clientkit::GetOptionAsInt(h.c_str(), "Pos-Count:", count);
    clientkit::GetOptionAsInt(h.c_str(), "Content-Length:", length);
    // ReadPosSettingBlocks pulls the blocks through this reader, which refuses a negative or
    // oversized length before allocating. An empty block is returned without touching the
    // connection.
    const clientkit::PosBlockReader read = [&](int n, std::string& block) {
      if (n < 0 || static_cast<DWORD>(n) > kMaxBody) return false;
      block.assign(static_cast<size_t>(n), '\0');
      if (n > 0) conn.Recv(&block[0], n, m_timings.byteMs);
      return true;
    };
    if (!clientkit::ReadPosSettingBlocks(count, length, DefaultPosSetting(), kMaxPosCount, read, settings)) {
      return false;
    }
    char ack[64];
    // This exchange has a third step: the client confirms once all blocks are parsed, and sends
    // nothing after a failed parse. The confirmation uses up a sequence number: with m_nSeq at 5
    // it carries 5 and the next request 6.
    snprintf(ack, sizeof(ack), "QVPP/2.0 200 OK\r\nCSeq: %d\r\n\r\n", m_nSeq++);
    conn.SendStr(ack);
    return true;
  } catch (int) {
    return false;
  }
}

}  // namespace replon
