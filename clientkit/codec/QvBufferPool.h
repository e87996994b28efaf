// QvBufferPool: reusable memory blocks behind the decoders' input queues.
// Block sizes are the minimum doubled until the request fits; a freed block
// stays in its slot for the next request of a similar size, so a steady
// stream allocates nothing per frame. Only destruction frees memory.
// Thread-safe: a decoder's owner allocates as it queues a frame, the
// worker frees the block once decoded; both under m_cs.
#pragma once

#include <cstddef>
#include <vector>

#include "base/Types.h"
#include "clientkit/platform/CriticalSection.h"

namespace clientkit {

class QvBufferPool {
 public:
  // A slot count below 1 or a maximum below the minimum gives a pool that
  // serves nothing.
  QvBufferPool(int slots, int minBlock, int maxBlock);
  virtual ~QvBufferPool();
  QvBufferPool(const QvBufferPool&) = delete;
  QvBufferPool& operator=(const QvBufferPool&) = delete;

  // A block of at least size bytes, or null.
  BYTE* Alloc(int size);
  // Gives a block of this pool back; any other pointer is left alone.
  void Free(BYTE* block);

  // For tests and statistics: the slot a block lives in and its capacity.
  int SlotOf(const BYTE* block);
  int CapacityOf(int slot);

 private:
  struct Slot {
    BYTE* mem = nullptr;
    int capacity = 0;
    bool inUse = false;
  };

  CCriticalSection m_cs;
  int m_slotCount;
  int m_minBlock;
  int m_maxBlock;
  std::vector<Slot> m_slots;
  int m_highWater = 0;
};

}  // namespace clientkit
