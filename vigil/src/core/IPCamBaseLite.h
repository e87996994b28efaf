// CIPCamBaseLite is the abstract base of every camera driver. The camera
// monitor owns one driver per configured channel and drives it only through
// this interface; the driver's receiver threads hand frames to DataCallback
// (core/DataCallback.h), which reads the driver's stream state through it.
//
// The base keeps what every driver shares: connection and packet-time
// bookkeeping for the monitor's supervision, the 64-byte stream header, the
// stream quirk flags the frame callback obeys, the sub-stream state, preset
// and patrol storage, and neutral answers for every optional capability.
// A driver implements the six pure operations and what its cameras support.
//
// Threads:
// - The channel's queue thread creates, connects, disconnects and deletes
//   the driver; m_csConn serialises connect and disconnect.
// - Receiver threads call DataCallback, which holds m_csData for each
//   main-stream frame.
// - Monitor timers and callers holding the monitor's channel lock call the
//   PTZ, preset, patrol and output operations and read the packet times,
//   operation times and states, which are single 32-bit words. A
//   reconnect writes a driver's settings only where they changed, so an
//   operation running beside it reads settings nothing writes.
// - m_csDSStatus guards the two sub-stream connection states.
// Lock order: the monitor's channel lock, then m_csConn or m_csData, then the
// status table's locks; m_csData is followed only by the live pool's lock or
// the record store's channel lock.
//
// Deletion: a derived driver stops and joins every receiver thread in
// OnDisconnect and again in its own destructor, so no frame callback can run
// on a driver that is being deleted (the base destructor cannot do it: the
// derived members are gone by then).
#pragma once

#include <atomic>

#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "core/IPCamConstLite.h"
#include "core/PTZSettings.h"
#include "formats/ZyloHeader.h"

class CIPCamBaseLite {
 public:
  typedef CPTZSettings::PatrolOpt PatrolOpt;

  // Future offset of m_timeLastOperation while an operation runs, so the
  // supervision never counts a running operation as expired.
  static constexpr DWORD kOperationGuardMs = 15000;
  static constexpr int kMaxPresetNames = 32;

  CIPCamBaseLite();
  virtual ~CIPCamBaseLite();
  CIPCamBaseLite(const CIPCamBaseLite&) = delete;
  CIPCamBaseLite& operator=(const CIPCamBaseLite&) = delete;

  // ---- Virtual operations, in slot order --------------------------------

  // Sets the stream header's tag from m_CompressType ("QVMJ", "QVM4", "H264",
  // "MXPG"); another codec writes an assertion line and keeps the tag.
  virtual void SetZyloFileHeader();
  // Added by the frame callback to every packet header's size field.
  virtual int GetPacketOffset() const;
  virtual int GetDINum();
  virtual int GetDONum();
  virtual DWORD GetDIStatus();
  virtual DWORD GetDOStatus();
  // Whether the camera took it (its answer said so; a time-out or a
  // refusal did not). The base has no outputs: false.
  virtual bool SetDOLevel(int pin, bool on);
  // IPCamPTZCapability bits.
  virtual DWORD GetPTZCapabilty();
  virtual void PanRight();
  virtual void PanLeft();
  virtual void TiltDown();
  virtual void TiltUp();
  virtual void ZoomWide();
  virtual void ZoomTele();
  virtual void Home();
  virtual void Move(int x, int y);
  virtual void AreaZoom(int x, int y, float factor);
  // Turns joystick deflections into moves, stops and zooms, acting only on
  // changes of direction (dead zone of +-3 on pan and tilt).
  virtual void PTZbyJoystick(int x, int y, int z);
  virtual void UpRight();
  virtual void UpLeft();
  virtual void DownRight();
  virtual void DownLeft();
  virtual void FocusNear();
  virtual void FocusFar();
  virtual void AutoFocus();
  virtual void PanStop();
  virtual void TiltStop();
  virtual void ZoomStop();
  virtual void FocusStop();
  virtual void TiltPanStop();
  virtual void SetPreset(BYTE number, const char* name);
  virtual void ClearPreset(BYTE number);
  virtual void GoToPreset(BYTE number);
  virtual void GetPresetParam(int& maxPresetNum, BOOL& hasIndex);
  // A text owned by the driver (the base: a shared empty text); never null.
  virtual const TCHAR* GetPresetName(int number);
  virtual BOOL SyncPresetPoint();
  virtual BOOL SupportHome();
  virtual BOOL SupportMove();
  virtual BOOL AllowContinuePatrol();
  virtual BOOL AllowPresetClearAll();
  virtual BOOL UsingUTF8PresetName();
  virtual DWORD AdditionalPresetNameRule();
  // Connects the camera's streams and receivers. The monitor calls it only
  // through OnConnectBase.
  virtual BOOL OnConnect(const LITE_CONNECT_PARAM* param) = 0;
  // Stops and joins the receivers.
  virtual BOOL OnDisconnect() = 0;
  virtual DWORD EstimateVideoBufferSize() = 0;
  virtual DWORD EstimateAudioBufferSize() = 0;
  // Classifies a video frame from its first four bytes (little-endian word).
  virtual BOOL GetVideoPacketType(PacketType* type, DWORD firstFourBytes) = 0;
  // The packet type of the driver's audio; FALSE without audio now.
  virtual BOOL GetAudioPacketType(PacketType* type) = 0;
  // Second chance to classify a frame from its content; the base: FALSE.
  virtual BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length);
  virtual BOOL GetPatrolGroupSettingFromXML();
  virtual PatrolOpt& GetPatrolOpt();
  // Stores the options and rewrites the channel's patrol file.
  virtual void SetPatrolOpt(PatrolOpt options);
  virtual void SetPatrol(BOOL enable);
  virtual void SetVideoInterlace(BOOL interlaced);
  // "Wall", "Ceiling", "Ground" set the lens bits of osd_flag; "Disable"
  // clears them; another text clears them and writes an assertion line.
  virtual void SetImmerVisionCameraPosition(const char* position);
  virtual BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);
  virtual BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind);
  virtual BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind);

  // ---- Non-virtual members ----------------------------------------------

  DWORD GetLastOperationTime() const { return m_timeLastOperation.load(std::memory_order_relaxed); }
  DWORD GetCurrPacketTime() const { return m_timeCurrPacket.load(std::memory_order_relaxed); }
  void SetCurrPacketTime(DWORD t) { m_timeCurrPacket.store(t, std::memory_order_relaxed); }
  void SetPrevPacketTime(DWORD t) { m_timePrevPacket.store(t, std::memory_order_relaxed); }
  ReconnectStatus GetReconnectStatus() const { return m_ReconnectStatus.load(std::memory_order_relaxed); }
  void SetReconnectStatus(ReconnectStatus s) { m_ReconnectStatus.store(s, std::memory_order_relaxed); }
  IPCamStatus GetChStatus() const { return m_ChStatus.load(std::memory_order_acquire); }
  // Stores the state here and in the status table (when it exists). A
  // thread that reads the state connected also sees the settings the
  // connect wrote before it.
  void SetChStatus(IPCamStatus s);
  long GetID() const { return m_ID.load(std::memory_order_relaxed); }
  CQvCritSec* GetCsData() RETURN_CAPABILITY(m_csData) { return &m_csData; }
  eCompressType GetCompressType() const { return m_CompressType; }
  BOOL IsCompressTypeChanged() const { return m_bCompressTypeChanged; }
  void SetCompressTypeChanged(BOOL b) { m_bCompressTypeChanged = b; }
  BOOL IsFirstI() const REQUIRES(m_csData) { return m_isFirstI; }
  void SetFitstI(BOOL b) REQUIRES(m_csData) { m_isFirstI = b; }
  BOOL IsVideoPacketReady() const { return m_bVideoPacketReady; }
  BOOL IsAudioPacketReady() const { return m_bAudioPacketReady; }
  // The 64 bytes of m_ZyloFileHeaderExt; valid for the driver's lifetime.
  BYTE* GetZyloFileHeader() { return reinterpret_cast<BYTE*>(&m_ZyloFileHeaderExt); }

  // The monitor's entries around OnConnect and OnDisconnect. An empty host
  // gives FALSE without taking m_csConn.
  BOOL OnConnectBase(const LITE_CONNECT_PARAM* param);
  BOOL OnDisconnectBase();

  // The camera the patrol record belongs to. The monitor calls it under its
  // channel lock after each successful connect, when the driver has copied
  // its host and found its model: a patrol changed before that (between a
  // reconnect's create and connect) is stored now; otherwise the record is
  // loaded from the channel's patrol file. Until the first call, patrol
  // changes stay in memory: the driver does not know its camera yet.
  void TakePatrolOwner();

  // ms since the previous main-stream video packet; 0 for the first. A clock
  // that went backwards by less than a day counts as no time.
  DWORD EvaluatePacketTimeDiff();
  // The same by the pictures' own times (pictureMs: the frame callback's
  // msTime) while this one and the previous lie within kMaxPictureLagMs
  // before their arrival and this one does not go back; by arrival
  // otherwise. The arrival is stored first (SetCurrPacketTime).
  DWORD EvaluatePictureTimeDiff(DWORD pictureMs) REQUIRES(m_csData);
  // The latest video packet's time on the tick count as the header times
  // place it: the previous packet's plus its header time, kept within
  // kMaxPictureLagMs before its arrival and never after it; its arrival
  // for the first packet of a connection. The store dates a file by it.
  // After EvaluatePictureTimeDiff.
  DWORD StoredPictureTime() const REQUIRES(m_csData) {
    return m_timeCurrPacket.load(std::memory_order_relaxed) - m_storedLagMs;
  }

  // Frame types for drivers' GetVideoPacketType: kPACKET_TYPE_NONE, _I or _P.
  static DWORD GetMpeg4FrameType(const BYTE* frame, int length);
  static DWORD H264FrameType(const BYTE* frame, int length);
  // Always kPACKET_TYPE_P; decodes the slice header only to report slices
  // that are not P slices.
  static DWORD H264SliceType(const BYTE* bytes, int length);

  // Sub-streams: only kDUAL_STREAM_QCIF and kDUAL_STREAM_CIF address state;
  // getters give 0 (qvCamDisconnect) and setters do nothing for other kinds.
  IPCamStatus GetDualStreamingConnectStatus(DUAL_STREAM_TYPE kind);
  // Also publishes the state in the status table (for any kind).
  BOOL SetDualStreamingConnectStatus(DUAL_STREAM_TYPE kind, IPCamStatus s);
  ReconnectStatus GetDualStreamingReconnectStatus(DUAL_STREAM_TYPE kind);
  void SetDualStreamingReconnectStatus(DUAL_STREAM_TYPE kind, ReconnectStatus s);
  DWORD GetDualStreamingLastOperationTime(DUAL_STREAM_TYPE kind);
  void SetDualStreamingLastOperationTime(DUAL_STREAM_TYPE kind, DWORD t);
  DWORD GetCurrDSPacketTime(DUAL_STREAM_TYPE kind);
  void SetCurrDSPacketTime(DUAL_STREAM_TYPE kind, DWORD t);
  void SetPrevDSPacketTime(DUAL_STREAM_TYPE kind, DWORD t);
  DWORD EvaluateDSPacketTimeDiff(DUAL_STREAM_TYPE kind);
  BOOL OnDualStreamingConnectBase(DUAL_STREAM_TYPE kind);
  BOOL OnDualStreamingDisconnectBase(DUAL_STREAM_TYPE kind);

 protected:
  static bool IsSubStreamKind(DUAL_STREAM_TYPE kind) { return kind == kDUAL_STREAM_QCIF || kind == kDUAL_STREAM_CIF; }
  // The settings the camera families take on connect: host, account, port,
  // channel and id, and the Basic credentials made of the account (empty
  // when they do not fit). A missing host or a setting that is not a safe
  // string refuses them all (FALSE). Taken, the channel is marked connecting
  // and waits for its first key picture, its packet times cleared.
  BOOL TakeConnectSettings(const LITE_CONNECT_PARAM& param);
  // Writes the patrol record to the owner's file, or marks it for the owner.
  void SavePatrol();
  // The interval rule of EvaluatePacketTimeDiff on one pair of times.
  static DWORD PacketDiff(std::atomic<DWORD>& curr, std::atomic<DWORD>& prev, bool reportBackwards);

  // Written by OnConnectBase and OnDisconnectBase; read by the supervision.
  std::atomic<DWORD> m_timeLastOperation;
  // Written by the frame callback; read by the supervision.
  std::atomic<DWORD> m_timeCurrPacket;
  std::atomic<DWORD> m_timePrevPacket;
  // The previous video packet's own time.
  DWORD m_timePrevPicture GUARDED_BY(m_csData) = 0;
  bool m_bPrevPictureTimed GUARDED_BY(m_csData) = false;  // it lay within the bound
  DWORD m_storedLagMs GUARDED_BY(m_csData) = 0;           // arrival minus StoredPictureTime()
  std::atomic<ReconnectStatus> m_ReconnectStatus;

  // Guarded by m_csConn on the driver side (written on connect) and read by
  // the frame callback under m_csData: a rule of two locks, one for each
  // side, which no annotation states.
  eCompressType m_CompressType;
  eCompressType m_PrevCompressType;
  BOOL m_bCompressTypeChanged;
  ZyloFileHeaderExt m_ZyloFileHeaderExt;
  int m_ModelIndex;
  std::atomic<IPCamStatus> m_ChStatus;

  // Copied from the connection record on connect.
  char m_HostIP[LITE_HOST_SIZE];
  char m_UserName[LITE_USER_SIZE];
  char m_Password[LITE_PASSWORD_SIZE];
  char m_Base64Auth[128];
  long m_Port;
  long m_Channel;
  std::atomic<long> m_ID;

  char m_PresetName[kMaxPresetNames][64];
  BOOL m_isFirstI GUARDED_BY(m_csData);  // cleared on connect
  BOOL m_bVideoPacketReady;
  BOOL m_bAudioPacketReady;
  int m_ori_x;
  int m_ori_y;
  int m_ori_z;
  // Guarded by the monitor's channel lock, a lock of another object, which
  // no annotation here can name.
  PatrolOpt m_Patrol;
  bool m_bPatrolOwnerKnown;
  bool m_bPatrolUnsaved;
  char m_PatrolHost[LITE_HOST_SIZE];
  int m_PatrolModel;
  int m_PatrolID;
  std::atomic<DWORD> m_dwDOStatus;
  std::atomic<DWORD> m_dwDIAlert;

 public:
  // Stream quirks, set by drivers, read by the frame callback (see
  // core/DataCallback.h for their effect).
  BOOL m_bIFrameNoHeaderB6;
  BOOL m_bIFrameNoHeaderB0;
  BOOL m_bIFrameNoHeaderB2;
  BOOL m_bIFrameHeaderInFirstFrame;
  BOOL m_bH264IFrameNoHeader;
  BOOL m_bMpeg4IFrameNoHeader;
  BOOL m_bH264_FullD1_OverCount;
  BOOL m_bH264_SANTEC_FirstFrame_Header;
  // Audio frames gathered into one audio packet.
  int m_iAudio_Package_Count;
  // Output bits as the I/O callback last reported them.
  void SetDOStatusBits(DWORD bits) { m_dwDOStatus.store(bits, std::memory_order_relaxed); }

 protected:
  CQvCritSec m_csData;
  CQvCritSec m_csConn;
  CQvCritSec m_csDSStatus;

  IPCamStatus m_DS_status_qcif GUARDED_BY(m_csDSStatus);
  std::atomic<ReconnectStatus> m_DSQCIFReconnectStatus;
  std::atomic<DWORD> m_timeDSQCIFLastOperation;
  IPCamStatus m_DS_status_cif GUARDED_BY(m_csDSStatus);
  std::atomic<ReconnectStatus> m_DSCIFReconnectStatus;
  std::atomic<DWORD> m_timeDSCIFLastOperation;
  std::atomic<DWORD> m_timeCurrQCIFPacket;
  std::atomic<DWORD> m_timePrevQCIFPacket;
  std::atomic<DWORD> m_timeCurrCIFPacket;
  std::atomic<DWORD> m_timePrevCIFPacket;
};
