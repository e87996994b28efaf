// CRecordDigest runs the record files' keyed digest over a file's bytes and
// hands its state over as a portable context for the keyed finish in the
// tail (qv::MD5::MD5Final, CQvFileTail::Encrypt and Decrypt): the digest
// bytes are those of the portable MD5.
//
// MD5 runs one block after the other, so one file's digest cannot go
// faster than one core's MD5; the files of several channels can. Whole
// blocks of every digest wait in a process-wide set of lanes, and the
// writer that fills the set runs them, eight files at a time in the vector
// unit's lanes (AVX2, with AVX-512VL where there is), on its own thread: no
// thread of its own, no wake-ups. A lane that runs dry takes the next file
// that waits; when too few are left to share the lanes, their blocks wait
// for the next run. A digest whose waiting bytes reach a cap runs at once,
// alone if need be, so memory stays bounded; a lone channel runs through
// libcrypto's MD5.
//
// Threads: each object belongs to one thread at a time (the writer's
// owner); the lanes are shared under one lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "base/QvMD5.h"

class CRecordDigest {
 public:
  // Bytes copied in (Update) gather into chunks of this size before they
  // wait in the lanes; the record writer hands over its buffer, of the same
  // size, without a copy (Take).
  static constexpr size_t kChunkBytes = 64 * 1024;
  // A digest with this much waiting runs at once; an I-frame fits, so it
  // waits to share the lanes instead of running alone.
  static constexpr size_t kMaxWaitingBytes = 4 * kChunkBytes;
  // Fewer files than this with blocks waiting run no faster in the lanes
  // than alone: they wait for more.
  static constexpr int kMinTogether = 3;

  CRecordDigest();
  ~CRecordDigest();
  CRecordDigest(const CRecordDigest&) = delete;
  CRecordDigest& operator=(const CRecordDigest&) = delete;

  // Starts over with no bytes.
  void Start();
  // Copies n bytes in.
  void Update(const void* data, size_t n);
  // Takes all of bytes, after those before, without copying them; bytes is
  // left empty, with room for a chunk.
  void Take(std::vector<unsigned char>& bytes);
  // The bytes so far as a portable context, to be finished by its owner.
  qv::MD5_CTX Context();

  // The chaining values of one digest, and its whole blocks run so far.
  struct Lane {
    uint32_t state[4];
    uint64_t blocks;
  };
  // How blocks run: one lane at a time (libcrypto), or eight at once in
  // the vector unit, with AVX2 alone or with AVX-512VL's rotation.
  enum class Unit { kOneLane, kAvx2, kAvx512 };
  // The fastest this processor has.
  static Unit BestUnit();
  // Runs `blocks` whole 64-byte blocks of every lane (data[i] for lane i),
  // eight at a time, on BestUnit() or on unit when that is not beyond it.
  // Exposed for the tests and the benchmark.
  static void RunBlocks(Lane* const* lanes, const unsigned char* const* data, int count, size_t blocks);
  static void RunBlocks(Lane* const* lanes, const unsigned char* const* data, int count, size_t blocks, Unit unit);

 private:
  friend class CRecordDigestLanes;
  // Whole blocks [pos, end) of bytes, not yet run.
  struct Segment {
    std::vector<unsigned char> bytes;
    size_t pos;
    size_t end;
  };
  // The lanes' lock held: queues the whole blocks of bytes (after the
  // unfinished block), keeps the rest as the unfinished block.
  void Queue(std::vector<unsigned char>&& bytes);
  // The lanes' lock held: a vector with room for a chunk, and one given back.
  std::vector<unsigned char> Recycled();
  void Recycle(std::vector<unsigned char>&& bytes);
  // The lanes' lock held: runs the lanes when enough waits.
  void Offered();

  // Owner only: bytes copied in and not yet queued, and the unfinished
  // block after the queued ones.
  std::vector<unsigned char> m_fill;
  unsigned char m_carry[64];
  size_t m_carryLen;
  // Guarded by the lanes' lock.
  Lane m_lane;
  std::deque<Segment> m_waiting;
  size_t m_waitingBytes;
  std::vector<std::vector<unsigned char>> m_free;  // chunks to use again
  bool m_inSet;                                    // stands in the set of digests with blocks waiting
};
