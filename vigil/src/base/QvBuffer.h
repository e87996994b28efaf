// CQvBuffer: a growable byte buffer with a fill length. Growth doubles the
// capacity (from 1024 for a buffer without storage) and never passes 8 MiB;
// bytes can be dropped from the front. Stream readers collect frames in it and
// the record-file tail derives from it.
//
// No lock: one thread at a time, or under the owner's lock. GetBuf() points
// into storage that the buffer owns; it moves when the buffer grows.
#pragma once

#include "base/Types.h"

class CQvBuffer {
 public:
  // Growth never takes the capacity past this.
  static constexpr int kMaxSize = 0x800000;

  CQvBuffer();
  // Capacity size (taken as given, even past kMaxSize; a negative size or a
  // failed allocation gives no storage), length 0.
  CQvBuffer(int size, BOOL fKeepData);
  virtual ~CQvBuffer();
  CQvBuffer(const CQvBuffer&) = delete;
  CQvBuffer& operator=(const CQvBuffer&) = delete;

  // Releases any old storage and starts again as the sizing constructor does.
  // FALSE for a negative size or a failed allocation (then no storage).
  BOOL Create(int size, BOOL fKeepData);

  // Makes the capacity at least sizeRequired by doubling. FALSE, with nothing
  // changed, when that would pass kMaxSize or the allocation fails. With the
  // keep-data flag clear, growth does not carry the held bytes over.
  BOOL Enlarge(int sizeRequired);

  // Adds sizeData bytes behind the held ones, growing as needed. FALSE, with
  // nothing appended, when growth fails or pData is null with a positive
  // size. A zero or negative size appends nothing and gives TRUE.
  BOOL Append(const BYTE* pData, int sizeData);

  // Removes sizeToDrop bytes from the front. FALSE, changing nothing, for a
  // negative count or one above the length.
  BOOL Drop(int sizeToDrop);

  int GetLen() const { return m_pos; }
  BYTE* GetBuf() { return m_buf; }
  // Length 0; the storage stays.
  void Reset() { m_pos = 0; }

 protected:
  // Invariant: 0 <= m_pos <= m_size; m_size <= kMaxSize once grown.
  BOOL m_fKeepData;  // growth carries the held bytes over
  BYTE* m_buf;       // array new; null when there is no storage
  int m_size;        // capacity
  int m_pos;         // fill length
};
