// The recorder as a user runs it, for the end-to-end tests: the vigil daemon
// on a sandbox root whose camera.ini names Vivotek cameras of the RTSP
// series, each a fake Vivotek camera whose stream comes from a GStreamer
// RTSP server playing one small H.264 clip to every client from its start.
// Since every session begins at the clip's first frame, the frames a channel
// must have recorded are known in advance, byte for byte.
//
// Also here: the store read back per channel (files, index lines, packets),
// the viewers' logins, and a live viewer that collects what it is sent.
//
// Not thread-safe: build and drive a rig from the test's thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Vivotek/VivoFakeCamera.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "base/Mutex.h"
#include "core/CamMsg.h"
#include "core/DaemonProcess.h"
#include "core/IPCamConstLite.h"
#include "formats/RecordFileReader.h"
#include "record/RecordingHelper.h"
#include "support/QvspTestClient.h"
#include "support/TestRoot.h"

namespace rectest {

// The H.264 clip every server plays: its picture NAL units, one per frame,
// in order, start codes removed.
struct Clip {
  std::string mp4;
  int fps = 0;
  std::vector<std::string> frames;
  std::string sps, pps;  // its parameter sets
};
// Makes a clip of seconds at fps in dir (160x120 with noise, an I-frame each
// second, no B-frames, `slices` slices a picture) with ffmpeg; false when
// that fails. With several slices, frames holds each slice.
bool MakeClip(const std::string& dir, int seconds, int fps, Clip& clip, int slices = 1);

// The picture NAL units (types 1-5) of an Annex B buffer, start codes and
// trailing zero bytes removed.
std::vector<std::string> PictureUnits(const std::string& annexB);
// Every NAL unit of an Annex B buffer, the same way.
std::vector<std::string> NalUnits(const std::string& annexB);

// One record file read back.
struct RecordedFile {
  std::string path;
  bool indexed = false;  // a day index line names it
  RcdEntry entry;        // that line
  RecordFileScan scan;
  std::vector<std::string> packets;  // each packet's bytes, header included
  // The picture NAL units of its video packets, in order.
  std::vector<std::string> Pictures() const;
};
// Every record file of channel (0-based) under store, indexed ones in index
// order, then (withUnindexed) the rest by name.
std::vector<RecordedFile> ChannelFiles(const std::string& store, int channel, bool withUnindexed = true);
// The store checker's findings for store (orphans too when asked).
std::vector<std::string> CheckStore(const std::string& store, bool orphans);
// Milliseconds of a record time since the epoch (local time).
long long EpochMs(const RecordTime& t);

// The channel's packets, files in order.
std::vector<std::string> AllPackets(const std::vector<RecordedFile>& files);
// Test assertions on one channel of a finished run (wall-clock ms of the
// daemon's start and stop): every file indexed; its pictures are the clip's
// from the first frame on, exactly once, in order; its files cover the run
// from the first one on, with no gaps, and the connect took under 15 s.
void ExpectWholeRun(const std::vector<RecordedFile>& files, const Clip& clip, long long startMs, long long stopMs);
// Test assertions on a live viewer's packets against the channel's recorded
// packets: from the viewer's first packet, an I-frame, on they are the
// recorded ones, byte for byte but the status tag, none missing.
void ExpectLiveAsRecorded(const std::vector<std::string>& live, const std::vector<std::string>& recorded);
// Wall-clock milliseconds since the epoch.
long long NowMs();
// The daemon environment entry that sets its clock to noon of today: a test
// that counts a channel's files is not split by the day change (every
// recording channel's next file begins in the new day's folder).
std::string ClockAtNoon();

// A STATUS reply for all channels.
CamStatusReply Status(coretest::CDaemonProcess& daemon);

// Polls STATUS until every listed channel (0-based) is connected; false
// after ms.
bool WaitConnected(coretest::CDaemonProcess& daemon, const std::vector<int>& channels, int ms = 30000);

// The fixture users of the daemon: "viewer" sees and plays back every
// camera; password "secret".
void WriteUsers(const vigiltest::CTestRoot& root);
// A QVSP login of "viewer" on the live port: the session number, 0 on failure.
unsigned long LiveLogin(int port);
// A QVPP login of "viewer" on the playback port: the session number or 0.
unsigned long PlaybackLogin(int port);

// A QVSP 1.0 viewer of one camera: a thread reads every media packet until
// Stop, keeping each packet's bytes with the status tag byte cleared.
class CLiveViewer {
 public:
  CLiveViewer(int port, unsigned long session, int camera);
  ~CLiveViewer() { Stop(); }
  bool Opened() const { return m_opened; }
  void Stop();
  // Packets so far (copies).
  std::vector<std::string> Packets();
  // Video packets so far.
  size_t VideoCount();
  // Waits until the viewer has had `count` video packets (every one of them
  // passed the recorder, so its store has them too); false after ms.
  bool WaitVideo(size_t count, int ms);

 private:
  vigiltest::QvspStream m_stream;
  bool m_opened = false;
  std::atomic<bool> m_stop{false};
  CMutex m_mutex;
  std::vector<std::string> m_packets GUARDED_BY(m_mutex);
  std::thread m_reader;
};

// How a camera reaches its stream: RTSP with RTP over UDP, interleaved in
// the RTSP connection, or tunnelled through the camera's web port.
enum class Transport { kUdp, kTcp, kTunnel };

class CRecorderRig {
 public:
  // Makes the clip (seconds long: longer than any session of the test, its
  // pictures of `slices` slices, fps pictures a second) in the sandbox.
  explicit CRecorderRig(int clipSeconds = 60, int slices = 1, int fps = 10);
  ~CRecorderRig();

  bool Ready() const { return m_ready; }
  const Clip& TheClip() const { return m_clip; }
  std::string Store() const { return root.Path("/mnt/HD/HD_a2/VIDEODATA"); }

  // A GStreamer server playing the clip (port 0: a free one), ending a
  // session after sessionTimeoutSec without a sign of its client; its index.
  int AddServer(int port = 0, int sessionTimeoutSec = 60);
  // A server of the test camera that scripts/run.sh starts: the live test
  // picture encoded for low latency (as many slices a picture as the
  // encoder takes threads); its index.
  int AddTestCameraServer();
  // A server of a camera that sends one key picture every msPerPicture (a
  // low rate that saves the link), for 90 s a session; its index, or -1
  // when its clip cannot be made.
  int AddSlowServer(int msPerPicture);
  rtspgst::GstServer& Server(int i) { return *m_servers[i]; }
  // Ends a server (the camera's stream goes away) / starts it again on its
  // old port, which is held meanwhile: connects to it are refused and no
  // other program on the machine is given it.
  void StopServer(int i);
  bool RestartServer(int i);

  // A fake camera on channel (1-based) streaming from server i, or from
  // rtspPort when i < 0; returns the camera for further scripting.
  vivotest::CVivoFakeCamera& AddCamera(int channel, Transport transport, int server, int rtspPort = 0);
  // Writes camera.ini, recordingmode.ini (always, every camera) and the users.
  void WriteConfig();

  vigiltest::CTestRoot root;
  coretest::CDaemonProcess daemon{root};

 private:
  struct Camera {
    int channel;
    Transport transport;
    std::unique_ptr<vivotest::CVivoFakeCamera> fake;
  };
  bool m_ready = false;
  Clip m_clip;
  std::vector<std::unique_ptr<rtspgst::GstServer>> m_servers;
  std::vector<int> m_serverPorts;
  std::vector<std::unique_ptr<vigiltest::CHeldPort>> m_stoppedPorts;  // by server, while stopped
  std::vector<std::string> m_serverPaths;
  std::vector<Camera> m_cameras;
};

}  // namespace rectest
