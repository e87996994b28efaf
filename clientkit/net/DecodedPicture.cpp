#include "clientkit/net/DecodedPicture.h"

namespace clientkit {

CDecodedPicture CPicturePool::Take(int width, int height, BYTE** bits) {
  const size_t luma = static_cast<size_t>(width) * height;
  // A row and a vector width more: a reader of an odd size's last chroma
  // row, and vector loads past a row's end, stay inside.
  const size_t bytes = luma * 3 / 2 + static_cast<size_t>(width) + 64;
  std::unique_ptr<std::vector<BYTE>> buffer;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_idle.empty()) {
      buffer = std::move(m_idle.back());
      m_idle.pop_back();
    }
  }
  if (!buffer) buffer = std::make_unique<std::vector<BYTE>>();
  if (buffer->size() != bytes) buffer->resize(bytes);
  BYTE* data = buffer->data();
  // The pool may go before its last picture: the buffer then goes too.
  std::weak_ptr<CPicturePool> pool = shared_from_this();
  CDecodedPicture p;
  p.keep = std::shared_ptr<const void>(buffer.release(), [pool](const void* b) {
    auto* v = static_cast<std::vector<BYTE>*>(const_cast<void*>(b));
    if (std::shared_ptr<CPicturePool> owner = pool.lock()) owner->Give(v);
    else delete v;
  });
  p.luma = data;
  p.cb = data + luma;
  p.cr = p.cb + luma / 4;
  p.lumaPitch = width;
  p.chromaPitch = width / 2;
  p.width = width;
  p.height = height;
  *bits = data;
  return p;
}

void CPicturePool::Give(std::vector<BYTE>* buffer) {
  std::unique_ptr<std::vector<BYTE>> b(buffer);
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_idle.size() < kKeep) m_idle.push_back(std::move(b));
}

size_t CPicturePool::Idle() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_idle.size();
}

}  // namespace clientkit
