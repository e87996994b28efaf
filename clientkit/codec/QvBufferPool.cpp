/*
 * Hands out memory blocks from a fixed number of slots. Alloc picks a free slot, replaces its
 * memory if that is too small, and returns the address 4 bytes into it; Free and SlotOf find the
 * slot again by comparing that address. m_highWater is the highest slot used so far and bounds the
 * searches for reusable memory.
 */
#include "clientkit/codec/QvBufferPool.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace clientkit {

QvBufferPool::QvBufferPool(int slots, int minBlock, int maxBlock)
    : m_slotCount(slots), m_minBlock(minBlock), m_maxBlock(maxBlock) {
  // A slot count of 0 marks the pool as unusable; Alloc tests it before it indexes m_slots.
  if (slots < 1 || minBlock < 1 || maxBlock < minBlock) {
    m_slotCount = 0;
    return;
  }
  try {
    m_slots.resize(static_cast<size_t>(slots));
  } catch (const std::bad_alloc&) {
    m_slotCount = 0;
  }
}

QvBufferPool::~QvBufferPool() {
  for (Slot& s : m_slots) delete[] s.mem;
}

BYTE* QvBufferPool::Alloc(int size) {
  CCritSecLock lock(m_cs);
  if (m_slotCount == 0 || size < 0) return nullptr;
  const int64_t need = static_cast<int64_t>(size) + 4;
  if (need > m_maxBlock) return nullptr;
  // With a minimum of 1000 and a maximum of 3000, a need of 2500 doubles to 4000 and is refused,
  // although 2500 itself is below the maximum.
  int64_t block = m_minBlock;
  while (block < need) block *= 2;
  if (block > m_maxBlock) return nullptr;
  const int blockSize = static_cast<int>(block);

  int chosen = -1;
  // First choice is a block less than half wasted: for 8192 a slot of 8192 is taken, one of 16384
  // is left to the second pass. The third pass takes a free slot whatever its capacity.
  for (int i = 0; i <= m_highWater && chosen < 0; ++i) {
    const Slot& s = m_slots[i];
    if (!s.inUse && s.capacity >= blockSize && s.capacity - blockSize < s.capacity / 2) chosen = i;
  }
  for (int i = 0; i <= m_highWater && chosen < 0; ++i) {
    if (!m_slots[i].inUse && m_slots[i].capacity >= blockSize) chosen = i;
  }
  for (int i = 0; i < m_slotCount && chosen < 0; ++i) {
    if (!m_slots[i].inUse) chosen = i;
  }
  if (chosen < 0) return nullptr;

  Slot& s = m_slots[chosen];
  if (s.capacity < blockSize) {
    delete[] s.mem;
    s.mem = new (std::nothrow) BYTE[blockSize];
    // After a failed allocation the slot stays free with capacity 0, so a later call can try it
    // again.
    s.capacity = s.mem != nullptr ? blockSize : 0;
    if (s.mem == nullptr) return nullptr;
  }
  s.inUse = true;
  if (chosen > m_highWater) m_highWater = chosen;
  const int32_t index = chosen;
  memcpy(s.mem, &index, 4);
  return s.mem + 4;
}

void QvBufferPool::Free(BYTE* block) {
  if (block == nullptr) return;
  CCritSecLock lock(m_cs);
  // The slot is found by address before anything in front of the block is
  // read: a foreign pointer may have no readable bytes there.
  for (int i = 0; i <= m_highWater && i < m_slotCount; ++i) {
    Slot& s = m_slots[i];
    if (s.mem != nullptr && s.mem + 4 == block) {
      s.inUse = false;
      return;
    }
  }
}

int QvBufferPool::SlotOf(const BYTE* block) {
  CCritSecLock lock(m_cs);
  for (int i = 0; i < m_slotCount; ++i) {
    if (m_slots[i].mem != nullptr && m_slots[i].mem + 4 == block) return i;
  }
  return -1;
}

int QvBufferPool::CapacityOf(int slot) {
  CCritSecLock lock(m_cs);
  return slot >= 0 && slot < m_slotCount ? m_slots[slot].capacity : -1;
}

}  // namespace clientkit
