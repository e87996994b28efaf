// Snapshots, frame copies and the export command of CPlayEngine (commands
// 13 and 14). An export holds the engine thread: the engine seeks the
// channel to the cue-in point, a CChannelExport writes the range file by
// file, and the engine names and stamps the files, logs the export to the
// recorder and returns the channel to the play time at the end.
#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Replon/engine/PlayEngine.h"
#include "clientkit/codec/PictureSize.h"
#include "clientkit/codec/lav/SliceStart.h"
#include "clientkit/platform/Clock.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/ImageEnc.h"
#include "clientkit/res/NameText.h"
#include "formats/PacketType.h"

namespace replon {

using clientkit::EndsWith;

namespace {

// The text after the last '.', or "" without one.
std::string Extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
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
  // One byte less than the buffer, so the zeroed last byte ends even a name that fills the rest.
  if (gethostname(host, sizeof host - 1) != 0) return "127.0.0.1";
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  // IPv4 only, which is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return "127.0.0.1";
  char text[INET_ADDRSTRLEN] = "127.0.0.1";
  inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, text, sizeof text);
  freeaddrinfo(res);
  return text;
}

}  // namespace

// ---- snapshot and frame copy ---------------------------------------------------

void CPlayEngine::SaveSnapshot(const std::string& fileName, int channel) {
  {
    // The name waits in a member and not in the command: a second call made before the engine
    // thread runs the first replaces the name for both.
    clientkit::CCritSecLock lock(m_callbackLock);
    m_strSnapshotName = fileName;
  }
  m_msgQueue.Post(kCmdSaveSnapshot, channel == -1 ? m_nSelChannel.load() : channel, 0, false);
}

// Takes the channel's last picture, draws the OSD and the optional stamp on it, and sends it to
// the clipboard or a file. The result is 0 when there was no usable picture; 1 does not tell
// whether a file was written.
int CPlayEngine::OnCmdSnapshot(int ch) {
  std::string name;
  {
    clientkit::CCritSecLock lock(m_callbackLock);
    name = m_strSnapshotName;
  }
  if (ch < 0 || ch >= kPlayerChannels || !IsChannelOpen(ch)) return 0;
  FrameRecord frame = m_pChannel[ch]->CopyLastPicture();
  // The OSD is drawn on bytes of the snapshot's own.
  frame.OwnBytes();
  const int w = frame.width, h = frame.height;
  // OwnBytes has put the picture into data, or left it empty, so this one size check covers both
  // kinds of frame.
  if (frame.Empty() || w <= 0 || h <= 0 || frame.data.size() < static_cast<size_t>(w) * h * 3 / 2) return 0;
  CPlayChannel& slot = *m_pChannel[ch];
  const clientkit::CDateTime time = GetPlayDateTime();
  const OsdValues osd = ReadOsdValues(*slot.Source(), slot.Camera(), time);
  const std::string& camera = osd.name;
  StampCallback stamp = nullptr;
  void* stampContext = nullptr;
  {
    // Copied under the lock and called after it is released, so the callback does not run with
    // m_callbackLock held.
    clientkit::CCritSecLock lock(m_callbackLock);
    stamp = m_pfnStamp;
    stampContext = m_pStampContext;
  }
  // Drawn on the planar bytes before the conversion, so the text is part of the pixels that the
  // stamp and both outputs get.
  m_filters.DrawOsd(frame.data.data(), w, h, osd);
  std::vector<BYTE> pixels;
  m_filters.ToPixels(ch, ch == m_nSelChannel.load(), frame, pixels, false);
  if (stamp) {
    // The stamp draws on bottom-up rows.
    const size_t row = static_cast<size_t>(w) * 3;
    std::vector<BYTE> flipped(pixels.size());
    // With h 480, row 0 goes to row 479 and row 479 to row 0; the second loop turns the stamped
    // rows back for the outputs below.
    for (int y = 0; y < h; ++y) memcpy(&flipped[(h - 1 - y) * row], &pixels[y * row], row);
    stamp(slot.Camera(), flipped.data(), w, h, camera.c_str(), time, 1, 1, stampContext);
    for (int y = 0; y < h; ++y) memcpy(&pixels[y * row], &flipped[(h - 1 - y) * row], row);
  }
  // An empty name asks for the clipboard.
  if (name.empty()) {
    clientkit::UiImage image;
    image.width = w;
    image.height = h;
    image.pixels.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
      const BYTE* p = &pixels[i * 3];
      // The bytes lie blue, green, red and become one opaque value: 0x10, 0x20, 0x30 give
      // 0xFF302010.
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
  // The stamper runs only on an image that was saved.
  if (image.Save(name, ext) && m_imageStamper) m_imageStamper(name, ext, time, camera);
  return 1;
}

// Gives the last picture as pixels without OSD or stamp. The outputs are written only once the
// planes have been copied, so a false result leaves the caller's values as they were.
bool CPlayEngine::GetFrameBitmap(int channel, std::vector<BYTE>& pixels, int& width, int& height) {
  if (channel == -1) channel = m_nSelChannel.load();
  if (channel < 0 || channel >= kPlayerChannels || !IsChannelOpen(channel)) return false;
  const FrameRecord f = m_pChannel[channel]->CopyLastPicture();
  if (f.Empty() || f.width <= 0 || f.height <= 0) return false;
  // Dewarp works in place and the record may refer to the decoder's frame, which nobody may write,
  // hence the copy.
  std::vector<BYTE> copy(static_cast<size_t>(f.width) * f.height * 3 / 2);
  if (!f.CopyPlanes(copy.data())) return false;
  m_filters.Dewarp(channel, copy.data(), f.width, f.height);
  width = f.width;
  height = f.height;
  pixels.resize(static_cast<size_t>(width) * height * 3);
  PlanarToPixels(copy.data(), width, height, pixels.data(), false);
  return true;
}

// ---- export --------------------------------------------------------------------

void CPlayEngine::StartExport(const std::string& fileName, BOOL audio, int channel, const BYTE* codecData,
                              int codecLength, int animationId, int stamp1, int stamp2, int exportMode) {
  {
    clientkit::CCritSecLock lock(m_callbackLock);
    m_strExportName = fileName;
    // With null data or a length of 0 or less both ends of the range are equal, and the stored
    // codec data becomes empty.
    m_exportCodec.assign(codecData, codecData + (codecData && codecLength > 0 ? codecLength : 0));
  }
  m_nExportMode = exportMode;
  m_nExportAnimation = animationId;
  m_bExportRunning = true;
  // Packed for the queue's single number and taken apart in OnCmdExport: audio with stamp2 alone
  // is 1 + 4 = 5, where 5 & 1 is 1, (5 >> 1) & 1 is 0 and 5 / 4 is 1.
  const int flags = (audio ? 1 : 0) + 2 * (stamp1 ? 1 : 0) + 4 * (stamp2 ? 1 : 0);
  m_msgQueue.Post(kCmdStartExport, channel == -1 ? m_nSelChannel.load() : channel, flags, false);
}

// Writes one line to the recorder's system log, for remote playback only. OnCmdExport calls it
// with kind 2 before the first file, then with 1 for a finished export or 0 for one that failed or
// was aborted.
void CPlayEngine::ExportLog(int kind, int ch, int audio, int stamp1, int stamp2) {
  std::string server, user;
  int port = 0;
  bool remote = false;
  clientkit::CDateTime begin;
  {
    // Everything needed is copied out first, so the lock is not held through the host lookup and
    // the request to the recorder.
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
  // A relative name is logged with the working directory in front: clip.avi in /home/op becomes
  // /home/op/clip.avi. If getcwd fails the name is logged as given.
  if (!path.empty() && path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  }
  clientkit::CDateTime from, to;
  // The cue points are milliseconds from the range begin, so they are added to it to get times of
  // day.
  from = begin + CDateTimeSpan(0, 0, 0, 0, m_nCueIn.load());
  to = begin + CDateTimeSpan(0, 0, 0, 0, m_nCueOut.load());
  const int camera = m_pChannel[ch]->Camera() + 1;
  char line[8192];
  // The path follows its own length, as in 10[/tmp/a.avi]. The camera number is counted from 1
  // here, unlike Camera().
  snprintf(line, sizeof line, "%d,%s(%s),%s,%s,%u,%d[%s],%d,%d,%d", kind == 1 ? 1 : 0, user.c_str(), ip.c_str(),
           LogTime(from).c_str(), LogTime(to).c_str(), static_cast<unsigned>(camera), static_cast<int>(path.size()),
           path.c_str(), audio, stamp1, stamp2);
  CQVPPClient client;
  client.SetPort(port);
  client.AddSystemLog("qvpp://" + server + "/", m_dwSessionNo.load(), kind == 2 ? 2 : 0, {line});
}

// Runs the whole export on the engine thread. The order matters: pause, seek to the cue-in with
// the sink in place, write the files, take the sink off, return to the play time, then stamp the
// files and report the end.
void CPlayEngine::OnCmdExport(int ch, int flags) {
  const bool audio = (flags & 1) != 0;
  const int stamp1 = (flags >> 1) & 1, stamp2 = flags / 4;
  std::string name;
  {
    clientkit::CCritSecLock lock(m_callbackLock);
    name = m_strExportName;
  }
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
    // The clock runs only while playing, so pausing holds the play time to which the channel
    // returns at the end.
    OnCmdPause(-1);
  }
  m_bExporting = true;
  SetDropMode(0);

  std::string title = PlayerText(11);  // "Exporting AVI File..."
  if (EndsWith(name, ".asf")) {
    // The title may be translated: without the letters AVI in it, it is shown unchanged.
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

  // The sink before the seek, whose reads already go to it; the flushes
  // do not touch it.
  if (m_nExportMode == 1) CChannelExport::QueueOnChannel(*m_pChannel[ch]);
  RestartChannel(ch, m_nCueIn.load(), true, true);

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
  // Each entry is a file with the range its stamp will show. The first is taken to reach the
  // cue-out until the loop below learns that another file follows.
  std::vector<Entry> files{{name, at(m_nCueIn.load()), at(m_nCueOut.load())}};
  CPlayChannel& channel = *m_pChannel[ch];
  std::string camera;
  DWORD osdFlag = 0;
  channel.Source()->GetOSDInfo(camera, osdFlag);
  ExportLog(2, ch, audio, stamp1, stamp2);

  CChannelExport::Settings settings;
  settings.audio = audio;
  settings.quick = m_nExportMode == 1;
  settings.cueIn = m_nCueIn.load();
  settings.cueOut = m_nCueOut.load();
  settings.sizeLimit = m_nExportSizeLimit;
  settings.encoders = m_encoderFactory;
  settings.notifyWnd = m_hNotifyWnd.load();
  settings.videoWnd = m_hVideoWnd.load();
  settings.begin = begin;
  {
    // The codec data and the callback are taken together under the lock; a change made during the
    // export does not reach the running job.
    clientkit::CCritSecLock lock(m_callbackLock);
    settings.codec.assign(m_exportCodec.begin(), m_exportCodec.end());
    StampCallback stamp = m_pfnStamp;
    void* context = m_pStampContext;
    if (stamp && (stamp1 || stamp2)) {
      const int cameraNo = channel.Camera();
      // Captures copies of locals and nothing of the engine, so calling it needs neither the lock
      // nor the members.
      settings.stamp = [=](BYTE* pixels, int width, int height, const clientkit::CDateTime& time) {
        stamp(cameraNo, pixels, width, height, camera.c_str(), time, stamp1, stamp2, context);
      };
    }
  }
  settings.channel = ch;
  settings.selected = ch == m_nSelChannel.load();
  // The settings are moved into the job, so every field has to be filled in before this.
  CChannelExport job(channel, m_audio, m_sound, std::move(settings), m_filters,
                     [this] { PostToNotify(kMsgQuickExportRefused, 0, 0); });

  bool sizeSplit = false;
  std::string current = name;
  int r = job.WriteFile(current, progress, true, sizeSplit);
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  // A result of 1 asks for another file. From clip.avi the names go on as clip_1.avi and
  // clip_2.avi, each built from the first name and not from the one before.
  for (int counter = 1; r == 1; ++counter) {
    current = stem + "_" + std::to_string(counter) + ext;
    // The last entry ends at the time the job reached; a new entry starts at that same time and
    // provisionally runs to the cue-out.
    files.back().to = at(job.LastTime());
    snprintf(line, sizeof line, PlayerText(13).c_str(), current.c_str());
    progress.SetLine(2, line);
    if (!sizeSplit) files.push_back({current, at(job.LastTime()), at(m_nCueOut.load())});
    r = job.WriteFile(current, progress, false, sizeSplit);
  }
  // Taken off before the seek back, whose packets would otherwise go to the export as well.
  m_pChannel[ch]->SetPacketSink(nullptr);
  FlushChannel(ch);
  SeekChannel(ch, m_clock.Time(), true, true);
  progress.SetProgress(100);
  // A failed file is not stamped: it is deleted below.
  for (const Entry& e : files) {
    if (r == kExportFailed && e.name == current) continue;
    if (m_videoStamper) m_videoStamper(e.name, e.from, e.to, camera);
  }
  // Only the file being written when the export failed is deleted. Files finished before it stay,
  // and so do those of an aborted export, which are stamped too.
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

}  // namespace replon
