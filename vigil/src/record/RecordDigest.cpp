#include "record/RecordDigest.h"

// The low-level interface is the one that exposes the running state.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include <cstring>

CRecordDigest::CRecordDigest() : m_ctx(new MD5_CTX) { Start(); }

CRecordDigest::~CRecordDigest() = default;

void CRecordDigest::Start() { MD5_Init(m_ctx.get()); }

void CRecordDigest::Update(const void* data, size_t n) {
  if (data != nullptr && n > 0) MD5_Update(m_ctx.get(), data, n);
}

qv::MD5_CTX CRecordDigest::Context() const {
  // Both follow RFC 1321: chaining words A-D, the bit count low word first
  // and the bytes of the unfinished block at the front of the buffer.
  const MD5_CTX& c = *m_ctx;
  qv::MD5_CTX out;
  memset(&out, 0, sizeof(out));
  out.state[0] = c.A;
  out.state[1] = c.B;
  out.state[2] = c.C;
  out.state[3] = c.D;
  out.count[0] = c.Nl;
  out.count[1] = c.Nh;
  memcpy(out.buffer, c.data, c.num < sizeof(out.buffer) ? c.num : sizeof(out.buffer));
  return out;
}
