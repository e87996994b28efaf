// CRecordDigest runs the record files' keyed digest over a file's bytes
// with libcrypto's MD5, several times faster than the portable one, and
// hands its state over as a portable context for the keyed finish in the
// tail (qv::MD5::MD5Final, CQvFileTail::Encrypt and Decrypt): the digest
// bytes are the same either way.
//
// One thread per object; no lock.
#pragma once

#include <cstddef>
#include <memory>

#include "base/QvMD5.h"

struct MD5state_st;

class CRecordDigest {
 public:
  CRecordDigest();
  ~CRecordDigest();
  CRecordDigest(const CRecordDigest&) = delete;
  CRecordDigest& operator=(const CRecordDigest&) = delete;

  // Starts over with no bytes.
  void Start();
  void Update(const void* data, size_t n);
  // The bytes so far as a portable context, to be finished by its owner.
  qv::MD5_CTX Context() const;

 private:
  std::unique_ptr<MD5state_st> m_ctx;
};
