#include "IPCamNAS/CamKit/CamStreamReader.h"

#include <cerrno>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/TcpConn_linux.h"

namespace {

#if defined(__x86_64__)
// Thirty-two places at once where the processor has AVX2 (checked once);
// len is at least 2.
__attribute__((target("avx2"))) const char* FindTokenWide(const char* hay, size_t n, const char* token, size_t len,
                                                          size_t* from) {
  const __m256i first = _mm256_set1_epi8(token[0]);
  const __m256i last = _mm256_set1_epi8(token[len - 1]);
  size_t i = 0;
  for (; i + len - 1 + 32 <= n; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + len - 1));
    unsigned mask = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
    while (mask != 0) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (memcmp(hay + i + bit + 1, token + 1, len - 2) == 0) return hay + i + bit;
      mask &= mask - 1;
    }
  }
  *from = i;
  return nullptr;
}

const bool kWide = __builtin_cpu_supports("avx2") != 0;
#endif

// The first place of token in hay, or null. A picture is searched whole for
// its separator, so this runs over every stream byte: many places are
// tested at once for the token's first and last byte, and only where both
// match is the rest compared.
const char* FindToken(const char* hay, size_t n, const char* token, size_t len) {
  if (len == 0 || n < len) return len == 0 ? hay : nullptr;
  if (len == 1) return static_cast<const char*>(memchr(hay, token[0], n));
  size_t i = 0;
#if defined(__x86_64__)
  if (kWide) {
    const char* hit = FindTokenWide(hay, n, token, len, &i);
    if (hit != nullptr) return hit;
  }
  const __m128i first = _mm_set1_epi8(token[0]);
  const __m128i last = _mm_set1_epi8(token[len - 1]);
  for (; i + len - 1 + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + len - 1));
    unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    while (mask != 0) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (memcmp(hay + i + bit + 1, token + 1, len - 2) == 0) return hay + i + bit;
      mask &= mask - 1;
    }
  }
#endif
  if (i >= n) return nullptr;
  return static_cast<const char*>(memmem(hay + i, n - i, token, len));
}

}  // namespace

CCamStreamReader::CCamStreamReader(CSocketHelper& sock, int chunk)
    : m_sock(sock), m_chunk(static_cast<size_t>(chunk > 0 ? chunk : 65536)) {
  m_sock.SetWaitInReceive(true);
}

void CCamStreamReader::Reset() {
  m_pos = m_end = 0;
  m_drained = true;
}

int CCamStreamReader::Receive(char* at, size_t want) {
  ++m_receives;
  if (!m_drained && !m_sock.WaitsInReceive()) {
    // More is likely queued: ask without the wait. A passed read deadline
    // still ends the series as the socket's own wait would.
    if (m_sock.ReadDeadlinePassed()) throw SOCK_ERR_TIMEOUT;
    const long n = TcpConnReadNoWait(static_cast<int>(m_sock.GetSocket()), at, want);
    if (n > 0) {
      m_drained = static_cast<size_t>(n) < want;
      return static_cast<int>(n);
    }
    if (n == 0) throw SOCK_ERR_PEER_CLOSED;
    const int err = errno;
    if (err != EAGAIN && err != EWOULDBLOCK && err != EINTR) throw err;
  }
  int got = 0;
  m_sock.Recv(at, static_cast<int>(want), &got, true);
  if (got <= 0) throw SOCK_ERR_PEER_CLOSED;
  m_drained = static_cast<size_t>(got) < want;
  return got;
}

void CCamStreamReader::Fill() {
  const size_t unread = m_end - m_pos;
  if (unread == 0) m_pos = m_end = 0;
  if (m_cap - m_end < m_chunk) {
    if (m_pos > 0 && m_cap - unread >= m_chunk) {
      // Keep the buffer from growing with consumed bytes.
      memmove(m_buf.get(), m_buf.get() + m_pos, unread);
    } else {
      // Room for two chunks at first: a picture of the usual sizes comes
      // whole with one receive and can be used where it lies.
      size_t cap = m_cap > 0 ? m_cap : 2 * m_chunk;
      while (cap - unread < m_chunk) cap *= 2;
      std::unique_ptr<char[]> grown(new char[cap]);
      if (unread > 0) memcpy(grown.get(), m_buf.get() + m_pos, unread);
      m_buf = std::move(grown);
      m_cap = cap;
    }
    m_pos = 0;
    m_end = unread;
  }
  m_end += static_cast<size_t>(Receive(m_buf.get() + m_end, m_cap - m_end));
}

size_t CCamStreamReader::ReadUntilView(const char* token, int limit, const char** data) {
  const size_t tokenLen = strlen(token);
  size_t searched = 0;  // bytes after m_pos already known not to start the token
  for (;;) {
    const char* base = m_buf.get() + m_pos;
    const size_t avail = m_end - m_pos;
    if (avail >= tokenLen) {
      const char* hit = FindToken(base + searched, avail - searched, token, tokenLen);
      if (hit != nullptr) {
        const size_t end = static_cast<size_t>(hit - base) + tokenLen;
        if (end >= static_cast<size_t>(limit)) throw SOCK_ERR_LIMIT;
        *data = base;
        m_pos += end;
        return end;
      }
      searched = avail - tokenLen + 1;
    }
    if (avail >= static_cast<size_t>(limit)) throw SOCK_ERR_LIMIT;
    Fill();  // may move the unread bytes to the front; searched stays relative
  }
}

void CCamStreamReader::ReadUntil(const char* token, int limit, QvString* out) {
  const char* data = nullptr;
  const size_t n = ReadUntilView(token, limit, &data);
  if (out != nullptr) out->append(data, n);
}

int CCamStreamReader::ReadSome(BYTE* buf, int max) {
  if (max <= 0) return 0;
  if (m_pos == m_end) {
    if (static_cast<size_t>(max) >= m_chunk) return Receive(reinterpret_cast<char*>(buf), static_cast<size_t>(max));
    Fill();
  }
  const size_t avail = m_end - m_pos;
  const size_t take = avail < static_cast<size_t>(max) ? avail : static_cast<size_t>(max);
  memcpy(buf, m_buf.get() + m_pos, take);
  m_pos += take;
  return static_cast<int>(take);
}

void CCamStreamReader::ReadExact(BYTE* buf, int n) {
  size_t left = n > 0 ? static_cast<size_t>(n) : 0;
  while (left > 0) {
    if (m_pos == m_end) {
      // A large rest goes straight to the caller; a small one comes with
      // what follows it in one receive.
      if (left >= m_chunk) {
        const int got = Receive(reinterpret_cast<char*>(buf), left);
        buf += got;
        left -= static_cast<size_t>(got);
        continue;
      }
      Fill();
    }
    const size_t avail = m_end - m_pos;
    const size_t take = avail < left ? avail : left;
    memcpy(buf, m_buf.get() + m_pos, take);
    m_pos += take;
    buf += take;
    left -= take;
  }
}

BYTE* CCamStreamReader::TakeBuffered(int n) {
  if (n < 0 || static_cast<size_t>(n) > m_end - m_pos) return nullptr;
  BYTE* at = reinterpret_cast<BYTE*>(m_buf.get() + m_pos);
  m_pos += static_cast<size_t>(n);
  return at;
}

void CCamStreamReader::Skip(long long n) {
  while (n > 0) {
    if (m_pos == m_end) Fill();
    const size_t avail = m_end - m_pos;
    const size_t take = static_cast<long long>(avail) < n ? avail : static_cast<size_t>(n);
    m_pos += take;
    n -= static_cast<long long>(take);
  }
}
