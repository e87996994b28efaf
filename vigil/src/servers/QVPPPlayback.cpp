// SETUPFILEINFO: the record files of a camera's range, and the hand-over of
// the connection to its stream.
#include <algorithm>
#include <cstring>

#include "base/Globals.h"
#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "core/QvLogD.h"
#include "core/UserAccount.h"
#include "core/UserList.h"
#include "formats/DataSource.h"
#include "formats/DayIndexReader.h"
#include "servers/QVPPResponder.h"
#include "servers/QVPPStrmSender.h"

namespace {

constexpr int kCameraSlots = 64;

void PutBigEndian(std::vector<BYTE>& out, DWORD v) {
  const BYTE b[4] = {static_cast<BYTE>(v >> 24), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8),
                     static_cast<BYTE>(v)};
  out.insert(out.end(), b, b + 4);
}

template <typename T>
void PutRaw(std::vector<BYTE>& out, const T& v) {
  const BYTE* p = reinterpret_cast<const BYTE*>(&v);
  out.insert(out.end(), p, p + sizeof(T));
}

// One file block of the reply: its length, then name, times, rate, frames,
// offset and the index as the source holds it.
void PutFileBlock(std::vector<BYTE>& out, const H264FileInfo& f) {
  const DWORD length =
      static_cast<DWORD>(f.H264FileName.size() + 53 + 4 * (f.IFilePointer.size() + f.IFrameTimeStamp.size()));
  PutRaw(out, length);
  out.insert(out.end(), f.H264FileName.begin(), f.H264FileName.end());
  out.push_back(0);
  PutRaw(out, f.startDateTime);
  PutRaw(out, f.endDateTime);
  PutRaw(out, f.fFrameRate);
  PutRaw(out, f.dwTotalFrame);
  PutRaw(out, f.lStartTimeOffset);
  PutRaw(out, static_cast<DWORD>(f.IFilePointer.size()));
  for (DWORD p : f.IFilePointer) PutBigEndian(out, p);
  PutRaw(out, static_cast<DWORD>(f.IFrameTimeStamp.size()));
  for (DWORD t : f.IFrameTimeStamp) PutRaw(out, t);
}

QvString DayFolder(const std::string& root, const CDateTime& day) {
  QvString path;
  path.Format("%s/%04d%02d%02d", root.c_str(), day.GetYear(), day.GetMonth(), day.GetDay());
  return path;
}

}  // namespace

CDateTime ParseQvppDateTime(const QvString& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  CDateTime t;
  if (sscanf(text.c_str(), "%d/%d/%d;%d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6 ||
      !t.SetDateTime(y, mo, d, h, mi, s, 0, 0, 0)) {
    t.SetStatus(CDateTime::invalid);
  }
  return t;
}

bool ReadQvppBound(const QvString& header, const char* key, CDateTime& out) {
  QvString text;
  if (!GetOptionAsStringLine(header.c_str(), key, text) || text == "null") return false;
  out = ParseQvppDateTime(text);
  return out.GetStatus() == CDateTime::valid;
}

BOOL CQVPPResponder::SearchDatabase(const CDateTime& start, const CDateTime& end, DWORD camera,
                                    std::unique_ptr<CFileDataSource>& source) {
  const CDateTimeSpan oneDay(1, 0, 0, 0);
  std::vector<H264FileInfo> files;
  for (int d = 0; d < 3; ++d) {
    const CDateTime day = d == 0 ? start - oneDay : d == 1 ? start : start + oneDay;
    // The day after the start only when the range ends on it.
    if (d == 2 && !SameDate(day, end)) continue;
    for (int v = 0; v < VOLUMES_COUNT; ++v) {
      const QvString folder = DayFolder(QvRootPath(VIDEODATA_PATH[v]), day);
      std::string rcd;
      if (!ReadStoreFileText(DayIndexPath(folder, static_cast<int>(camera)).c_str(), rcd)) continue;
      RcdScanLine line;
      for (size_t at = 0; ScanRcdLine(rcd, at, line);) {
        if (line.camera != static_cast<int>(camera)) continue;
        const bool overlaps = (line.start >= start && line.start <= end) || (line.end >= start && line.end <= end) ||
                              (line.start <= start && line.end >= end);
        // An index names files of its own camera folder, nothing else.
        if (!overlaps || !IsSafeRcdToken(line.token)) continue;
        QvString path;
        path.Format("%s/C%05u/%s", folder.c_str(), camera, line.token.c_str());
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) continue;
        if (!source) {
          BYTE tag[4] = {0};
          if (fread(tag, 1, 4, f) != 4) memset(tag, 0, 4);
          source = CFileDataSource::CreateForTag(tag);
        }
        fclose(f);
        H264FileInfo info;
        info.H264FileName = path;
        info.startDateTime = line.start;
        info.endDateTime = line.end;
        info.lStartTimeOffset = static_cast<int32_t>((line.start - start).GetTotalMilliSeconds());
        files.push_back(info);
      }
    }
  }
  m_HeaderSize = 0;
  if (files.empty() || !source) return TRUE;
  std::stable_sort(files.begin(), files.end());
  source->m_vH264File = files;
  source->m_iCurrentFile = 0;
  m_HeaderSize = static_cast<int>(source->m_HeaderSize);
  H264FileInfo& first = source->m_vH264File[0];
  first.pH264File = fopen(first.H264FileName.c_str(), "rb");
  if (!first.pH264File) {
    QV_ASSERT_FAILF("%s does not open", first.H264FileName.c_str());
    m_HeaderSize = 0;
    return TRUE;
  }
  memset(m_HeaderBuf, 0, sizeof(m_HeaderBuf));
  if (fread(m_HeaderBuf, 1, static_cast<size_t>(m_HeaderSize), first.pH264File) != static_cast<size_t>(m_HeaderSize)) {
    QV_ASSERT_FAILF("short header in %s", first.H264FileName.c_str());
  }
  return TRUE;
}

void CQVPPResponder::QVPPSetupFileInfo() {
  if (!UriHasSlash()) {
    ReturnError(500);
    return;
  }
  if (!CheckSession()) return;
  // Refused before any file is opened or listed.
  if (!m_pServer->StreamRoom(m_UserSession.sessionNo)) {
    QV_ASSERT_FAILF("playback stream refused: streams at their cap");
    ReturnError(QVPP_ERROR_MAX_USER_REACHED);
    return;
  }
  DWORD camera = 0;
  GetOptionAsDWORD(m_RequestHeader.c_str(), "Camera-Index:", camera);
  CUserAccount account;
  const bool permitted = camera < kCameraSlots && g_UserList.GetUserAccount(m_UserSession.username.c_str(), &account) &&
                         account.HasPrivilege(static_cast<CUserAccount::UserPrivilege>(200 + camera));
  std::unique_ptr<CFileDataSource> source;
  m_HeaderSize = 0;
  if (permitted) {
    CDateTime start, end;
    unsigned long long unused = 0;
    ReadRange(start, end, unused);
    const bool valid = start.GetStatus() == CDateTime::valid && end.GetStatus() == CDateTime::valid;
    if (valid) SearchDatabase(start, end, camera, source);
    QvString peer;
    GetPeerAddress(peer);
    CQvLogD* log = g_pSystemLogd;
    if (valid && m_pServer->isLogAccess() && peer != "255.255.255.255" && log) {
      CDateTime s = start, e = end;
      log->WritePlaybackAccess(m_UserSession.username.c_str(), peer.c_str(), camera, s, e);
    }
  }
  const int count = source ? static_cast<int>(source->m_vH264File.size()) : 0;
  QvString head;
  head.Format("QVPP/1.0 200 OK\r\nCSeq: %d\r\nFile-Count: %d\r\n\r\n", m_nSeq, count);
  std::vector<BYTE> blocks;
  blocks.reserve(512);
  for (int i = 0; i < count; ++i) PutFileBlock(blocks, source->m_vH264File[i]);
  PutRaw(blocks, static_cast<DWORD>(m_HeaderSize));
  blocks.insert(blocks.end(), m_HeaderBuf, m_HeaderBuf + m_HeaderSize);
  SendReply(head, blocks.data(), static_cast<int>(blocks.size()));
  m_pServer->CreateSession(m_UserSession.sessionNo, source.release(), this);
}
