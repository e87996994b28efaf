#include "IPCamNAS/CamKit/CamStreamReader.h"

#include <cstring>

CCamStreamReader::CCamStreamReader(CSocketHelper& sock, int chunk) : m_sock(sock), m_chunk(chunk > 0 ? chunk : 16384) {}

void CCamStreamReader::Reset() {
  m_data.clear();
  m_pos = 0;
}

void CCamStreamReader::Fill() {
  // Keep the buffer from growing with consumed bytes.
  if (m_pos > 0 && (m_pos == m_data.size() || m_pos > static_cast<size_t>(m_chunk))) {
    m_data.erase(0, m_pos);
    m_pos = 0;
  }
  size_t old = m_data.size();
  m_data.resize(old + static_cast<size_t>(m_chunk));
  int got = 0;
  try {
    ++m_receives;
    m_sock.Recv(&m_data[old], m_chunk, &got, true);
  } catch (int) {
    m_data.resize(old + static_cast<size_t>(got > 0 ? got : 0));
    throw;
  }
  m_data.resize(old + static_cast<size_t>(got));
  if (got <= 0) throw SOCK_ERR_PEER_CLOSED;
}

void CCamStreamReader::ReadUntil(const char* token, int limit, QvString* out) {
  size_t tokenLen = strlen(token);
  size_t searched = 0;  // bytes after m_pos already known not to start the token
  for (;;) {
    const char* base = m_data.data() + m_pos;
    size_t avail = m_data.size() - m_pos;
    if (avail >= tokenLen) {
      const void* hit = memmem(base + searched, avail - searched, token, tokenLen);
      if (hit != nullptr) {
        size_t end = static_cast<size_t>(static_cast<const char*>(hit) - base) + tokenLen;
        if (end >= static_cast<size_t>(limit)) throw SOCK_ERR_LIMIT;
        if (out != nullptr) out->append(base, end);
        m_pos += end;
        return;
      }
      searched = avail - tokenLen + 1;
    }
    if (avail >= static_cast<size_t>(limit)) throw SOCK_ERR_LIMIT;
    Fill();  // may move the unread bytes to the front; searched stays relative
  }
}

int CCamStreamReader::ReadSome(BYTE* buf, int max) {
  if (max <= 0) return 0;
  if (m_pos == m_data.size()) Fill();
  size_t avail = m_data.size() - m_pos;
  size_t take = avail < static_cast<size_t>(max) ? avail : static_cast<size_t>(max);
  memcpy(buf, m_data.data() + m_pos, take);
  m_pos += take;
  return static_cast<int>(take);
}

void CCamStreamReader::ReadExact(BYTE* buf, int n) {
  if (n <= 0) return;
  size_t avail = m_data.size() - m_pos;
  size_t take = avail < static_cast<size_t>(n) ? avail : static_cast<size_t>(n);
  memcpy(buf, m_data.data() + m_pos, take);
  m_pos += take;
  if (take == static_cast<size_t>(n)) return;
  ++m_receives;
  m_sock.Recv(buf + take, n - static_cast<int>(take));
}

void CCamStreamReader::Skip(long long n) {
  while (n > 0) {
    if (m_pos == m_data.size()) Fill();
    size_t avail = m_data.size() - m_pos;
    size_t take = static_cast<long long>(avail) < n ? avail : static_cast<size_t>(n);
    m_pos += take;
    n -= static_cast<long long>(take);
  }
}
