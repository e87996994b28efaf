// One export of a channel's cue range (CChannelExport).
#include "Replon/engine/ChannelExport.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

#include "clientkit/codec/PictureSize.h"
#include "clientkit/codec/lav/SliceStart.h"
#include "clientkit/platform/Clock.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/NameText.h"
#include "formats/PacketType.h"

namespace replon {

using clientkit::EndsWith;
using clientkit::Lower;

namespace {

// Jumps between pictures longer than this are cut from an export's time line.
constexpr uint32_t kGapMs = 3000;
// A source with nothing for now (the recorder's, over the network) is
// asked again this many times, 10 ms apart, before the export gives up.
constexpr int kExportMisses = 100;
// Frames a decoded export reads ahead before it looks at its pictures again.
constexpr int kReadAhead = 3;
// Intervals the decoded export measures the frame rate over before it opens
// a file: the recorder's arrival stamps jitter.
constexpr size_t kRateSample = 20;
// The frame rate of a file whose rate is not known.
constexpr float kDefaultFps = 30.0f;
// Set on an AVI encoder of a decoded export, as it always was; the encoder
// keeps it and writes nothing differently.
constexpr int kAviExportOption = 2;
// Audio blocks a quick export keeps waiting between two pulls.
constexpr size_t kQuickAudioBlocks = 10;

bool IsKeyPacket(DWORD type) { return type == 1 || type == 16385; }

// "Fail to initialize AVI file", with "ASF" for an ASF file's name.
std::string InitFailText(const std::string& name) {
  std::string text = PlayerText(kTextFailInitFile);
  const size_t at = text.find("AVI");
  if (EndsWith(Lower(name), ".asf") && at != std::string::npos) text.replace(at, 3, "ASF");
  return text;
}

// Caller holds the list's lock. The recorder stamps the pictures as they
// arrive: in bursts after a stall, and on a loaded machine early and late
// by turns, where the median interval lands on one side (38 ms for a
// 40 ms camera). The mean of the middle intervals is true to both: the
// shortest fifth (a burst, also one at the start that the span's mean
// would take for a faster camera) and the longest fifth (pictures
// missing, a stall) are left out.
float MeasureFrameRate(const std::deque<FrameRecord>& list) {
  std::vector<int32_t> gaps;
  for (size_t i = 1; i < list.size(); ++i) {
    if (list[i].time > list[i - 1].time) gaps.push_back(list[i].time - list[i - 1].time);
  }
  if (gaps.empty()) return 0.0f;
  std::sort(gaps.begin(), gaps.end());
  const size_t cut = gaps.size() / 5;
  double mean = 0;
  for (size_t i = cut; i < gaps.size() - cut; ++i) mean += gaps[i];
  mean /= static_cast<double>(gaps.size() - 2 * cut);
  return static_cast<float>(1000.0 / mean);
}

}  // namespace

// One file being written: its bytes and pictures so far, its time line
// (the first picture's offset from where the file resumes, the gaps cut
// out), and the running offset a of the audio blocks behind the picture
// they came with (v its time).
struct CChannelExport::File {
  bool opened = false;
  int width = 0, height = 0;  // of its pictures, once opened
  uint64_t written = 0;
  int frames = 0;
  bool firstPicture = true;
  int32_t prevU = 0;
  bool formatTaken = false;  // taken from the first block when the file opened
  bool formatSet = false;
  int32_t resume = 0, offset = 0, gaps = 0;
  int32_t a = 0, v = 0;
  bool haveV = false;
  int32_t lastDuration = 0;
};

CChannelExport::CChannelExport(CPlayChannel& channel, FrameList& audio, CPlaySound& sound, Settings settings,
                               CPictureFilters& filters, Refused refused)
    : m_channel(channel),
      m_audio(audio),
      m_sound(sound),
      m_settings(std::move(settings)),
      m_filters(filters),
      m_refused(std::move(refused)),
      m_resume(m_settings.cueIn) {}

int CChannelExport::WriteFile(const std::string& name, CShellProgressDialog& progress, bool first, bool& sizeSplit) {
  return m_settings.quick ? WriteQuick(name, progress, first, sizeSplit)
                          : WriteDecoded(name, progress, first, sizeSplit);
}

int CChannelExport::Pull() {
  for (int misses = 0; misses < kExportMisses; ++misses) {
    if (m_channel.PullFrame()) return 1;
    C264DataSource* src = m_channel.Source();
    if (!src || m_channel.EndOfData() || src->EndOfData()) return 0;
    clientkit::SleepOnClock(10);
  }
  return -1;
}

bool CChannelExport::Open(IVideoEnc& enc, File& file, const std::string& name, int width, int height, float fps,
                          bool first, uint32_t fourcc) {
  const clientkit::WAVEFORMATEX& wf = m_sound.Format();
  m_format.wFormatTag = wf.wFormatTag;
  m_format.nChannels = wf.nChannels;
  m_format.nSamplesPerSec = wf.nSamplesPerSec;
  m_format.nAvgBytesPerSec = wf.nAvgBytesPerSec;
  m_format.nBlockAlign = wf.nBlockAlign;
  m_format.wBitsPerSample = wf.wBitsPerSample;
  m_format.cbSize = 0;
  if (!enc.Open(m_settings.notifyWnd, name, width, height, fps, m_settings.codec, first, m_settings.audio, m_format,
                fourcc)) {
    clientkit::Ui().MessageBox(m_settings.notifyWnd, InitFailText(name), PlayerText(kTextError),
                               clientkit::MB_ICONERROR);
    return false;
  }
  file.resume = m_resume;
  return true;
}

uint32_t CChannelExport::TimeLine(File& file, int32_t u) {
  if (file.firstPicture) {
    file.offset = u - m_resume;
    file.firstPicture = false;
  } else if (static_cast<uint32_t>(u - file.prevU) > kGapMs) {
    file.gaps += u - file.prevU;
  }
  file.prevU = u;
  return static_cast<uint32_t>(std::max(0, u - m_resume - file.offset - file.gaps));
}

bool CChannelExport::Written(IVideoEnc& enc, File& file, int32_t u, int32_t bytes, CShellProgressDialog& progress) {
  file.written += static_cast<uint64_t>(std::max(0, bytes));
  ++file.frames;
  m_lastTime = u;
  WriteAudio(enc, file, u);
  const int32_t cueIn = m_settings.cueIn, cueOut = m_settings.cueOut;
  if (cueOut > cueIn) {
    progress.SetProgress(static_cast<DWORD>(static_cast<int64_t>(u - cueIn) * 100 / (cueOut - cueIn)));
  }
  return !progress.HasUserCancelled();
}

void CChannelExport::WriteAudio(IVideoEnc& enc, File& s, int32_t u) {
  const bool audio = m_settings.audio;
  clientkit::CCritSecLock lock(m_audio.lock);
  while (!m_audio.frames.empty()) {
    FrameRecord block = std::move(m_audio.frames.front());
    m_audio.frames.pop_front();
    const int channels = block.width, rate = block.height, bits = block.rate;
    if (!s.formatTaken && !s.formatSet) {
      enc.SetAudioFormat(channels, bits, rate);
      s.formatSet = true;
    }
    const int bytesPerSec = std::max(1, rate * channels * bits / 8);
    if (!audio || u < s.resume || u > m_settings.cueOut) continue;
    // Blocks of one picture follow each other; a block behind a later
    // picture goes on where the last one ended while that lies ahead.
    if (s.haveV && u == s.v) {
      s.a += s.lastDuration;
    } else {
      const int32_t end = s.v + s.a + s.lastDuration;
      s.a = s.haveV && u + 100 < end ? end - u : 0;
      s.v = u;
      s.haveV = true;
    }
    s.lastDuration = static_cast<int32_t>(static_cast<int64_t>(block.data.size()) * 1000 / bytesPerSec);
    int32_t bytes = 0;
    const int32_t t = u + s.a - s.resume - s.offset - s.gaps;
    if (enc.AddAudioFrame(block.data.data(), static_cast<int>(block.data.size()), static_cast<uint32_t>(std::max(0, t)),
                          bytes, FALSE)) {
      s.written += static_cast<uint64_t>(std::max(0, bytes));
    }
  }
}

CChannelExport::Step CChannelExport::NextDecoded(File& file, FrameRecord& pic) {
  clientkit::CCritSecLock lock(m_channel.Decoded().lock);
  std::deque<FrameRecord>& list = m_channel.Decoded().frames;
  if (list.empty()) return Step::kWait;
  FrameRecord& f = list.front();
  if (!file.opened) {
    file.width = f.width;
    file.height = f.height;
    return Step::kOpen;
  }
  const int32_t u = f.time;
  if (u < m_resume) {
    list.pop_front();
    clientkit::CCritSecLock audioLock(m_audio.lock);
    while (!m_audio.frames.empty() && m_audio.frames.front().time < m_resume) m_audio.frames.pop_front();
    return Step::kDropped;
  }
  if (u >= m_settings.cueOut) return Step::kRangeDone;
  if (f.width != file.width || f.height != file.height || file.written > m_settings.sizeLimit) {
    m_resume = u;
    return f.width == file.width && f.height == file.height ? Step::kSizeLimit : Step::kNewSize;
  }
  pic = std::move(f);
  list.pop_front();
  // A picture without data is dropped, as if none had waited.
  return pic.Empty() ? Step::kWait : Step::kWrite;
}

bool CChannelExport::OpenDecoded(IVideoEnc& enc, File& file, const std::string& name, float fps, bool first,
                                 CShellProgressDialog& progress) {
  bool fromBlock = false;
  if (m_settings.audio) {
    clientkit::CCritSecLock audioLock(m_audio.lock);
    if (!m_audio.frames.empty()) {
      const FrameRecord& a = m_audio.frames.front();
      m_sound.SetFormat(a.width, a.rate, a.height);
      fromBlock = true;
    }
  }
  file.formatTaken = fromBlock;
  if (!Open(enc, file, name, file.width, file.height, fps > 0 ? fps : kDefaultFps, first, 0)) return false;
  file.opened = true;
  progress.StartModeless();
  return true;
}

bool CChannelExport::WriteDecodedPicture(IVideoEnc& enc, File& file, FrameRecord& pic, std::vector<BYTE>& pixels,
                                         CShellProgressDialog& progress) {
  const int32_t u = pic.time;
  // Without a stamp drawn on it the picture may go to the encoder as it is
  // (after filters and de-warping).
  const bool drawn = static_cast<bool>(m_settings.stamp);
  const bool planar = !drawn && enc.TakesPlanarFrames() && pic.width > 1 && pic.height > 1;
  if (planar) {
    m_filters.Prepare(m_settings.channel, m_settings.selected, pic);
  } else {
    m_filters.ToPixels(m_settings.channel, m_settings.selected, pic, pixels, true);
  }
  if (drawn) {
    clientkit::CDateTime t;
    t = m_settings.begin + CDateTimeSpan(0, 0, 0, 0, u);
    m_settings.stamp(pixels.data(), pic.width, pic.height, t);
  }
  const uint32_t ts = TimeLine(file, u);
  int32_t bytes = 0;
  const bool added =
      planar ? enc.AddPlanarFrame(pic.data.data(), pic.width, pic.height, ts, bytes)
             : enc.AddVideoFrame(pixels.data(), pic.width, pic.height, ts, bytes, static_cast<int>(pixels.size()));
  if (!added) {
    EncodeFailed();
    return false;
  }
  return Written(enc, file, u, bytes, progress);
}

void CChannelExport::EncodeFailed() {
  clientkit::Ui().MessageBox(m_settings.notifyWnd, PlayerText(kTextFailEncode), PlayerText(kTextError),
                             clientkit::MB_ICONERROR);
}

bool CChannelExport::ReadAhead() {
  for (int i = 0; i < kReadAhead; ++i) {
    if (Pull() != 1) return false;
    m_channel.WaitDecoder();
    if (m_channel.LastPullTime() >= m_settings.cueOut) return false;
  }
  return true;
}

int CChannelExport::WriteDecoded(const std::string& name, CShellProgressDialog& progress, bool first, bool& sizeSplit) {
  sizeSplit = false;
  const std::string lower = Lower(name);
  const bool asf = EndsWith(lower, ".asf");
  if (!asf && !EndsWith(lower, ".avi")) return kExportFailed;
  std::unique_ptr<IVideoEnc> enc =
      m_settings.encoders ? m_settings.encoders(asf ? VideoEncKind::kAsf : VideoEncKind::kAvi) : nullptr;
  if (!enc) return kExportFailed;
  if (!asf) enc->SetOption(kAviExportOption);

  float fps = 0.0f;
  bool rateKnown = false, fatal = false, more = false, ended = false;
  File file;
  std::vector<BYTE> pixels;
  for (;;) {
    if (rateKnown) {
      FrameRecord pic;
      const Step step = NextDecoded(file, pic);
      if (step == Step::kOpen) {
        if (!OpenDecoded(*enc, file, name, fps, first, progress)) {
          fatal = true;
          break;
        }
        continue;
      }
      if (step == Step::kDropped) continue;
      if (step == Step::kRangeDone) break;
      if (step == Step::kSizeLimit || step == Step::kNewSize) {
        sizeSplit = step == Step::kSizeLimit;
        more = true;
        break;
      }
      if (step == Step::kWrite) {
        if (!WriteDecodedPicture(*enc, file, pic, pixels, progress)) {
          fatal = true;
          break;
        }
        continue;
      }
    }
    // No picture to write: read on, or end.
    if (ended) {
      // Nothing more comes: a file still to open takes the rate of what
      // there is, or the default.
      if (rateKnown) break;
      clientkit::CCritSecLock lock(m_channel.Decoded().lock);
      fps = MeasureFrameRate(m_channel.Decoded().frames);
      rateKnown = true;
      continue;
    }
    if (!ReadAhead()) ended = true;
    m_channel.WaitDecoder();
    clientkit::CCritSecLock lock(m_channel.Decoded().lock);
    if (!rateKnown && m_channel.Decoded().frames.size() > kRateSample) {
      fps = MeasureFrameRate(m_channel.Decoded().frames);
      rateKnown = true;
    }
  }
  enc->Close();
  enc.reset();
  // A range without a picture is no success: its file goes.
  if (fatal || file.frames == 0) return kExportFailed;
  return more ? 1 : 0;
}

void CChannelExport::QueueOnChannel(CPlayChannel& channel) {
  // The size of the key frame queued last, for the frames after it.
  struct KeySize {
    int width = 0, height = 0;
  };
  auto key = std::make_shared<KeySize>();
  channel.SetPacketSink([&channel, key](const BYTE* frame, int length, const std::vector<int32_t>& times) {
    QueuePackets(channel, key->width, key->height, frame, length, times);
  });
}

void CChannelExport::QueuePackets(CPlayChannel& channel, int& keyWidth, int& keyHeight, const BYTE* frame, int length,
                                  const std::vector<int32_t>& times) {
  if (!frame || length <= 0) return;
  FrameList& packets = channel.Packets();
  bool audioSent = false;
  int32_t previous = -1;
  {
    clientkit::CCritSecLock lock(packets.lock);
    if (!packets.frames.empty()) previous = packets.frames.back().time;
  }
  const std::string tag = channel.Source() ? channel.Source()->Tag() : std::string();
  size_t at = 0;
  const int32_t time = times.empty() ? channel.LastPullTime() : times.front();
  while (at + 12 <= static_cast<size_t>(length)) {
    WORD type = 0;
    DWORD size = 0;
    memcpy(&type, frame + at + 2, 2);
    memcpy(&size, frame + at + 8, 4);
    if (at + 12 + size > static_cast<size_t>(length)) break;
    const BYTE* payload = frame + at + 12;
    if (!IsVideoPacketType(type)) {
      if (!audioSent) {
        // The decoder makes the audio blocks of m_audio from the frame.
        channel.DecodeAsRead(frame, length, times);
        audioSent = true;
      }
    } else {
      if (IsKeyPacket(type)) {
        int w = 0, h = 0;
        BOOL ok = FALSE;
        if (tag == "QVMJ" || tag == "MJPG") {
          ok = clientkit::GetMJPEGPictureSize(payload, static_cast<int>(size), &w, &h);
        } else if (tag == "H264") {
          ok = clientkit::GetH264PictureSize(payload, static_cast<int>(size), &w, &h);
        } else {
          ok = clientkit::GetMPEG4PictureSize(payload, static_cast<int>(size), &w, &h);
        }
        if (ok && w > 0 && h > 0) {
          keyWidth = w;
          keyHeight = h;
        }
      }
      // One chunk a picture: a later slice joins its picture's first,
      // without the parameter sets the recorder put in front of it.
      const int later = tag == "H264" ? clientkit::lav::LaterSliceAt(payload, static_cast<int>(size)) : -1;
      if (later >= 0) {
        clientkit::CCritSecLock lock(packets.lock);
        std::deque<FrameRecord>& list = packets.frames;
        if (!list.empty()) {
          list.back().data.insert(list.back().data.end(), payload + later, payload + size);
          ++list.back().slices;
        }
        at += 12 + size;
        continue;
      }
      FrameRecord r;
      r.data.assign(payload, payload + size);
      r.time = time;
      r.width = keyWidth;
      r.height = keyHeight;
      const int32_t since = previous >= 0 ? time - previous : 0;
      r.rate = since > 0 ? std::min(30000, 1000000 / since) : 30000;
      r.packetType = type;
      clientkit::CCritSecLock lock(packets.lock);
      packets.frames.push_back(std::move(r));
    }
    at += 12 + size;
  }
}

CChannelExport::Step CChannelExport::NextPacket(const File& file, Quick& quick, FrameRecord& frame) {
  clientkit::CCritSecLock lock(m_channel.Packets().lock);
  std::deque<FrameRecord>& list = m_channel.Packets().frames;
  // The newest frame may still take the later slices of its picture.
  if (list.size() <= 1 && (!quick.ended || list.empty())) return Step::kWait;
  FrameRecord& front = list.front();
  const int32_t u = front.time;
  if (u < m_resume) {
    list.pop_front();
    clientkit::CCritSecLock audioLock(m_audio.lock);
    m_audio.frames.clear();
    return Step::kDropped;
  }
  if (!quick.keySeen && !IsKeyPacket(front.packetType)) {
    list.pop_front();
    return Step::kDropped;
  }
  // The recording stopped inside its last picture when that has fewer
  // slices than the one before: no clip ends on a broken one.
  if (u >= m_settings.cueOut || (quick.dataEnded && list.size() == 1 && front.slices < quick.prevSlices))
    return Step::kRangeDone;
  // A file that is full ends before a key frame, so the next one starts
  // with a picture that decodes.
  const bool full = file.written > m_settings.sizeLimit && IsKeyPacket(front.packetType);
  if (file.opened && (front.width != file.width || front.height != file.height || full)) {
    m_resume = u;
    return front.width == file.width && front.height == file.height ? Step::kSizeLimit : Step::kNewSize;
  }
  quick.keySeen = true;
  frame = std::move(front);
  list.pop_front();
  return Step::kWrite;
}

bool CChannelExport::WriteQuickFrame(IVideoEnc& enc, File& file, const FrameRecord& f, const std::string& name,
                                     bool first, uint32_t fourcc, CShellProgressDialog& progress) {
  const int32_t u = f.time;
  if (!file.opened) {
    if (!Open(enc, file, name, f.width, f.height, kDefaultFps, first, fourcc)) return false;
    file.opened = true;
    file.width = f.width;
    file.height = f.height;
    progress.Start(m_settings.videoWnd, FALSE);
  }
  const uint32_t ts = TimeLine(file, u);
  int32_t bytes = 0;
  if (!enc.AddVideoFrame(f.data.data(), f.width, f.height, ts, bytes, static_cast<int>(f.data.size()))) {
    EncodeFailed();
    return false;
  }
  return Written(enc, file, u, bytes, progress);
}

CChannelExport::Step CChannelExport::PullPackets(const File& file, Quick& quick) {
  m_channel.ClearNewStreamHeader();
  const int pulled = Pull();
  // The end of the recording ends the range; a failed source the export.
  if (pulled == 0) {
    quick.ended = true;
    quick.dataEnded = true;
    return Step::kWait;
  }
  if (pulled < 0) return Step::kFailed;
  if (m_channel.NewStreamHeader() && file.opened) {
    m_channel.Packets().Clear();
    m_resume = m_channel.LastPullTime();
    return Step::kNewSize;
  }
  // The range ends with a picture begun at or after its end: a later
  // slice stamped past it still belongs to the picture before.
  {
    clientkit::CCritSecLock lock(m_channel.Packets().lock);
    if (!m_channel.Packets().frames.empty() && m_channel.Packets().frames.back().time >= m_settings.cueOut)
      quick.ended = true;
  }
  {
    clientkit::CCritSecLock lock(m_audio.lock);
    if (m_audio.frames.size() > kQuickAudioBlocks) m_audio.frames.resize(kQuickAudioBlocks);
  }
  m_channel.Decoded().Clear();
  return Step::kWait;
}

int CChannelExport::WriteQuick(const std::string& name, CShellProgressDialog& progress, bool first, bool& sizeSplit) {
  sizeSplit = false;
  const std::string tag = m_channel.Source() ? m_channel.Source()->Tag() : std::string();
  if (tag == "MXPG" || tag == "4HKH" || tag == "ZYLO" || tag == "VIVO") {
    m_refused();
    return kExportAborted;
  }
  if (name.find('.') == std::string::npos) return kExportFailed;
  std::unique_ptr<IVideoEnc> enc = m_settings.encoders ? m_settings.encoders(VideoEncKind::kQuickAvi) : nullptr;
  if (!enc) return kExportFailed;
  const uint32_t fourcc = tag.size() == 4 ? FourCC(tag.c_str()) : 0;
  bool fatal = false, more = false;
  File file;
  Quick quick;
  m_channel.ClearNewStreamHeader();
  for (;;) {
    FrameRecord f;
    Step step = NextPacket(file, quick, f);
    if (step == Step::kDropped) continue;
    if (step == Step::kWrite) {
      if (!WriteQuickFrame(*enc, file, f, name, first, fourcc, progress)) {
        fatal = true;
        break;
      }
      quick.prevSlices = f.slices;
      continue;
    }
    if (step == Step::kWait) {
      if (quick.ended) break;
      step = PullPackets(file, quick);
      if (step == Step::kWait) continue;
    }
    // A new stream header after the file opened ends it as a new size does.
    if (step == Step::kFailed) fatal = true;
    if (step == Step::kSizeLimit || step == Step::kNewSize) {
      sizeSplit = step == Step::kSizeLimit;
      more = true;
    }
    break;
  }
  enc->Close();
  enc.reset();
  if (fatal || file.frames == 0) return kExportFailed;
  return more ? 1 : 0;
}

}  // namespace replon
