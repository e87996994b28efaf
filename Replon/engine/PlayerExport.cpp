// Snapshots, frame copies and the export of a channel's cue range into AVI
// or ASF files (CH264Player, commands 13 and 14). An export holds the
// engine thread: it decodes the range itself with the channel's source and
// decoder, writes through the encoder the factory makes, and returns the
// channel to the play time at the end.
#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Replon/engine/H264Player.h"
#include "Replon/net/NameText.h"
#include "clientkit/codec/PictureSize.h"
#include "clientkit/codec/lav/SliceStart.h"
#include "clientkit/platform/Clock.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/render/ColorSpace.h"
#include "clientkit/res/ImageEnc.h"
#include "formats/PacketType.h"

namespace replon {

namespace {

// Jumps between pictures longer than this are cut from an export's time line.
constexpr uint32_t kGapMs = 3000;
// A source with nothing for now (the recorder's, over the network) is
// asked again this many times, 10 ms apart, before the export gives up.
constexpr int kExportMisses = 100;

// The text after the last '.', or "" without one.
std::string Extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool IsKeyPacket(DWORD type) { return type == 1 || type == 16385; }

// "Fail to initialize AVI file", with "ASF" for an ASF file's name.
std::string InitFailText(const std::string& name) {
  std::string text = PlayerText(6);
  const size_t at = text.find("AVI");
  if (EndsWith(Lower(name), ".asf") && at != std::string::npos) text.replace(at, 3, "ASF");
  return text;
}

// The player's pictures (luma, Cr, Cb planes) as blue-green-red pixels.
void ToPixels(const BYTE* picture, int w, int h, BYTE* pixels, bool bottomUp) {
  static const clientkit::CColorSpace colour;
  const size_t luma = static_cast<size_t>(w) * h, chroma = static_cast<size_t>(w / 2) * (h / 2);
  colour.ConvertPlanes(picture, picture + luma + chroma, picture + luma, w, h, pixels, w * 3, 24, bottomUp ? TRUE : FALSE,
                       TRUE);
}

// "%Y/%m/%d %H:%M:%S"
std::string LogTime(const clientkit::CDateTime& t) {
  char text[32];
  snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(),
           t.GetMinute(), t.GetSecond());
  return text;
}

// The PC's address from its host name.
std::string HostAddress() {
  char host[256] = {0};
  if (gethostname(host, sizeof host - 1) != 0) return "127.0.0.1";
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return "127.0.0.1";
  char text[INET_ADDRSTRLEN] = "127.0.0.1";
  inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, text, sizeof text);
  freeaddrinfo(res);
  return text;
}

}  // namespace

// The audio of one export file: the running offset a of the blocks behind
// the picture they came with (v its time).
struct CH264Player::ExportAudio {
  bool formatTaken = false;  // taken from the first block when the file opened
  bool formatSet = false;
  int32_t resume = 0, offset = 0, gaps = 0;
  int32_t a = 0, v = 0;
  bool haveV = false;
  int32_t lastDuration = 0;
  uint64_t* written = nullptr;
};

// ---- snapshot and frame copy ---------------------------------------------------

void CH264Player::SaveSnapshot(const std::string& fileName, int channel) {
  {
    clientkit::CCritSecLock lock(m_callbackLock);
    m_strSnapshotName = fileName;
  }
  m_msgQueue.Post(kCmdSaveSnapshot, channel == -1 ? m_nSelChannel.load() : channel, 0, false);
}

void CH264Player::PreparePicture(int ch, FrameRecord& frame) {
  const int w = frame.width, h = frame.height;
  frame.data.resize(static_cast<size_t>(w) * h * 3 / 2, 128);
  if (PostProcessApplies(ch)) ApplyFilters(m_pp, frame.data.data(), w, h);
  if (ch < kFisheyeChannels && m_pImv[ch]->IsSetUp() && !m_pImv[ch]->IsSizeChanged(w, h)) {
    m_pImv[ch]->Process(frame.data.data());
  }
}

void CH264Player::PictureToPixels(int ch, const FrameRecord& frame, std::vector<BYTE>& pixels, bool bottomUp) {
  FrameRecord copy = frame;
  PreparePicture(ch, copy);
  pixels.resize(static_cast<size_t>(copy.width) * copy.height * 3);
  ToPixels(copy.data.data(), copy.width, copy.height, pixels.data(), bottomUp);
}

int CH264Player::OnCmdSnapshot(int ch) {
  std::string name;
  {
    clientkit::CCritSecLock lock(m_callbackLock);
    name = m_strSnapshotName;
  }
  if (ch < 0 || ch >= kPlayerChannels || !IsChannelOpen(ch)) return 0;
  FrameRecord frame;
  {
    clientkit::CCritSecLock lock(m_pChannel[ch]->decoded.lock);
    frame = m_pChannel[ch]->lastFrame;
  }
  const int w = frame.width, h = frame.height;
  if (frame.Empty() || w <= 0 || h <= 0 || frame.data.size() < static_cast<size_t>(w) * h * 3 / 2) return 0;
  CPlayChannel& slot = *m_pChannel[ch];
  std::string camera;
  DWORD osdFlag = 0;
  slot.source->GetOSDInfo(camera, osdFlag);
  const clientkit::CDateTime time = GetPlayDateTime();
  OsdCallback osd = nullptr;
  StampCallback stamp = nullptr;
  void *osdContext = nullptr, *stampContext = nullptr;
  {
    clientkit::CCritSecLock lock(m_callbackLock);
    osd = m_pfnOsd;
    osdContext = m_pOsdContext;
    stamp = m_pfnStamp;
    stampContext = m_pStampContext;
  }
  if (osd) {
    int id = 0;
    slot.source->GetCameraID(id);
    osd(slot.camera, frame.data.data(), w, h, osdFlag, camera.c_str(), time, id, osdContext);
  }
  std::vector<BYTE> pixels;
  PictureToPixels(ch, frame, pixels, false);
  if (stamp) {
    // The stamp draws on bottom-up rows.
    const size_t row = static_cast<size_t>(w) * 3;
    std::vector<BYTE> flipped(pixels.size());
    for (int y = 0; y < h; ++y) memcpy(&flipped[(h - 1 - y) * row], &pixels[y * row], row);
    stamp(slot.camera, flipped.data(), w, h, camera.c_str(), time, 1, 1, stampContext);
    for (int y = 0; y < h; ++y) memcpy(&pixels[y * row], &flipped[(h - 1 - y) * row], row);
  }
  if (name.empty()) {
    clientkit::UiImage image;
    image.width = w;
    image.height = h;
    image.pixels.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
      const BYTE* p = &pixels[i * 3];
      image.pixels[i] = 0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
    clientkit::Ui().SetClipboardImage(image);
    return 1;
  }
  const std::string ext = Extension(name);
  if (name.find('.') == std::string::npos) return 1;
  clientkit::CImageEnc image;
  BYTE* buffer = image.Allocate(w, h);
  if (!buffer) return 1;
  memcpy(buffer, pixels.data(), pixels.size());
  if (image.Save(name, ext) && m_imageStamper) m_imageStamper(name, ext, time, camera);
  return 1;
}

bool CH264Player::GetFrameBitmap(int channel, std::vector<BYTE>& pixels, int& width, int& height) {
  if (channel == -1) channel = m_nSelChannel.load();
  if (channel < 0 || channel >= kPlayerChannels || !IsChannelOpen(channel)) return false;
  clientkit::CCritSecLock lock(m_pChannel[channel]->decoded.lock);
  const FrameRecord& f = m_pChannel[channel]->lastFrame;
  if (f.Empty() || f.width <= 0 || f.height <= 0 ||
      f.data.size() < static_cast<size_t>(f.width) * f.height * 3 / 2) {
    return false;
  }
  std::vector<BYTE> copy(f.data.begin(), f.data.begin() + static_cast<size_t>(f.width) * f.height * 3 / 2);
  if (m_pImv[channel]->IsSetUp() && !m_pImv[channel]->IsSizeChanged(f.width, f.height)) {
    m_pImv[channel]->Process(copy.data());
  }
  width = f.width;
  height = f.height;
  pixels.resize(static_cast<size_t>(width) * height * 3);
  ToPixels(copy.data(), width, height, pixels.data(), false);
  return true;
}

// ---- export --------------------------------------------------------------------

void CH264Player::StartExport(const std::string& fileName, BOOL audio, int channel, const BYTE* codecData,
                              int codecLength, int animationId, int stamp1, int stamp2, int exportMode) {
  {
    clientkit::CCritSecLock lock(m_callbackLock);
    m_strExportName = fileName;
    m_exportCodec.assign(codecData, codecData + (codecData && codecLength > 0 ? codecLength : 0));
  }
  m_nExportMode = exportMode;
  m_nExportAnimation = animationId;
  m_bExportRunning = true;
  const int flags = (audio ? 1 : 0) + 2 * (stamp1 ? 1 : 0) + 4 * (stamp2 ? 1 : 0);
  m_msgQueue.Post(kCmdStartExport, channel == -1 ? m_nSelChannel.load() : channel, flags, false);
}

int CH264Player::ExportPull(int ch) {
  for (int misses = 0; misses < kExportMisses; ++misses) {
    if (m_pChannel[ch]->PullFrame()) return 1;
    C264DataSource* src = m_pChannel[ch]->source.get();
    if (!src || m_pChannel[ch]->endOfData.load() || src->EndOfData()) return 0;
    clientkit::SleepOnClock(10);
  }
  return -1;
}

float CH264Player::MeasureFrameRate(int ch) {
  // Caller holds the list lock. The recorder stamps the pictures as they
  // arrive: in bursts after a stall, and on a loaded machine early and late
  // by turns, where the median interval lands on one side (38 ms for a
  // 40 ms camera). The mean of the middle intervals is true to both: the
  // shortest fifth (a burst, also one at the start that the span's mean
  // would take for a faster camera) and the longest fifth (pictures
  // missing, a stall) are left out.
  const std::deque<FrameRecord>& list = m_pChannel[ch]->decoded.frames;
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

void CH264Player::ExportLog(int kind, int ch, int audio, int stamp1, int stamp2) {
  std::string server, user;
  int port = 0;
  bool remote = false;
  clientkit::CDateTime begin;
  {
    clientkit::CCritSecLock lock(m_infoLock);
    server = m_strServer;
    port = m_nPlaybackPort;
    remote = m_bRemote;
    user = m_strUser;
    begin = m_tBegin;
  }
  if (!remote) return;
  const std::string ip = HostAddress();
  std::string path;
  {
    clientkit::CCritSecLock lock(m_callbackLock);
    path = m_strExportName;
  }
  if (!path.empty() && path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  }
  clientkit::CDateTime from, to;
  from = begin + CDateTimeSpan(0, 0, 0, 0, m_nCueIn.load());
  to = begin + CDateTimeSpan(0, 0, 0, 0, m_nCueOut.load());
  const int camera = m_pChannel[ch]->camera + 1;
  char line[8192];
  snprintf(line, sizeof line, "%d,%s(%s),%s,%s,%u,%d[%s],%d,%d,%d", kind == 1 ? 1 : 0, user.c_str(), ip.c_str(),
           LogTime(from).c_str(), LogTime(to).c_str(),
           static_cast<unsigned>(camera), static_cast<int>(path.size()), path.c_str(), audio, stamp1, stamp2);
  CQVPPClient client;
  client.SetPort(port);
  client.AddSystemLog("qvpp://" + server + "/", m_dwSessionNo.load(), kind == 2 ? 2 : 0, {line});
}

void CH264Player::OnCmdExport(int ch, int flags) {
  const bool audio = (flags & 1) != 0;
  const int stamp1 = (flags >> 1) & 1, stamp2 = flags / 4;
  std::string name;
  {
    clientkit::CCritSecLock lock(m_callbackLock);
    name = m_strExportName;
  }
  m_nExportResume = m_nCueIn.load();
  if (ch < 0 || ch >= kPlayerChannels || !IsChannelOpen(ch) ||
      static_cast<uint32_t>(m_nCueIn.load()) >= static_cast<uint32_t>(m_nCueOut.load())) {
    clientkit::CCritSecLock lock(m_callbackLock);
    m_exportCodec.clear();
    m_bExportRunning = false;
    return;
  }
  if (m_nEngineState.load() == kStatePlaying) {
    m_nPlayState = kStatePaused;
    m_bExportRunning = false;
    OnCmdPause(-1);
  }
  m_bExporting = true;
  SetDropMode(0);

  std::string title = PlayerText(11);  // "Exporting AVI File..."
  if (EndsWith(name, ".asf")) {
    const size_t at = title.find("AVI");
    if (at != std::string::npos) title.replace(at, 3, "ASF");
  }
  CShellProgressDialog progress(title, PlayerText(12), m_nExportAnimation);
  progress.SetAutoTime(FALSE);
  char line[4200];
  snprintf(line, sizeof line, PlayerText(13).c_str(), name.c_str());
  progress.SetLine(2, line);
  progress.SetTotal(0, 100);
  PostToNotify(kMsgExporting, 1, 0);

  m_pChannel[ch]->FlushDecoder();
  FlushChannel(ch);
  m_pChannel[ch]->packets.Clear();
  m_bQuickQueue = m_nExportMode == 1;
  SeekChannel(ch, m_nCueIn.load(), true, true);

  struct Entry {
    std::string name;
    clientkit::CDateTime from, to;
  };
  const clientkit::CDateTime begin = GetBeginDateTime();
  auto at = [&](int32_t ms) {
    clientkit::CDateTime t;
    t = begin + CDateTimeSpan(0, 0, 0, 0, ms);
    return t;
  };
  std::vector<Entry> files{{name, at(m_nCueIn.load()), at(m_nCueOut.load())}};
  std::string camera;
  DWORD osdFlag = 0;
  m_pChannel[ch]->source->GetOSDInfo(camera, osdFlag);
  ExportLog(2, ch, audio, stamp1, stamp2);

  bool sizeSplit = false;
  std::string current = name;
  int r = m_nExportMode == 1 ? ExportFileQuick(ch, audio, current, progress, true, sizeSplit)
                             : ExportFile(ch, audio, current, progress, true, sizeSplit, stamp1, stamp2);
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  for (int counter = 1; r == 1; ++counter) {
    current = stem + "_" + std::to_string(counter) + ext;
    files.back().to = at(m_nLastExportTime);
    snprintf(line, sizeof line, PlayerText(13).c_str(), current.c_str());
    progress.SetLine(2, line);
    if (!sizeSplit) files.push_back({current, at(m_nLastExportTime), at(m_nCueOut.load())});
    r = m_nExportMode == 1 ? ExportFileQuick(ch, audio, current, progress, false, sizeSplit)
                           : ExportFile(ch, audio, current, progress, false, sizeSplit, stamp1, stamp2);
  }
  m_bQuickQueue = false;
  m_pChannel[ch]->packets.Clear();
  FlushChannel(ch);
  SeekChannel(ch, m_nPlayTime.load(), true, true);
  progress.SetProgress(100);
  // A failed file is not stamped: it is deleted below.
  for (const Entry& e : files) {
    if (r == kExportFailed && e.name == current) continue;
    if (m_videoStamper) m_videoStamper(e.name, e.from, e.to, camera);
  }
  if (r == kExportFailed) remove(current.c_str());

  m_bExportRunning = false;
  m_strExportEnded = name;  // the engine's text, kept until the next export ends
  PostToNotify(kMsgExportEnded, r == 0 ? 1 : 0, reinterpret_cast<clientkit::LPARAM>(m_strExportEnded.c_str()));
  PostToNotify(kMsgExporting, 0, 0);
  {
    clientkit::CCritSecLock lock(m_callbackLock);
    m_exportCodec.clear();
  }
  m_bExporting = false;
  ExportLog(r == 0 ? 1 : 0, ch, audio, stamp1, stamp2);
}

bool CH264Player::WriteExportAudio(IVideoEnc& enc, ExportAudio& s, int32_t u, bool audio) {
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
    if (!audio || u < s.resume || u > m_nCueOut.load()) continue;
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
      *s.written += static_cast<uint64_t>(std::max(0, bytes));
    }
  }
  return true;
}

int CH264Player::ExportFile(int ch, bool audio, const std::string& name, CShellProgressDialog& progress, bool first,
                            bool& sizeSplit, int stamp1, int stamp2) {
  sizeSplit = false;
  const std::string ext = Lower(Extension(name));
  const bool asf = ext == "asf";
  if (!asf && ext != "avi") return kExportFailed;
  std::unique_ptr<IVideoEnc> enc = m_encoderFactory ? m_encoderFactory(asf ? VideoEncKind::kAsf : VideoEncKind::kAvi)
                                                    : nullptr;
  if (!enc) return kExportFailed;
  if (!asf) enc->SetOption(2);
  std::string codec;
  {
    clientkit::CCritSecLock lock(m_callbackLock);
    codec.assign(m_exportCodec.begin(), m_exportCodec.end());
  }
  const std::string failText = InitFailText(name);
  StampCallback stamp = nullptr;
  void* stampContext = nullptr;
  {
    clientkit::CCritSecLock lock(m_callbackLock);
    stamp = m_pfnStamp;
    stampContext = m_pStampContext;
  }
  std::string camera;
  DWORD osdFlag = 0;
  m_pChannel[ch]->source->GetOSDInfo(camera, osdFlag);

  float fps = 0.0f;
  bool rateKnown = false, opened = false, done = false, fatal = false, more = false, ended = false;
  int fileW = 0, fileH = 0;
  uint64_t written = 0;
  int frames = 0;
  int32_t prevU = 0;
  bool firstPicture = true;
  ExportAudio sound;
  sound.written = &written;
  std::vector<BYTE> pixels;
  const int32_t cueIn = m_nCueIn.load(), cueOut = m_nCueOut.load();

  while (!done && !fatal) {
    bool worked = false;
    if (rateKnown) {
      FrameRecord pic;
      bool have = false;
      {
        clientkit::CCritSecLock lock(m_pChannel[ch]->decoded.lock);
        std::deque<FrameRecord>& list = m_pChannel[ch]->decoded.frames;
        if (!list.empty()) {
          FrameRecord& f = list.front();
          have = true;
          if (!opened) {
            bool fromBlock = false;
            if (audio) {
              clientkit::CCritSecLock audioLock(m_audio.lock);
              if (!m_audio.frames.empty()) {
                const FrameRecord& a = m_audio.frames.front();
                m_sound.SetFormat(a.width, a.rate, a.height);
                fromBlock = true;
              }
            }
            const clientkit::WAVEFORMATEX& wf = m_sound.Format();
            m_exportFormat.wFormatTag = wf.wFormatTag;
            m_exportFormat.nChannels = wf.nChannels;
            m_exportFormat.nSamplesPerSec = wf.nSamplesPerSec;
            m_exportFormat.nAvgBytesPerSec = wf.nAvgBytesPerSec;
            m_exportFormat.nBlockAlign = wf.nBlockAlign;
            m_exportFormat.wBitsPerSample = wf.wBitsPerSample;
            m_exportFormat.cbSize = 0;
            sound.formatTaken = fromBlock;
            if (!enc->Open(m_hNotifyWnd.load(), name, f.width, f.height, fps > 0 ? fps : 30.0f, codec, first, audio,
                           m_exportFormat, 0)) {
              clientkit::Ui().MessageBox(m_hNotifyWnd.load(), failText, PlayerText(kTextError), clientkit::MB_ICONERROR);
              fatal = true;
              break;
            }
            opened = true;
            fileW = f.width;
            fileH = f.height;
            sound.resume = m_nExportResume;
            progress.StartModeless();
          }
          const int32_t u = f.time;
          if (u < m_nExportResume) {
            list.pop_front();
            clientkit::CCritSecLock audioLock(m_audio.lock);
            while (!m_audio.frames.empty() && m_audio.frames.front().time < m_nExportResume) m_audio.frames.pop_front();
            continue;
          }
          if (u >= cueOut) {
            done = true;
            break;
          }
          if (f.width != fileW || f.height != fileH || written > m_nExportSizeLimit) {
            sizeSplit = f.width == fileW && f.height == fileH;
            m_nExportResume = u;
            more = true;
            done = true;
            break;
          }
          pic = std::move(f);
          list.pop_front();
        }
      }
      if (have && !done && !fatal && !pic.Empty()) {
        worked = true;
        const int32_t u = pic.time;
        // Without a stamp drawn on it the picture may go to the encoder as
        // it is (after filters and de-warping).
        const bool drawn = stamp && (stamp1 || stamp2);
        const bool planar = !drawn && enc->TakesPlanarFrames() && pic.width > 1 && pic.height > 1;
        if (planar) {
          PreparePicture(ch, pic);
        } else {
          PictureToPixels(ch, pic, pixels, true);
        }
        if (drawn) {
          clientkit::CDateTime t;
          t = GetBeginDateTime() + CDateTimeSpan(0, 0, 0, 0, u);
          stamp(m_pChannel[ch]->camera, pixels.data(), pic.width, pic.height, camera.c_str(), t, stamp1, stamp2,
                stampContext);
        }
        if (firstPicture) {
          sound.offset = u - m_nExportResume;
          firstPicture = false;
        } else if (static_cast<uint32_t>(u - prevU) > kGapMs) {
          sound.gaps += u - prevU;
        }
        prevU = u;
        const int32_t ts = u - m_nExportResume - sound.offset - sound.gaps;
        int32_t bytes = 0;
        const bool added =
            planar ? enc->AddPlanarFrame(pic.data.data(), pic.width, pic.height, static_cast<uint32_t>(std::max(0, ts)),
                                         bytes)
                   : enc->AddVideoFrame(pixels.data(), pic.width, pic.height, static_cast<uint32_t>(std::max(0, ts)),
                                        bytes, static_cast<int>(pixels.size()));
        if (!added) {
          clientkit::Ui().MessageBox(m_hNotifyWnd.load(), PlayerText(7), PlayerText(kTextError), clientkit::MB_ICONERROR);
          fatal = true;
          break;
        }
        written += static_cast<uint64_t>(std::max(0, bytes));
        ++frames;
        m_nLastExportTime = u;
        WriteExportAudio(*enc, sound, u, audio);
        if (cueOut > cueIn) progress.SetProgress(static_cast<DWORD>(static_cast<int64_t>(u - cueIn) * 100 / (cueOut - cueIn)));
        if (progress.HasUserCancelled()) fatal = true;
      }
    }
    if (done || fatal || worked) continue;
    if (ended) {
      // Nothing more comes: a file still to open takes the rate of what
      // there is, or 30 frames a second.
      if (!rateKnown) {
        clientkit::CCritSecLock lock(m_pChannel[ch]->decoded.lock);
        fps = MeasureFrameRate(ch);
        rateKnown = true;
        continue;
      }
      done = true;
      break;
    }
    for (int i = 0; i < 3; ++i) {
      if (ExportPull(ch) != 1) {
        ended = true;
        break;
      }
      m_pChannel[ch]->WaitDecoder();
      if (m_nLastPullTime >= cueOut) {
        ended = true;
        break;
      }
    }
    m_pChannel[ch]->WaitDecoder();
    clientkit::CCritSecLock lock(m_pChannel[ch]->decoded.lock);
    // The rate over twenty intervals: the recorder's arrival stamps jitter.
    if (!rateKnown && m_pChannel[ch]->decoded.frames.size() > 20) {
      fps = MeasureFrameRate(ch);
      rateKnown = true;
    }
  }
  enc->Close();
  enc.reset();
  // A range without a picture is no success: its file goes.
  if (fatal || frames == 0) return kExportFailed;
  return more ? 1 : 0;
}

void CH264Player::QueuePackets(int ch, const BYTE* frame, int length, const std::vector<int32_t>& times) {
  if (!frame || length <= 0) return;
  bool audioSent = false;
  int32_t previous = m_pChannel[ch]->packets.frames.empty() ? -1 : m_pChannel[ch]->packets.frames.back().time;
  CPlayChannel& slot = *m_pChannel[ch];
  const std::string tag = slot.source ? slot.source->Tag() : std::string();
  size_t at = 0;
  const int32_t time = times.empty() ? m_nLastPullTime : times.front();
  while (at + 12 <= static_cast<size_t>(length)) {
    WORD type = 0;
    DWORD size = 0;
    memcpy(&type, frame + at + 2, 2);
    memcpy(&size, frame + at + 8, 4);
    if (at + 12 + size > static_cast<size_t>(length)) break;
    const BYTE* payload = frame + at + 12;
    if (!IsVideoPacketType(type)) {
      if (!audioSent && m_pChannel[ch]->decoder) {
        // The decoder makes the audio blocks of m_audio from the frame.
        const std::vector<DWORD> t(times.begin(), times.end());
        m_pChannel[ch]->decoder->InputData(frame, length, 1, t);
        m_pChannel[ch]->WaitDecoder();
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
          m_pChannel[ch]->keyWidth = w;
          m_pChannel[ch]->keyHeight = h;
        }
      }
      // One chunk a picture: a later slice joins its picture's first,
      // without the parameter sets the recorder put in front of it.
      const int later = tag == "H264" ? clientkit::lav::LaterSliceAt(payload, static_cast<int>(size)) : -1;
      if (later >= 0) {
        clientkit::CCritSecLock lock(m_pChannel[ch]->packets.lock);
        std::deque<FrameRecord>& list = m_pChannel[ch]->packets.frames;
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
      r.width = m_pChannel[ch]->keyWidth;
      r.height = m_pChannel[ch]->keyHeight;
      const int32_t since = previous >= 0 ? time - previous : 0;
      r.rate = since > 0 ? std::min(30000, 1000000 / since) : 30000;
      r.packetType = type;
      clientkit::CCritSecLock lock(m_pChannel[ch]->packets.lock);
      m_pChannel[ch]->packets.frames.push_back(std::move(r));
    }
    at += 12 + size;
  }
}

int CH264Player::ExportFileQuick(int ch, bool audio, const std::string& name, CShellProgressDialog& progress,
                                 bool first, bool& sizeSplit) {
  sizeSplit = false;
  CPlayChannel& slot = *m_pChannel[ch];
  const std::string tag = slot.source ? slot.source->Tag() : std::string();
  if (tag == "MXPG" || tag == "4HKH" || tag == "ZYLO" || tag == "VIVO") {
    PostToNotify(kMsgQuickExportRefused, 0, 0);
    return kExportAborted;
  }
  if (name.find('.') == std::string::npos) return kExportFailed;
  std::unique_ptr<IVideoEnc> enc = m_encoderFactory ? m_encoderFactory(VideoEncKind::kQuickAvi) : nullptr;
  if (!enc) return kExportFailed;
  std::string codec;
  {
    clientkit::CCritSecLock lock(m_callbackLock);
    codec.assign(m_exportCodec.begin(), m_exportCodec.end());
  }
  const std::string failText = InitFailText(name);
  const uint32_t fourcc = tag.size() == 4 ? FourCC(tag.c_str()) : 0;
  bool opened = false, done = false, fatal = false, more = false, keySeen = false, ended = false, dataEnded = false;
  int fileW = 0, fileH = 0;
  uint64_t written = 0;
  int frames = 0, prevSlices = 0;
  int32_t prevU = 0;
  bool firstPicture = true;
  ExportAudio sound;
  sound.written = &written;
  const int32_t cueIn = m_nCueIn.load(), cueOut = m_nCueOut.load();
  m_bNewStreamHeader = false;

  while (!done && !fatal) {
    FrameRecord f;
    bool have = false;
    {
      clientkit::CCritSecLock lock(m_pChannel[ch]->packets.lock);
      std::deque<FrameRecord>& list = m_pChannel[ch]->packets.frames;
      // The newest frame may still take the later slices of its picture.
      if (list.size() > 1 || (ended && !list.empty())) {
        have = true;
        FrameRecord& front = list.front();
        const int32_t u = front.time;
        if (u < m_nExportResume) {
          list.pop_front();
          clientkit::CCritSecLock audioLock(m_audio.lock);
          m_audio.frames.clear();
          continue;
        }
        if (!keySeen && !IsKeyPacket(front.packetType)) {
          list.pop_front();
          continue;
        }
        // The recording stopped inside its last picture when that has
        // fewer slices than the one before: no clip ends on a broken one.
        if (u >= cueOut || (dataEnded && list.size() == 1 && front.slices < prevSlices)) {
          done = true;
          break;
        }
        // A file that is full ends before a key frame, so the next one
        // starts with a picture that decodes.
        const bool full = written > m_nExportSizeLimit && IsKeyPacket(front.packetType);
        if (opened && (front.width != fileW || front.height != fileH || full)) {
          sizeSplit = front.width == fileW && front.height == fileH;
          m_nExportResume = u;
          more = true;
          done = true;
          break;
        }
        keySeen = true;
        f = std::move(front);
        list.pop_front();
      }
    }
    if (have) {
      const int32_t u = f.time;
      if (!opened) {
        const clientkit::WAVEFORMATEX& wf = m_sound.Format();
        m_exportFormat.nChannels = wf.nChannels;
        m_exportFormat.nSamplesPerSec = wf.nSamplesPerSec;
        m_exportFormat.nAvgBytesPerSec = wf.nAvgBytesPerSec;
        m_exportFormat.nBlockAlign = wf.nBlockAlign;
        m_exportFormat.wBitsPerSample = wf.wBitsPerSample;
        if (!enc->Open(m_hNotifyWnd.load(), name, f.width, f.height, 30.0f, codec, first, audio, m_exportFormat,
                       fourcc)) {
          clientkit::Ui().MessageBox(m_hNotifyWnd.load(), failText, PlayerText(kTextError), clientkit::MB_ICONERROR);
          fatal = true;
          break;
        }
        opened = true;
        fileW = f.width;
        fileH = f.height;
        sound.resume = m_nExportResume;
        progress.Start(m_hVideoWnd.load(), FALSE);
      }
      if (firstPicture) {
        sound.offset = u - m_nExportResume;
        firstPicture = false;
      } else if (static_cast<uint32_t>(u - prevU) > kGapMs) {
        sound.gaps += u - prevU;
      }
      prevU = u;
      const int32_t ts = u - m_nExportResume - sound.offset - sound.gaps;
      int32_t bytes = 0;
      if (!enc->AddVideoFrame(f.data.data(), f.width, f.height, static_cast<uint32_t>(std::max(0, ts)), bytes,
                              static_cast<int>(f.data.size()))) {
        clientkit::Ui().MessageBox(m_hNotifyWnd.load(), PlayerText(7), PlayerText(kTextError), clientkit::MB_ICONERROR);
        fatal = true;
        break;
      }
      written += static_cast<uint64_t>(std::max(0, bytes));
      ++frames;
      prevSlices = f.slices;
      m_nLastExportTime = u;
      WriteExportAudio(*enc, sound, u, audio);
      if (cueOut > cueIn) progress.SetProgress(static_cast<DWORD>(static_cast<int64_t>(u - cueIn) * 100 / (cueOut - cueIn)));
      if (progress.HasUserCancelled()) fatal = true;
      continue;
    }
    if (ended) {
      done = true;
      break;
    }
    m_bNewStreamHeader = false;
    const int pulled = ExportPull(ch);
    // The end of the recording ends the range; a failed source the export.
    if (pulled == 0) {
      ended = true;
      dataEnded = true;
      continue;
    }
    if (pulled < 0) {
      fatal = true;
      break;
    }
    if (m_bNewStreamHeader && opened) {
      m_pChannel[ch]->packets.Clear();
      m_nExportResume = m_nLastPullTime;
      more = true;
      done = true;
      break;
    }
    // The range ends with a picture begun at or after its end: a later
    // slice stamped past it still belongs to the picture before.
    {
      clientkit::CCritSecLock lock(m_pChannel[ch]->packets.lock);
      if (!m_pChannel[ch]->packets.frames.empty() && m_pChannel[ch]->packets.frames.back().time >= cueOut) ended = true;
    }
    {
      clientkit::CCritSecLock lock(m_audio.lock);
      if (m_audio.frames.size() > 10) m_audio.frames.resize(10);
    }
    m_pChannel[ch]->decoded.Clear();
  }
  enc->Close();
  enc.reset();
  if (fatal || frames == 0) return kExportFailed;
  return more ? 1 : 0;
}

}  // namespace replon
