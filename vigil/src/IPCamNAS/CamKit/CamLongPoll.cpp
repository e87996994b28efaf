/*
 * Keeps one request after another open to a camera and hands its event text to OnEventText line by
 * line. Connect checks and stores the settings, then launches the worker; RunStream repeats Poll,
 * which makes one complete exchange on the guarded socket. m_client carries cookies and the Digest
 * challenge from one poll to the next. A handler that returns false ends the worker.
 */
#include "IPCamNAS/CamKit/CamLongPoll.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils_text.h"

namespace {
constexpr int kHeadLimit = 2048;
constexpr int kReadSize = 1024;
}  // namespace

CCamLongPollReader::CCamLongPollReader() : CCamStreamReceiver(0) {}

CCamLongPollReader::~CCamLongPollReader() { Stop(); }

BOOL CCamLongPollReader::Connect(const char* host, long port, const char* user, const char* password, const char* path,
                                 DWORD pollMs) {
  // The worker uses m_client and m_path without a lock, so they may change only while none runs.
  if (ThreadExists() || path == nullptr || !IsSafeString(path, 1024, nullptr)) return FALSE;
  if (!m_client.SetCamera(host, port, user, password)) return FALSE;
  CamHttpCall call;
  call.path = path;
  QvString probe;
  // A trial build whose text is dropped: a request that may not be sent is refused here instead of
  // failing in every poll.
  if (!m_client.BuildRequest(call, &probe)) return FALSE;
  if (!TakeSettings(-1, host, "", port, 1, 0)) return FALSE;
  m_path = path;
  m_pollMs = pollMs;
  return Launch();
}

void CCamLongPollReader::RunStream() {
  while (!StopPending()) {
    bool stop = false;
    const bool ok = Poll(&stop);
    if (stop) return;
    // Only failures pause; after a complete answer the next request goes out at once.
    if (!ok && WaitStop(CamTiming().failurePauseMs)) return;
  }
}

bool CCamLongPollReader::Poll(bool* stop) {
  CamHttpCall call;
  call.path = m_path.c_str();
  // The second attempt exists for a 401: TakeAnswer keeps the challenge, and BuildRequest then
  // answers it on a new connection.
  for (int attempt = 0; attempt < 2; ++attempt) {
    QvString request;
    if (!m_client.BuildRequest(call, &request)) return false;
    if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) return false;
    // Leftovers of the previous connection must not be joined to this answer.
    m_lines.Reset();
    m_reader.Reset();
    m_socket.SetRecvTimeout(m_pollMs);
    bool again = false;
    try {
      CCamExchangeDeadline deadline(m_socket, m_pollMs);
      m_socket.SendStr(request);
      QvString head;
      m_reader.ReadUntil("\r\n\r\n", kHeadLimit, &head);
      const int status = CamStatusOf(head.c_str());
      again = m_client.TakeAnswer(head, status);
      if (status != 200) {
        CloseGuarded();
        if (again) continue;
        return false;
      }
      BYTE piece[kReadSize];
      for (;;) {
        int got = 0;
        try {
          got = m_reader.ReadSome(piece, kReadSize);
        } catch (int code) {
          // The camera closing the connection is the normal end of a body; other socket errors go
          // to the outer handler and fail the poll.
          if (code != SOCK_ERR_PEER_CLOSED) throw;
          break;  // the answer is complete
        }
        const std::string text = m_lines.Add(reinterpret_cast<const char*>(piece), static_cast<size_t>(got));
        if (!text.empty() && !OnEventText(text.c_str())) {
          *stop = true;
          CloseGuarded();
          return true;
        }
      }
      if (StopPending()) {
        // Shut down by Disconnect: what came last is not a whole answer.
        *stop = true;
        CloseGuarded();
        return true;
      }
      const std::string rest = m_lines.Flush();
      if (!rest.empty() && !OnEventText(rest.c_str())) *stop = true;
    } catch (int) {
      // Silent, trickling past the bound, or shut down by Disconnect.
      CloseGuarded();
      return false;
    }
    CloseGuarded();
    return true;
  }
  // Reached when the second answer asks for yet another try.
  return false;
}
