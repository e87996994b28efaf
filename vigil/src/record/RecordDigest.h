// CRecordDigest runs the record files' keyed digest over a file's bytes and
// hands its state over as a portable context for the keyed finish in the
// tail (qv::MD5::MD5Final, CQvFileTail::Encrypt and Decrypt): the digest
// bytes are those of the portable MD5.
//
// MD5 runs one block after the other, so one file's digest cannot go
// faster than one core's MD5; the files of several channels can. Whole
// blocks of every digest wait in a process-wide set of lanes, and the
// writer that fills the set runs them all at once, eight files in the
// vector unit's lanes (AVX2), on its own thread: no thread of its own, no
// wake-ups. A digest whose waiting bytes reach a cap runs at once with
// whatever waits beside it, so memory stays bounded; a lone channel runs
// alone through libcrypto's MD5.
//
// Threads: each object belongs to one thread at a time (the writer's
// owner); the lanes are shared under one lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/QvMD5.h"

class CRecordDigest {
 public:
  // Bytes a digest collects before it offers them to the lanes, and the
  // most it lets wait there.
  static constexpr size_t kOfferBytes = 32 * 1024;
  static constexpr size_t kMaxWaitingBytes = 4 * kOfferBytes;
  // Pieces at least this large go to the lanes without gathering.
  static constexpr size_t kDirectBytes = 4096;

  CRecordDigest();
  ~CRecordDigest();
  CRecordDigest(const CRecordDigest&) = delete;
  CRecordDigest& operator=(const CRecordDigest&) = delete;

  // Starts over with no bytes.
  void Start();
  void Update(const void* data, size_t n);
  // The bytes so far as a portable context, to be finished by its owner.
  qv::MD5_CTX Context();

  // The chaining values of one digest, and its whole blocks run so far.
  struct Lane {
    uint32_t state[4];
    uint64_t blocks;
  };
  // Runs `blocks` whole 64-byte blocks of up to eight lanes at once
  // (data[i] for lane i). Exposed for the tests and the benchmark.
  static void RunBlocks(Lane* const* lanes, const unsigned char* const* data, int count, size_t blocks);

 private:
  friend class CRecordDigestLanes;
  // Hands the whole blocks collected, then moreBytes (whole blocks) from
  // more, to the lanes.
  void Offer(const unsigned char* more, size_t moreBytes);

  Lane m_lane;
  std::vector<unsigned char> m_collected;  // owner's bytes not yet offered
  // Guarded by the lanes' lock: bytes offered and not yet run (whole
  // blocks), and whether this digest stands in the set.
  std::vector<unsigned char> m_waiting;
  bool m_inSet;
};
