// CSVNPReceiver2 receives one stream of an SVNP camera on a worker thread:
// it connects and logs in through its CSVNPDevice (a user conflict is
// retried in forced mode), learns the stream objects from the device's
// object list, opens the stream of the compression it was given, gathers
// video frames from media packets and hands every frame and audio block to
// the frame callback, turns device events into motion on and off, and sends
// a keep-alive when more than 3 seconds passed since the last. On the stop
// request it closes the stream. A failure before or while streaming leaves
// the worker idle until stopped: reconnecting is the driver's business.
//
// Oversize packets are noted in "SAMSUNG5_errLog.txt" in the recorder's log
// folder (under the root prefix), which stops growing at 1 MiB.
//
// Threads: the setters before Start on the owner's thread; the callbacks on
// the worker. The owner calls Stop before Disconnect: Stop wakes a media
// read in progress, the worker closes the stream and ends, and only then
// does Disconnect log out and close the connections.
#pragma once

#include <atomic>
#include <string>

#include "IPCamNAS/CamKit/CamReceiver.h"
#include "IPCamNAS/Samsung5/SVNPDevice.h"
#include "base/QvString_linux.h"
#include "core/DataCallback.h"
#include "core/IPCamConstLite.h"

// Gathers a video frame from its packets into a buffer of a fixed size.
class CSvnpFrameAssembler {
 public:
  explicit CSvnpFrameAssembler(int size);
  // One video packet whose frame bytes are at bytes (a packet with
  // is_extension carries the 60-byte video header in its length). TRUE when
  // the packet completes a frame of *length bytes at Data(); the gathered
  // length starts again then.
  bool Take(const SVNP_MEDIA_HEADER& header, const BYTE* bytes, int* length);
  BYTE* Data() { return m_buffer.get(); }

 private:
  std::unique_ptr<BYTE[]> m_buffer;
  long long m_size;
  long long m_gathered = 0;
};

// The motion state of the device's events: on with an event, off with the
// first other control packet more than 500 ms after the last change.
class CSvnpMotion {
 public:
  // 1 (on) or 0 (off) when the state changed, -1 when not.
  int Update(bool motionEvent, DWORD nowMs);
  bool On() const { return m_last; }

 private:
  bool m_last = false;
  DWORD m_start = 0;
};

// Whether a keep-alive is due: the seconds from lastSecond to nowSecond
// (the clock's second fields, across one minute's wrap) exceed 3.
bool SvnpKeepAliveDue(int lastSecond, int nowSecond);

// Appends a line to the SVNP error log unless it holds 1 MiB already.
void SvnpErrorLog(const char* line);
// The error log's path.
std::string SvnpErrorLogPath();

class CSVNPReceiver2 : public CCamReceiver {
 public:
  static constexpr int kImageBufferSize = 4194304;
  static constexpr int kMaxAudioBlock = 800;

  CSVNPReceiver2();
  ~CSVNPReceiver2() override;

  void setIP(const char* host) { m_HostIP = host != nullptr ? host : ""; }
  void setUserName(const char* user) { m_UserName = user != nullptr ? user : ""; }
  void setPassword(const char* password) { m_Password = password != nullptr ? password : ""; }
  void setPort(int port) { m_Port = port; }
  void setVideoFormat(eCompressType type) { m_CompressType = type; }
  void SetModelName(const QvString& name) { m_modelName = name; }
  void RegisterVideoDataCallBack(fnDataCallback fn, void* context);
  void RegisterMDStatusCallBack(fnMotionCallback fn, long channel, long id);
  void SetChObjID(int type, int channel, const BYTE* id);
  void SetObjID(int type, int channel, const BYTE* id);
  void SetVideoSetting(int channel, const SVNP_VIDEO_SETTING& setting);
  void SetMediaSessionID(int, int) {}
  void ResetSeqID() { m_nSeqID = 1; }

  // Starts the worker; 1 when it started.
  int Start() { return CCamReceiver::Start() ? 1 : 0; }
  // Ends the worker; 1, or 0 when none ran.
  int Stop();
  // -2 when connected; else the device's Connect, repeated in forced mode
  // (after a 1000 ms pause that a stop ends) while the device answers a
  // user conflict.
  int Connect();
  // 1, or 0 when the device's Disconnect failed.
  int Disconnect();
  int StartMediaRequest(eCompressType type);
  int StopMediaRequest(eCompressType type);
  // Takes ownership of response.
  void OnResponse(SVNP_RESPONSE* response);
  void OnEvent(uint8_t command, const BYTE* body, int length);
  bool IsConnected() const { return m_SVNPDevice.IsConnected(); }
  int SendAudioData(const BYTE* data, int count) { return m_SVNPDevice.SendAudioData(data, count); }
  int StartTalk() { return 1; }
  int StopTalk() { return 1; }

  // For the tests: the stream objects learnt and the last video settings.
  const BYTE* StreamObject(eCompressType type) const;
  const SVNP_VIDEO_SETTING& VideoSetting(int channel) const { return channel == 1 ? m_VideoSetting1 : m_VideoSetting2; }

 private:
  void RunStream() override;
  void Fail();
  void HandleMedia(SVNP_MEDIA_PACKET& packet);
  void ServeDevice();
  // The request's answer: up to 10 control packets until a media request
  // reply; false when a read failed and stopAtFailure.
  bool ReadMediaReply(SVNP_PACKET& packet, bool stopAtFailure, int assertLine);

  // Set before Start.
  fnDataCallback m_VideoFunc = nullptr;
  void* m_VideoContext = nullptr;
  fnMotionCallback m_MDStatusFunc = nullptr;
  long m_MDchannel = 0;
  long m_MDID = 0;
  QvString m_HostIP, m_UserName, m_Password, m_modelName;
  int m_Port = 0;
  eCompressType m_CompressType = COMPRESS_MPEG4;

  // The worker's.
  CSvnpMotion m_motion;
  CSVNPDevice m_SVNPDevice;
  BYTE m_sObjIDCh1[kSvnpObjectIdSize] = {}, m_sObjIDCh2[kSvnpObjectIdSize] = {};
  BYTE m_sObjIDMJPEG[kSvnpObjectIdSize] = {}, m_sObjIDH264[kSvnpObjectIdSize] = {},
       m_sObjIDMPEG4[kSvnpObjectIdSize] = {};
  BYTE m_sObjIDAlarmIn1[kSvnpObjectIdSize] = {}, m_sObjIDAlarmIn2[kSvnpObjectIdSize] = {};
  BYTE m_sObjIDAlarmOut1[kSvnpObjectIdSize] = {}, m_sObjIDAlarmOut2[kSvnpObjectIdSize] = {};
  BYTE m_sObjIDCam[kSvnpObjectIdSize] = {};
  SVNP_VIDEO_SETTING m_VideoSetting1, m_VideoSetting2;
  SVNP_REQUEST m_SVNPRequst;
  int32_t m_nSeqID = 1;
  int m_ctPreSecond = 0;
  CSvnpFrameAssembler m_assembler{kImageBufferSize};
  // Set while the worker streams: Stop then leaves the device connection
  // to the worker's close request.
  std::atomic<bool> m_streaming{false};
};
