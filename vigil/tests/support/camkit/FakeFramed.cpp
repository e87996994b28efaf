/*
 * Records one request per connection, then sends the scripted frames or, with two connections set,
 * may only hold the connection open. Setters and connection handlers share the script under one
 * mutex. A handler copies the frames before sending, so new ones reach only connections whose
 * request arrives later.
 */
#include "support/camkit/FakeFramed.h"

namespace camkittest {

CFakeFramedServer::CFakeFramedServer(const std::string& address, int port)
    : m_server([this](CFakeConn& conn) { Serve(conn); }, address.c_str(), port) {}

void CFakeFramedServer::SetFrames(std::vector<std::string> frames, int gapMs, bool repeat) {
  CMutexLock lock(m_mutex);
  m_frames = std::move(frames);
  m_gapMs = gapMs;
  m_repeat = repeat;
}

void CFakeFramedServer::SetTwoConnections(bool two) {
  CMutexLock lock(m_mutex);
  m_two = two;
}

void CFakeFramedServer::SetRequestSize(size_t size) {
  CMutexLock lock(m_mutex);
  m_requestSize = size;
}

std::vector<std::string> CFakeFramedServer::Requests() const {
  CMutexLock lock(m_mutex);
  return m_requests;
}

void CFakeFramedServer::Serve(CFakeConn& conn) {
  // Read before the request arrives, so a size set meanwhile does not affect a connection already
  // waiting.
  size_t requestSize = 0;
  {
    CMutexLock lock(m_mutex);
    requestSize = m_requestSize;
  }
  std::string request;
  const bool got = requestSize > 0 ? conn.RecvExact(&request, requestSize, 10000) : conn.RecvHead(&request, 10000);
  if (!got) return;
  std::vector<std::string> frames;
  int gapMs = 0;
  bool repeat = false;
  bool control = false;
  {
    CMutexLock lock(m_mutex);
    m_requests.push_back(request);
    // By the order of the connections, not of their requests.
    control = m_two && conn.Id() % 2 == 1;
    frames = m_frames;
    gapMs = m_gapMs;
    repeat = m_repeat;
  }
  if (control) {
    conn.Pause(60000);  // held open until the client or the test ends it
    return;
  }
  do {
    for (const std::string& frame : frames) {
      if (!conn.Send(frame) || !conn.Pause(gapMs)) return;
    }
  } while (repeat && !frames.empty());
  conn.Pause(60000);
}

std::string LengthFramed(const std::string& payload) {
  const size_t n = payload.size();
  std::string out(4, '\0');
  // Big-endian, counting the payload without these 4 bytes: 258 bytes give 00 00 01 02.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(n >> (24 - 8 * i));
  return out + payload;
}

}  // namespace camkittest
