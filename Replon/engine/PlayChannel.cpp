// One channel of the playback engine: its reads and its decoder.
#include "Replon/engine/PlayChannel.h"

#include <iterator>

namespace replon {

bool CPlayChannel::CanPull() const { return source && decoder; }

bool CPlayChannel::PullFrame() { return CanPull() && reader.PullFrame(*source); }

bool CPlayChannel::PullPicture() { return CanPull() && reader.PullPicture(*source); }

void CPlayChannel::CompletePicture() {
  if (CanPull()) reader.CompletePicture(*source);
}

void CPlayChannel::WaitDecoder() {
  // Answered once the decoder's input queue is empty; at once without a worker.
  if (decoder) decoder->CallWorker(clientkit::kDecoderRequestDrain);
}

size_t CPlayChannel::Buffered() {
  // The queue first: a picture the worker decodes meanwhile counts twice,
  // never not at all.
  int pictures = 0;
  if (decoder) decoder->GetQueueCount(nullptr, &pictures);
  return decoded.Size() + static_cast<size_t>(pictures);
}

void CPlayChannel::FlushDecoder() {
  if (decoder) decoder->Flush();
}

void CPlayChannel::CloseDecoder() {
  if (!decoder) return;
  decoder->Stop();
  decoder->Flush();
  decoder->Close();
  decoder.reset();
}

size_t CPlayChannel::Flush() {
  WaitDecoder();
  const size_t dropped = decoded.Size();
  decoded.Clear();
  packets.Clear();
  reader.DropHeld();
  return dropped;
}

void CPlayChannel::PutPicture(FrameRecord r, bool reverse) {
  clientkit::CCritSecLock lock(decoded.lock);
  std::deque<FrameRecord>& list = decoded.frames;
  const uint32_t before = decoded.arrivals;
  r.order = ++decoded.arrivals;
  if (!reverse) {
    list.push_back(std::move(r));
    return;
  }
  // In time order. A picture decoded again (a refill ends on the key
  // picture after it) takes its own place; one stamped like others (a
  // camera's burst) goes right after the one decoded before it, or
  // else before them: they came of a later group, decoded first.
  auto at = list.end();
  bool placed = false;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->time < r.time) continue;
    if (it->SameDecodedPicture(r)) {
      *it = std::move(r);
      return;
    }
    if (!placed && at == list.end()) at = it;
    if (it->time > r.time) break;
    if (it->order == before) {
      at = std::next(it);
      placed = true;
    }
  }
  list.insert(at, std::move(r));
}

int32_t CPlayChannel::NextDecodedAfter(int32_t clock) {
  clientkit::CCritSecLock lock(decoded.lock);
  for (const FrameRecord& f : decoded.frames) {
    if (f.time > clock) return f.time;
  }
  return -1;
}

}  // namespace replon
