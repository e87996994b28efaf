// STAND-IN: the I/O-box driver replaces this file.
#include "IODevice/IOBOXManager.h"

#include "base/QvAssert.h"

void CIOBOXManager::AddIOBOX(EIOType type, DWORD dwDeviceID, const char* address, int port, int addressId) {
  std::lock_guard<std::mutex> g(m_lock);
  m_boxes.push_back(Box{type, dwDeviceID, address ? address : "", port, addressId});
}

void CIOBOXManager::ReleaseAllIOBOX() {
  std::lock_guard<std::mutex> g(m_lock);
  m_boxes.clear();
  ++m_releases;
}

const CIOBOXManager::Box* CIOBOXManager::Find(DWORD id) const {
  for (const Box& b : m_boxes)
    if (b.id == id) return &b;
  return nullptr;
}

int CIOBOXManager::GetInputPinCount(DWORD id) {
  std::lock_guard<std::mutex> g(m_lock);
  const Box* b = Find(id);
  if (b != nullptr && b->type == EIOTRPC24) return 0;
  if (b != nullptr && b->type == EIOTRPC26) return 16;
  if (b != nullptr && b->type == EIOTRPC28) return 4;
  QV_ASSERT_FAILF("no I/O box %u", static_cast<unsigned>(id));
  return 0;
}

int CIOBOXManager::GetOutputPinCount(DWORD id) {
  std::lock_guard<std::mutex> g(m_lock);
  const Box* b = Find(id);
  if (b != nullptr && b->type == EIOTRPC24) return 16;
  if (b != nullptr && b->type == EIOTRPC26) return 0;
  if (b != nullptr && b->type == EIOTRPC28) return 4;
  QV_ASSERT_FAILF("no I/O box %u", static_cast<unsigned>(id));
  return 0;
}

void CIOBOXManager::SetOutput(DWORD id, int pin, BOOL on) {
  std::lock_guard<std::mutex> g(m_lock);
  if (Find(id) == nullptr) QV_ASSERT_FAILF("output for unknown I/O box %u", static_cast<unsigned>(id));
  m_commands.push_back(Command{id, pin, on});
}

std::vector<CIOBOXManager::Box> CIOBOXManager::GetBoxes() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_boxes;
}

std::vector<CIOBOXManager::Command> CIOBOXManager::GetCommands() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_commands;
}

int CIOBOXManager::ReleaseCount() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_releases;
}
