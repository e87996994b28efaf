// The search of a recorder's POS transactions that precedes a POS playback.
#include <cstdlib>
#include <memory>

#include "Replon/engine/PlayEngine.h"
#include "Replon/engine/ShellProgressDialog.h"

namespace replon {

namespace {

// Indexes of the engine's message table.
constexpr int kTextSearchingDatabase = 8;
constexpr int kTextCancelSearching = 9;
constexpr int kTextSearchingPos = 14;

// The camera numbers of a record's camera list: the number before the
// colon of each comma-separated item.
std::vector<int> CamerasOf(const std::string& list) {
  // The list "3:Door,,12:Till" gives 3 and 12: empty items are skipped, an item without a colon is
  // read whole, and atoi makes 0 of one that does not start with a number.
  std::vector<int> cameras;
  size_t from = 0;
  while (from < list.size()) {
    size_t comma = list.find(',', from);
    if (comma == std::string::npos) comma = list.size();
    const std::string item = list.substr(from, comma - from);
    // After the last item this lies past the end of the list, which ends the loop.
    from = comma + 1;
    if (item.empty()) continue;
    cameras.push_back(atoi(item.substr(0, item.find(':')).c_str()));
  }
  return cameras;
}

int LinesOf(const std::string& text) {
  int lines = 1;
  // Going on by 2 passes the pair just found: "a\r\nb" counts 2 lines, and an empty text counts 1.
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  return lines;
}

}  // namespace

BOOL CPlayEngine::OpenPosSearch(const PosSearchRequest& request, int animationId) {
  m_nAnimationId = animationId;
  // The request crosses to the engine thread as a heap copy that OnCmdOpenPosSearch takes over and
  // frees. TRUE says only that the search was queued, not that it found something.
  m_msgQueue.Post(kCmdOpenPosSearch, reinterpret_cast<intptr_t>(new PosSearchRequest(request)), 0, false);
  return TRUE;
}

std::vector<PosRecordItem> CPlayEngine::GetPosRecords() const {
  clientkit::CCritSecLock lock(m_posLock);
  return m_posRecords;
}

std::vector<PosTransaction> CPlayEngine::GetPosTransactions() const {
  clientkit::CCritSecLock lock(m_posLock);
  return m_posTransactions;
}

void CPlayEngine::OnCmdOpenPosSearch(PosSearchRequest* heap) {
  // Owned from the first line, so the request is freed on every return below.
  std::unique_ptr<PosSearchRequest> owned(heap);
  if (!heap) return;
  const PosSearchRequest req = *heap;
  {
    // Emptied before the search, so one that ends early does not leave the previous results on
    // show.
    clientkit::CCritSecLock lock(m_posLock);
    m_lastPosRequest = req;
    m_posRecords.clear();
    m_posTransactions.clear();
  }
  CShellProgressDialog progress(PlayerText(kTextSearchingDatabase), PlayerText(kTextCancelSearching),
                                m_nAnimationId.load());
  progress.SetAutoTime(FALSE);
  progress.SetTotal(0, 1000);
  if (req.showProgress) {
    progress.Start(m_hVideoWnd.load(), FALSE);
    progress.SetLine(2, PlayerText(kTextSearchingPos));
  }
  std::string server;
  int port = 0;
  bool remote = false;
  {
    clientkit::CCritSecLock lock(m_infoLock);
    server = m_strServer;
    port = m_nPlaybackPort;
    remote = m_bRemote;
  }
  if (!remote) return;

  CQVPPClient client;
  client.SetPort(port);
  std::vector<int> ids(req.posIds.begin(), req.posIds.end());
  std::vector<PosRecordItem> records;
  const bool found =
      client.PosRecord("qvpp://" + server + "/", m_dwSessionNo.load(), req.keyword, ids, req.from, req.to, records);
  // The first 200 of 1000 steps stand for the query, the other 800 for the records.
  progress.SetTotal(200, 1000);
  bool cancelled = progress.HasUserCancelled() != FALSE;
  if (!cancelled && !found) return;

  std::vector<PosTransaction> list;
  for (size_t k = 0; k < records.size() && !cancelled; ++k) {
    const PosRecordItem& r = records[k];
    // A record with two cameras becomes two transactions with the same text and time; one without
    // cameras adds none.
    for (int camera : CamerasOf(r.cameraIds)) {
      PosTransaction t;
      t.camera = camera;
      t.text = r.description;
      t.begin = r.time;
      t.end = r.time;
      t.lines = LinesOf(r.description);
      t.codePage = r.codePage;
      list.push_back(t);
    }
    // With 4 records each is worth 200 steps, so k = 3 shows 800.
    progress.SetProgress(200 + static_cast<DWORD>(800 / records.size() * k));
    // One cancel ends the search; the records after it are not listed.
    cancelled = progress.HasUserCancelled() != FALSE;
  }
  {
    // Both lists are built in locals and stored together, also after a cancel, when the
    // transactions hold just the records handled so far.
    clientkit::CCritSecLock lock(m_posLock);
    m_posRecords = records;
    m_posTransactions = list;
  }
  if (cancelled) {
    OnCmdCloseChannel(-1);
    if (req.signal) Done(0);
    // The lParam tells the outcomes apart: 0 for a cancelled search, 1 for a completed one.
    PostToNotify(kMsgSearchDone, 1, 0);
    return;
  }
  PostToNotify(kMsgSearchDone, 1, 1);
}

}  // namespace replon
