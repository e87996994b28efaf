// POS requests over QVPP (handlers the method table leaves out): the device
// settings, the device list and the searches of the recorded POS texts.
#include <cstdlib>
#include <string>
#include <vector>

#include "POS/PosRecordQuery.h"
#include "POS/VideoTaggerContainer.h"
#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/utils_files.h"
#include "servers/PosSettingBlocks.h"
#include "servers/QVPPResponder.h"

namespace {

// "a,b,c," into numbers; text after the last comma does not count.
std::vector<DWORD> CommaList(const QvString& text) {
  std::vector<DWORD> out;
  size_t start = 0;
  for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
    const std::string item = text.substr(start, comma - start);
    char* end = nullptr;
    const unsigned long v = strtoul(item.c_str(), &end, 10);
    // A list that does not parse filters nothing in.
    if (item.empty() || *end != '\0') return out;
    out.push_back(static_cast<DWORD>(v));
  }
  return out;
}

// CR LF of a transaction text travels as 0x0B 0x0E.
QvString WireText(const QvString& text) {
  QvString out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += '\x0B';
      out += '\x0E';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// One character per camera: "1" where an association names it (camera id
// modulo 10000).
std::string CameraMaskText(const EPOS_Setting& s) {
  std::string mask(static_cast<size_t>(NUM_OF_IPCAM), '0');
  for (const ECamera_Association& a : s.vAssociation) {
    const DWORD camera = a.CameraId % 10000;
    if (camera < mask.size()) mask[camera] = '1';
  }
  return mask;
}

// Device indexes of the active list into their POS ids; unknown indexes add
// nothing.
std::vector<DWORD> PosIdsOfIndexes(const std::vector<DWORD>& indexes) {
  std::vector<DWORD> ids;
  CVideoTaggerContainer* list = g_pVideoTaggerContainer;
  if (!list) return ids;
  for (DWORD i : indexes) {
    IVideoTagger* t = list->GetIVideoTagger(static_cast<int>(i));
    if (t) ids.push_back(t->GetSetting()->PosId);
  }
  return ids;
}

long DayNumber(const CDateTime& t) { return t.GetYear() * 10000L + t.GetMonth() * 100L + t.GetDay(); }

}  // namespace

void CQVPPResponder::QVPPQueryPosSetting() {
  if (!UriHasSlash()) {
    ReturnError(500);
    return;
  }
  if (!CheckSession()) return;
  CVideoTaggerContainer* list = g_pVideoTaggerContainer;
  if (!HasRight(CUserAccount::PRIVILEGEOLD_POS_SETTING) || !list) {
    ReturnError(500);
    return;
  }
  std::vector<IVideoTagger*> devices = list->m_aVideoTagger;
  devices.insert(devices.end(), list->m_aDeletedVideoTagger.begin(), list->m_aDeletedVideoTagger.end());
  const std::vector<std::string> blocks = PosSettingBlocks(devices);
  if (blocks.empty()) {
    ReturnError(500);
    return;
  }
  QvString head;
  head.Format("QVPP/2.0 200 OK\r\nCSeq: %d\r\nPos-Count: %d\r\nContent-Length:%d\r\n\r\n", m_nSeq,
              static_cast<int>(devices.size()), static_cast<int>(blocks[0].size()));
  if (!SendPosSettingBlocks(*this, head, blocks, "QVPP/2.0", _headDeadlineMs)) ReturnError(500);
}

void CQVPPResponder::QVPPGetPosInfo() {
  if (!UriHasSlash()) {
    ReturnError(500);
    return;
  }
  if (!CheckSession()) return;
  if (!HasRight(CUserAccount::PRIVILEGEOLD_POS_SETTING)) {
    ReturnError(500);
    return;
  }
  CVideoTaggerContainer* list = g_pVideoTaggerContainer;
  const int devices = list ? list->GetVideoTaggerCount() : 0;
  CMemOutStream body(1024);
  body.Put(static_cast<unsigned int>(devices));
  for (int i = 0; i < devices; ++i) {
    const EPOS_Setting& s = *list->GetIVideoTagger(i)->GetSetting();
    QvString text;
    text.Format("PosID: %d\r\nPosIndex: %d\r\nAssociateCamera: %s\r\nPosName: %s\r\nDisplayTimeout: %d\r\n",
                static_cast<int>(s.PosId), i, CameraMaskText(s).c_str(), s.Name.c_str(),
                static_cast<int>(s.DisplayTimeout));
    body.PutString(text);
  }
  SendBody(body);
}

void CQVPPResponder::PosRecordSearch(bool v2) {
  if (!UriHasSlash()) {
    ReturnError(500);
    return;
  }
  if (!CheckSession()) return;
  if (!HasRight(CUserAccount::PRIVILEGEOLD_BROWSE_POS_LOG)) {
    ReturnError(500);
    return;
  }
  QvString keyWord, list;
  GetOptionAsStringLine(m_RequestHeader.c_str(), "Key-Word:", keyWord);
  GetOptionAsStringLine(m_RequestHeader.c_str(), v2 ? "Pos-ID:" : "Pos-Index:", list);
  const std::vector<DWORD> ids = v2 ? CommaList(list) : PosIdsOfIndexes(CommaList(list));
  CDateTime start, end;
  const bool hasStart = ReadQvppBound(m_RequestHeader, "Start-Date-Time:", start);
  const bool hasEnd = ReadQvppBound(m_RequestHeader, "End-Date-Time:", end);
  if (DayNumber(start) != DayNumber(end)) QV_ASSERT_FAILF("POS search over more than one day");

  QvStrings folders;
  if (!v2) {
    char date[16];
    snprintf(date, sizeof(date), "%04d%02d%02d", end.GetYear(), end.GetMonth(), end.GetDay());
    FindDateFolder(date, folders);
  } else {
    // The days from the one before the start to the one after the end; a
    // null bound counts as the zero date.
    const CDateTimeSpan oneDay(1, 0, 0, 0);
    const long first = DayNumber(CDateTime(start) - oneDay), last = DayNumber(CDateTime(end) + oneDay);
    QvStrings days;
    FindAllDateFolder(days);
    for (const QvString& day : days) {
      const long n = atol(day.c_str());
      if (n < first || n > last) continue;
      QvStrings found;
      FindDateFolder(day.c_str(), found);
      folders.insert(folders.end(), found.begin(), found.end());
    }
  }
  QvString rows, row;
  int count = 0;
  for (const QvString& folder : folders) {
    PosRecordQuery query;
    if (!query.OpenConnection("PosRecord.db", folder.c_str(), TRUE)) continue;
    int n = 0;
    query.Query(keyWord, ids, hasStart ? &start : nullptr, hasEnd ? &end : nullptr, n);
    for (int i = 0; i < n; ++i) {
      PosRecordBasket b;
      if (!query.GetResult(i, b)) continue;
      const QvString text = WireText(b.description);
      const CDateTime& t = b.logTime;
      if (v2) {
        row.Format("Date-Time: %d/%d/%d;%d:%d:%d\r\nPos-ID: %u\r\nCodepage: %u\r\nDescription-Length: %d\r\n",
                   t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(), t.GetSecond(), b.pos_id,
                   b.codepage, static_cast<int>(text.size()));
        rows += row;
        rows += "Description: ";
        rows += text;
        rows += "\r\nCamera-ID: ";
        rows += b.camera_id;
        rows += "\r\n\r\n";
      } else {
        row.Format("Date-Time: %d/%d/%d;%d:%d:%d\r\nPos-Index: %d\r\n", t.GetYear(), t.GetMonth(), t.GetDay(),
                   t.GetHour(), t.GetMinute(), t.GetSecond(), 0);
        rows += row;
        rows += "Description: ";
        rows += text;
        rows += "\r\n\r\n";
      }
      ++count;
    }
  }
  QvString head;
  head.Format("QVPP/%s 200 OK\r\nCSeq: %d\r\nPos-Record-Count: %d\r\n\r\n", v2 ? "2.0" : "1.0", m_nSeq, count);
  SendReply(head, rows.data(), static_cast<int>(rows.size()));
}

void CQVPPResponder::QVPPPosRecord() { PosRecordSearch(false); }

void CQVPPResponder::QVPPPosRecord2() { PosRecordSearch(true); }
