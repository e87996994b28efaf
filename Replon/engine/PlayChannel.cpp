// One channel of the playback engine: its reads, seeks and steps, and its decoder.
#include "Replon/engine/PlayChannel.h"

#include "Replon/render/D3DSystem2.h"
#include "clientkit/platform/MessageBus.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace replon {

void CPlayChannel::Open(std::unique_ptr<C264DataSource> src, std::unique_ptr<clientkit::CAVDecoder> dec,
                        CD3DSystem2& renderer, clientkit::AVDecodeCallBack callback, void* context) {
  int w = 0, h = 0;
  dec->GetVideoSize(&w, &h);
  m_width = w;
  m_height = h;
  if (renderer.IsInitialised() && w > 0 && h > 0) renderer.CreateChannelSurface(m_displaySlot, w, h);
  dec->SetCallBack(callback, context);
  dec->Start();
  renderer.ClearChannelSurface(m_displaySlot);
  src->Play();
  m_source = std::move(src);
  m_endOfData = false;
  m_decoder = std::move(dec);
  m_open = true;
  m_seekTime = 0;
  m_shownTime = 0;
}

void CPlayChannel::Play(clientkit::AVDecodeCallBack callback, void* context) {
  m_decoder->SetCallBack(callback, context);
  // A decoder already running is left to it: starting it again begins its
  // codec anew under the frames it is working on. The drain answer tells
  // whether its worker runs.
  if (m_decoder->CallWorker(clientkit::kDecoderRequestDrain) != 0) m_decoder->Start();
  m_source->Play();
}

bool CPlayChannel::Close(CD3DSystem2& renderer, FrameList& audio) {
  if (!m_source) return false;
  m_open = false;
  m_source->Stop();
  CloseDecoder();
  m_source.reset();
  m_camera = 0;
  m_width = 0;
  m_height = 0;
  m_endOfData = false;
  m_stream = false;
  Flush(audio);
  {
    // GetFrameBitmap reads it from the caller's thread.
    clientkit::CCritSecLock lock(m_decoded.lock);
    m_lastFrame = FrameRecord();
  }
  m_waiting = false;
  renderer.DestroyChannelSurface(m_displaySlot);
  return true;
}

bool CPlayChannel::IsShown(int playMode, int selected) const {
  return m_open.load() && (playMode == kModeBrowse || m_number == selected);
}

bool CPlayChannel::CanPull() const { return m_source && m_decoder; }

bool CPlayChannel::PullFrame() { return CanPull() && m_reader.PullFrame(*m_source); }

bool CPlayChannel::PullPicture() {
  const int32_t before = m_lastPullTime;
  if (!CanPull() || !m_reader.PullPicture(*m_source)) return false;
  m_pullStep = m_lastPullTime - before;
  return true;
}

void CPlayChannel::CompletePicture() {
  if (CanPull()) m_reader.CompletePicture(*m_source);
}

void CPlayChannel::WaitDecoder() const {
  // Answered once the decoder's input queue is empty; at once without a worker.
  if (m_decoder) m_decoder->CallWorker(clientkit::kDecoderRequestDrain);
}

size_t CPlayChannel::Buffered() {
  // The queue first: a picture the worker decodes meanwhile counts twice,
  // never not at all.
  int pictures = 0;
  if (m_decoder) m_decoder->GetQueueCount(nullptr, &pictures);
  return m_decoded.Size() + static_cast<size_t>(pictures);
}

void CPlayChannel::FlushDecoder() {
  if (m_decoder) m_decoder->Flush();
}

void CPlayChannel::CloseDecoder() {
  if (!m_decoder) return;
  m_decoder->Stop();
  m_decoder->Flush();
  m_decoder->Close();
  m_decoder.reset();
}

void CPlayChannel::Flush(FrameList& audio) {
  WaitDecoder();
  m_unseen += static_cast<int>(m_decoded.Size());
  m_decoded.Clear();
  m_packets.Clear();
  m_reader.DropHeld();
  audio.Clear();
}

bool CPlayChannel::RecreateDecoder(const DecoderMaker& make, clientkit::AVDecodeCallBack callback, void* context) {
  if (!m_source) return false;
  WaitDecoder();
  CloseDecoder();
  m_decoder = make(m_source->Tag());
  if (!m_decoder) return false;
  m_decoder->Open(m_source->HeaderArea(), static_cast<int>(m_source->HeaderSize()));
  m_decoder->SetCallBack(callback, context);
  return m_decoder->Start() != FALSE;
}

bool CPlayChannel::Feed(const BYTE* data, const FrameDesc& desc, const std::vector<int32_t>& times,
                        const DecoderMaker& make, clientkit::AVDecodeCallBack callback, void* context) {
  m_lastPullTime = desc.lTimeStamp;
  m_readSinceTick = true;
  if (desc.wFlag & 1) {
    if (!RecreateDecoder(make, callback, context)) return false;
    m_newStreamHeader = true;
  }
  return Deliver(data, desc, times);
}

int CPlayChannel::LensPosition() const {
  int pos = -1;
  if (!m_source || !m_source->GetImmerVisionCameraPosition(pos)) pos = -1;
  return pos;
}

bool CPlayChannel::Deliver(const BYTE* data, const FrameDesc& desc, const std::vector<int32_t>& times) {
  if (m_packetSink) {
    m_packetSink(data, desc.lSize, times);
    return true;
  }
  if (desc.nVideoFrame > 0) m_decoder->SetOption("Interlace", m_source->IsInterlaced() ? 1 : 0);
  const std::vector<DWORD> stamps(times.begin(), times.end());
  return m_decoder->InputData(data, desc.lSize, 1, stamps) != FALSE;
}

bool CPlayChannel::NoFrame(int rc) {
  if (rc == kFrameEnd) return true;
  if (m_source->EndOfData()) m_endOfData = true;
  return false;
}

bool CPlayChannel::SeekSource(int32_t time) {
  m_seekTime = time;
  int32_t reached = time;
  m_reader.DropHeld();  // read before the seek
  const bool ok = m_source->Seek(reached);
  m_seekTime = reached;
  if (ok) m_endOfData = false;
  return ok;
}

void CPlayChannel::Seek(int32_t time, bool precise, bool switchMode, const TickView& view, int32_t& showFrom) {
  if (!m_source || time < 0 || time > view.end) return;
  ++m_seeks;
  if (!SeekSource(time)) {
    clientkit::PostMessage(view.notify, kMsgEndOfData, static_cast<clientkit::WPARAM>(m_number), 0);
    return;
  }
  if (precise) {
    DecodeUntil(time, switchMode && view.dropMode != 2, view.dropMode);
    showFrom = time;
  } else {
    // Keeping key frames only, the source reads on from the key picture
    // after the one it reached: that one is read as it stands, or a seek
    // to the clock shows nothing due and is made again every tick.
    const bool keysOnly = view.dropMode == DS_DropBP;
    if (keysOnly) m_source->SetDropFrameMode(DS_Normal);
    DecodeOnePicture();
    if (keysOnly) m_source->SetDropFrameMode(DS_DropBP);
    showFrom = 0;
  }
}

void CPlayChannel::DecodeUntil(int32_t time, bool thin, int dropMode) {
  if (thin) m_source->SetDropFrameMode(DS_DropB);
  int failures = 0;
  while (!m_endOfData.load()) {
    if (!PullPicture()) {
      if (++failures > 5) break;
      continue;
    }
    if (m_lastPullTime >= time) break;
  }
  CompletePicture();
  if (thin) m_source->SetDropFrameMode(static_cast<DS_DropMode>(dropMode));
}

void CPlayChannel::DecodeOnePicture() {
  PullPicture();
  CompletePicture();
  WaitDecoder();
}

namespace {

// Steps look this many pictures ahead, and refill this many groups back.
constexpr int kStepPictures = 64;
constexpr int kStepGroups = 3;

// Where in a forward list the picture after `shown` lies, -1 while it is
// not decoded (pictures stamped alike lie in the order decoded). With `known` the picture shown itself, else only its
// time. Taken from this list, the pictures stamped like it are later ones; in a list decoded `anew` they may be the
// picture itself and earlier ones.
long NextIn(const std::deque<FrameRecord>& frames, const FrameRecord& shown, bool known, int32_t time, bool anew) {
  long tied = -1;
  for (size_t i = 0; i < frames.size(); ++i) {
    const FrameRecord& f = frames[i];
    if (f.time < time || (f.time == time && !known)) continue;
    if (f.time > time) return tied >= 0 && !anew ? tied : static_cast<long>(i);
    if (f.SameDecodedPicture(shown)) return i + 1 < frames.size() ? static_cast<long>(i + 1) : -1;
    if (tied < 0) tied = static_cast<long>(i);
  }
  return anew ? -1 : tied;
}

// Where in a backward list (in time order) the picture before `shown`
// lies, -1 for none. Those stamped like it, but for itself, are earlier.
long PreviousIn(const std::deque<FrameRecord>& frames, const FrameRecord& shown, bool known, int32_t time) {
  long before = -1;
  for (size_t i = 0; i < frames.size(); ++i) {
    const FrameRecord& f = frames[i];
    if (f.time > time || (f.time == time && !known)) break;
    if (known && f.SameDecodedPicture(shown)) return static_cast<long>(i) - 1;
    before = static_cast<long>(i);
  }
  return before;
}

}  // namespace

bool CPlayChannel::NextPicture(bool anew, int32_t& time) {
  const int32_t shown = m_shownTime.load();
  const FrameRecord& last = m_lastFrame;
  const bool known = !last.Empty() && last.time == shown;
  const auto take = [&]() {
    WaitDecoder();
    clientkit::CCritSecLock lock(m_decoded.lock);
    std::deque<FrameRecord>& frames = m_decoded.frames;
    const long at = NextIn(frames, last, known, shown, anew);
    if (at < 0) return false;
    // What lies before it is never shown forward.
    frames.erase(frames.begin(), frames.begin() + at);
    time = frames.front().time;
    return true;
  };
  for (int n = 0; n <= kStepPictures; ++n) {
    if (take()) return true;
    if (m_endOfData.load() || !PullPicture()) {
      // What was fed last decodes once its picture is whole.
      CompletePicture();
      return take();
    }
    CompletePicture();
  }
  return false;
}

bool CPlayChannel::TakePrevious(int32_t& time) {
  const int32_t shown = m_shownTime.load();
  const bool known = !m_lastFrame.Empty() && m_lastFrame.time == shown;
  WaitDecoder();
  clientkit::CCritSecLock lock(m_decoded.lock);
  std::deque<FrameRecord>& frames = m_decoded.frames;
  const long at = PreviousIn(frames, m_lastFrame, known, shown);
  if (at < 0) return false;
  // What lies after it is never shown backward.
  frames.erase(frames.begin() + at + 1, frames.end());
  time = frames.back().time;
  return true;
}

bool CPlayChannel::PreviousPicture(const TickView& view, int32_t& time, int32_t& showFrom) {
  for (int n = 0; n <= kStepGroups; ++n) {
    if (TakePrevious(time)) return true;
    // The group before the key picture reached last.
    const int32_t key = m_seekTime.load();
    if (key <= 0) return false;
    Seek(key - 5, true, false, view, showFrom);
    if (m_seekTime.load() >= key) return false;  // nothing earlier
  }
  return false;
}

CPlayChannel::TakenDue CPlayChannel::TakeDueForward(const TickView& view,
                                                    const std::function<bool(const FrameRecord&)>& stopsSearch) {
  TakenDue taken;
  clientkit::CCritSecLock lock(m_decoded.lock);
  std::deque<FrameRecord>& list = m_decoded.frames;
  // A tick that passes the end still shows the pictures due by it:
  // the last one may lie less than a tick before the end.
  const bool pastEnd = static_cast<uint32_t>(view.clock) > static_cast<uint32_t>(view.end) && !view.fastSearch;
  while (!list.empty()) {
    FrameRecord& f = list.front();
    if ((f.time > 0 && f.time > view.end) || (pastEnd && f.time <= 0)) {
      list.clear();
      m_endOfData = true;
      break;
    }
    if (f.time > view.clock) {
      taken.gap = true;
      taken.gapAt = f.time;
      break;
    }
    if (f.time >= view.showFrom) {
      if (taken.fresh) ++m_unseen;  // the one before it was never drawn
      taken.fresh = true;
    }
    m_lastFrame = std::move(f);
    list.pop_front();
    if (taken.fresh && view.stepOnly) break;  // those stamped like it are steps of their own
    // A hit that stops the search leaves the later pictures waiting,
    // so the player pauses at the hit.
    if (stopsSearch && m_lastFrame.time >= view.showFrom && stopsSearch(m_lastFrame)) break;
  }
  // Those still unread behind the buffer limit may be due by the end too:
  // the channel ends once a tick finds none read since the one before.
  if (pastEnd && list.empty() && !m_readSinceTick.exchange(false)) m_endOfData = true;
  return taken;
}

CPlayChannel::Shown CPlayChannel::ShowDue(const TickView& view, const DueSteps& steps, int32_t& showFrom) {
  Shown shown;
  const int32_t clock = view.clock;
  const bool ending = m_endOfData.load() || static_cast<uint32_t>(clock) > static_cast<uint32_t>(view.end);
  const bool runsOn = steps.playing && !ending;
  if (!runsOn) WaitDecoder();
  // Only a gap reported on an earlier tick is over when a picture comes:
  // the picture in front of a gap found now does not end it.
  const bool wasWaiting = m_waiting.load();
  bool fresh = false;
  if (steps.reverse) {
    fresh = TakeDueBackward(view, showFrom);
  } else {
    TakenDue taken = TakeDueForward(view, steps.stopsSearch);
    // What is still due by the clock is read and taken on this tick, the
    // newest shown (a stall's backlog is stamped all at once).
    for (int round = 0; runsOn && !taken.gap && round < kDueRounds && PullDue(clock); ++round) {
      const TakenDue more = TakeDueForward(view, steps.stopsSearch);
      if (more.fresh && taken.fresh) ++m_unseen;
      taken.fresh = taken.fresh || more.fresh;
      taken.gap = more.gap;
      taken.gapAt = more.gapAt;
    }
    shown.burst = runsOn && InBurst(clock);
    if (taken.gap && steps.gap) steps.gap(taken.gapAt);
    fresh = taken.fresh;
  }
  shown.ended = m_endOfData.load() && m_decoded.Size() == 0;
  if ((!fresh && !steps.redraw) || m_lastFrame.Empty()) return shown;
  if (steps.draw) steps.draw(m_lastFrame);
  MarkShown();
  shown.drawn = true;
  shown.gapOver = !steps.redraw && EndGap(wasWaiting);
  return shown;
}

bool CPlayChannel::PrepareDraw(const FrameRecord& frame, std::vector<BYTE>& copy, CD3DSystem2& renderer,
                               Drawable& drawable) {
  const int w = frame.width;
  int h = frame.height;
  if (w <= 0 || h <= 0) return false;
  if (frame.picture) {
    drawable.picture = frame.picture;
    h = std::min(h, DrawnHeight(w, h));
    if (drawable.picture.width < w || drawable.picture.height < h) return false;
    drawable.picture.width = w;
    drawable.picture.height = h;
  } else {
    if (frame.data.size() < static_cast<size_t>(w) * h * 3 / 2) return false;
    drawable.bytes = TrimPicture(frame, copy, h);
  }
  FitSurface(renderer, w, h);
  drawable.width = w;
  drawable.height = h;
  return true;
}

bool CPlayChannel::InBurst(int32_t clock) const {
  return CanPull() && !m_endOfData.load() && m_pullStep >= 0 && m_pullStep <= kAlikeMs && m_lastPullTime <= clock;
}

bool CPlayChannel::PullDue(int32_t clock) {
  if (!InBurst(clock)) return false;
  int queued = 0;
  m_decoder->GetQueueCount(nullptr, &queued);
  if (queued > 0) return false;  // a worker behind: this tick does not wait on it
  bool read = false;
  while (InBurst(clock) && Buffered() < kMaxDecoded && PullPicture()) read = true;
  if (read) CompletePicture();
  return read;
}

void CPlayChannel::FeedToFirstPicture() {
  if (!CanPull() || m_endOfData.load() || !m_lastFrame.Empty() || Buffered() > 0) return;
  bool read = false;
  for (size_t n = 0; n < kMaxDecoded && !m_endOfData.load() && PullPicture(); ++n) read = true;
  if (read) CompletePicture();
}

bool CPlayChannel::TakeDueBackward(const TickView& view, int32_t& showFrom) {
  // Refill one key-frame group before the last reached.
  if (m_decoded.Size() < kMaxDecoded && m_seekTime > 0) {
    const int32_t key = m_seekTime.load();
    Seek(key - 5, true, false, view, showFrom);
    // No key picture before the one reached (the recording begins
    // after the range): nothing earlier to refill from.
    if (m_seekTime.load() >= key) m_seekTime = 0;
  }
  const int32_t clock = view.clock;
  bool fresh = false;
  clientkit::CCritSecLock lock(m_decoded.lock);
  std::deque<FrameRecord>& list = m_decoded.frames;
  while (!list.empty()) {
    FrameRecord& f = list.back();
    if (f.time <= 0) {
      // Nothing earlier to show: the channel has ended (and is
      // counted so), as at the range end forward.
      list.clear();
      m_endOfData = true;
      break;
    }
    if (f.time < clock) break;
    m_lastFrame = std::move(f);
    list.pop_back();
    fresh = true;
    if (view.stepOnly) break;
  }
  // Nothing left and nothing earlier to refill from.
  if (list.empty() && m_seekTime.load() <= 0) m_endOfData = true;
  return fresh;
}

bool CPlayChannel::IsGap(int32_t next, int32_t clock, float speed) {
  const uint32_t threshold = speed > 1.0f ? static_cast<uint32_t>(speed * 1250) : 10000;
  return static_cast<uint32_t>(next - clock) > threshold;
}

int32_t CPlayChannel::Lag(int32_t clock, bool reverse) const {
  // Backward the picture shown lies at or after the clock, which is no lag.
  return reverse ? m_shownTime.load() - clock : clock - m_shownTime.load();
}

bool CPlayChannel::TakePreview(int32_t showFrom, int32_t clock) {
  // The picture reached is on screen once one at or after it and due
  // by the clock was drawn: the next one stays for the next step.
  if (!m_lastFrame.Empty() && m_lastFrame.time >= showFrom && m_lastFrame.time <= clock) return false;
  clientkit::CCritSecLock lock(m_decoded.lock);
  for (const FrameRecord& f : m_decoded.frames) {
    if (f.time >= showFrom) {
      // Drawn already: a paused picture is not drawn again and again.
      const bool found = m_lastFrame.Empty() || f.time != m_lastFrame.time;
      if (found) m_lastFrame = f;
      return found;
    }
  }
  return false;
}

const BYTE* CPlayChannel::TrimPicture(const FrameRecord& frame, std::vector<BYTE>& copy, int& height) const {
  const int w = frame.width;
  const BYTE* pic = frame.data.data();
  // Every plane, not just the length, or the chroma planes would start in
  // the luma.
  const int nh = DrawnHeight(w, height);
  if (nh == height) return pic;
  const int h = height;
  copy.resize(static_cast<size_t>(w) * nh * 3 / 2);
  const size_t y = static_cast<size_t>(w) * h, yn = static_cast<size_t>(w) * nh;
  const size_t c = static_cast<size_t>(w / 2) * (h / 2), cn = static_cast<size_t>(w / 2) * (nh / 2);
  memcpy(copy.data(), pic, yn);
  memcpy(copy.data() + yn, pic + y, cn);
  memcpy(copy.data() + yn + cn, pic + y + c, cn);
  height = nh;
  return copy.data();
}

int CPlayChannel::DrawnHeight(int w, int h) const {
  return w == 176 && h == 128 && m_source && m_source->Tag() == "4HKH" ? 120 : h;
}

void CPlayChannel::FitSurface(CD3DSystem2& renderer, int w, int h) {
  if (w == m_width.load() && h == m_height.load()) return;
  if (!renderer.CreateChannelSurface(m_displaySlot, w, h)) return;
  m_width = w;
  m_height = h;
  if (renderer.IsZoomed(m_displaySlot)) renderer.ClearZoom(m_displaySlot);
}

void CPlayChannel::MarkShown() {
  m_shownTime = m_lastFrame.time;
  m_frameRate = m_lastFrame.rate;
}

bool CPlayChannel::EndGap(bool wasWaiting) {
  // A gap found on this tick is not ended by the picture in front of it.
  if (!wasWaiting || !m_waiting.load()) return false;
  m_waiting = false;
  return true;
}

int32_t CPlayChannel::HoldLast() {
  // Sought past the data, the last pictures decoded are not shown yet;
  // the decoder may still be putting them out.
  WaitDecoder();
  clientkit::CCritSecLock lock(m_decoded.lock);
  std::deque<FrameRecord>& list = m_decoded.frames;
  if (!list.empty()) {
    m_lastFrame = std::move(list.back());
    list.clear();
  }
  if (m_lastFrame.Empty()) return -1;
  m_shownTime = m_lastFrame.time;
  return m_lastFrame.time;
}

bool CPlayChannel::OnFrame(const BYTE* data, int size, const clientkit::AVFrameInfo& info, int channels, int rate,
                           int maxWidth, bool reverse, FrameList* audio) {
  if (!data || size <= 0) return false;
  if (info.word[0] == 1) {
    const int w = static_cast<int>(info.word[2]), h = static_cast<int>(info.word[3]);
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return false;
    const size_t need = static_cast<size_t>(w) * h * 3 / 2;
    if (static_cast<size_t>(size) < need) return false;
    FrameRecord r;
    r.time = static_cast<int32_t>(info.word[6]);
    r.rate = static_cast<int>(info.word[4]);
    if (w > maxWidth && maxWidth > 0) {
      const int nw = maxWidth & ~1;
      const int nh = static_cast<int>(static_cast<int64_t>(h) * nw / w) & ~1;
      if (!m_scaler) m_scaler.reset(new clientkit::Cswscale(4096, false));
      r.data.resize(static_cast<size_t>(nw) * nh * 3 / 2);
      if (nh <= 0 || m_scaler->Scale(data, w, h, r.data.data(), nw, nh) < 0) return false;
      r.width = nw;
      r.height = nh;
    } else {
      r.data.assign(data, data + need);
      r.width = w;
      r.height = h;
    }
    PutPicture(std::move(r), reverse);
    return true;
  }
  if (!audio) return false;
  FrameRecord a;
  a.data.assign(data, data + size);
  a.time = static_cast<int32_t>(info.word[6]);
  a.width = channels > 0 ? channels : 1;
  a.height = rate > 0 ? rate : 16000;
  a.rate = info.word[3] ? static_cast<int>(info.word[3]) : 16;
  clientkit::CCritSecLock lock(m_decoded.lock);
  clientkit::CCritSecLock audioLock(audio->lock);
  audio->frames.push_back(std::move(a));
  return false;
}

bool CPlayChannel::OnPicture(const clientkit::CDecodedPicture& picture, const clientkit::AVFrameInfo& info,
                             int maxWidth, bool reverse) {
  const int w = picture.width, h = picture.height;
  if (!picture || w > 8192 || h > 8192) return false;
  FrameRecord r;
  r.time = static_cast<int32_t>(info.word[6]);
  r.rate = static_cast<int>(info.word[4]);
  r.width = w;
  r.height = h;
  r.picture = picture;
  if (w > maxWidth && maxWidth > 0) {
    // The scaler reads rows without gaps: the rare wide picture is copied.
    r.OwnBytes();
    clientkit::AVFrameInfo sized = info;
    sized.word[0] = 1;
    sized.word[2] = static_cast<DWORD>(w);
    sized.word[3] = static_cast<DWORD>(h);
    return OnFrame(r.data.data(), static_cast<int>(r.data.size()), sized, 0, 0, maxWidth, reverse, nullptr);
  }
  PutPicture(std::move(r), reverse);
  return true;
}

void CPlayChannel::PutPicture(FrameRecord r, bool reverse) {
  clientkit::CCritSecLock lock(m_decoded.lock);
  std::deque<FrameRecord>& list = m_decoded.frames;
  const uint32_t before = m_decoded.arrivals;
  r.order = ++m_decoded.arrivals;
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
  clientkit::CCritSecLock lock(m_decoded.lock);
  for (const FrameRecord& f : m_decoded.frames) {
    if (f.time > clock) return f.time;
  }
  return -1;
}

FrameRecord CPlayChannel::CopyLastPicture() const {
  clientkit::CCritSecLock lock(m_decoded.lock);
  return m_lastFrame;
}

std::vector<FrameRecord> CPlayChannel::CopyHeldPictures() const {
  clientkit::CCritSecLock lock(m_decoded.lock);
  std::vector<FrameRecord> held(m_decoded.frames.begin(), m_decoded.frames.end());
  if (!m_lastFrame.Empty()) held.push_back(m_lastFrame);
  return held;
}

void CPlayChannel::SetDropMode(int mode) {
  if (m_source) m_source->SetDropFrameMode(static_cast<DS_DropMode>(mode));
}

void CPlayChannel::HoldAtEnd() {
  m_reader.DropHeld();
  m_endOfData = true;
}

void CPlayChannel::ForgetTimes() {
  m_seekTime = 0;
  m_shownTime = 0;
}

void CPlayChannel::WireReader(CPictureReader::Feed feed, CPictureReader::NoFrame noFrame) {
  m_reader.Wire(std::move(feed), std::move(noFrame));
}

void CPlayChannel::ReplaceSource(std::unique_ptr<C264DataSource> source, FrameList& audio) {
  FlushDecoder();
  Flush(audio);
  m_source = std::move(source);
  m_endOfData = false;
}

void CPlayChannel::DecodeAsRead(const BYTE* frame, int length, const std::vector<int32_t>& times) {
  if (!m_decoder) return;
  const std::vector<DWORD> t(times.begin(), times.end());
  m_decoder->InputData(frame, length, 1, t);
  WaitDecoder();
}

void CPlayChannel::SetFiles(const std::vector<std::string>& files) { m_files = files; }

}  // namespace replon
