// CPixordIPCam drives the Pixord family's cameras. On connect it reads the
// audio switch, the RTSP port, the stream format and the session paths of
// the main and the second image channel from "/cgi-bin/admin/param.cgi",
// then takes the main stream over RTSP. The second image channel feeds both
// sub-streams through one more RTSP client, when it does not send H.264:
// the CIF tile gets every picture, the QCIF tile the first of every three.
// PTZ moves, presets and the output are GET orders; the I/O poller reports
// inputs and outputs. The motion receiver is held but never connected: no
// model declares motion detection.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects,
// disconnects and runs the sub-stream operations; packet typing runs on the
// RTSP client's thread inside the frame callback, under the camera's data
// lock, and reads only what OnConnect set before the stream started; the
// sub-stream feeder runs on the second client's thread; PTZ, presets and the
// output on their callers' threads.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops the workers and streams before the members go.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "IPCamNAS/CamKit/CamTiles.h"
#include "IPCamNAS/Pixord/PixordIOHandler.h"
#include "IPCamNAS/Pixord/PixordIPCamInfo.h"
#include "IPCamNAS/Pixord/PixordMDReceiver.h"
#include "RTSPClient/RTSPSourceImp.h"

class CPixordIPCam : public CCamDriver, public CamDriverFactory<CPixordIPCam> {
 public:
  static constexpr int kPresets = 16;
  static const CamPresetFile kPresetFile;

  CPixordIPCam();
  ~CPixordIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_PIXORD}, 1, "Pixord brand"};
  static constexpr const auto& kModels = kPixordModels;

  int GetDINum() override;
  int GetDONum() override;
  // "Output.ONN.Status=high" or "low" for pin NN of a model with outputs.
  bool SetDOLevel(int pin, bool level) override;
  void PanRight() override { OnPtz("right"); }
  void PanLeft() override { OnPtz("left"); }
  void TiltDown() override { OnPtz("down"); }
  void TiltUp() override { OnPtz("up"); }
  void ZoomWide() override { OnPtz("zoomout"); }
  void ZoomTele() override { OnPtz("zoomin"); }
  void Home() override {}
  void Move(int, int) override {}
  // The camera has no diagonal word: two orders.
  void UpRight() override;
  void UpLeft() override;
  void DownRight() override;
  void DownLeft() override;
  // A focus step of about 20 ms: the move and its stop on two connections.
  void FocusNear() override { OnFocus("focusin"); }
  void FocusFar() override { OnFocus("focusout"); }
  void PanStop() override { OnPtz("stop"); }
  void TiltStop() override { OnPtz("stop"); }
  void ZoomStop() override { OnPtz("stop"); }
  void FocusStop() override {}
  void TiltPanStop() override { OnPtz("stop"); }
  // The camera numbers presets from 1. Set and clear are sent whatever the
  // PTZ bits; the go-to only to a model with PTZ.
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  BOOL SyncPresetPoint() override;
  BOOL SupportHome() override { return FALSE; }
  BOOL SupportMove() override { return FALSE; }

  DWORD EstimateVideoBufferSize() override { return 1048576; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  // FALSE: frames are typed from their data.
  BOOL GetVideoPacketType(PacketType*, DWORD) override { return FALSE; }
  // G.711 for the models with audio; none (the frame dropped) else.
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

  // The second image channel's pictures, user-data block cut, to the tiles.
  static void DualStreamDataCallback(BYTE* data, int length, BOOL isAudio, DWORD time, LPVOID context);

 protected:
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The audio, network and image groups; the stream paths into the URLs.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  void ReadAudioAndPort(int ch);
  // The main stream's format; the PD636 is told to stream H.264 instead of
  // being asked its second channel's path.
  eCompressType ReadStreamPaths(int ch, QvString& mainPath, QvString& subPath);
  void StopStreams() override;
  const LITE_MODEL_PARAM* Row() const { return kPixordModels.At(m_ModelIndex); }
  int ChannelIndex() const { return PixordChannelIndex(m_Channel); }
  // "/cgi-bin/admin/ptz.cgi?action=ptz_play&ch=N&cmd=<word>" while connected.
  void OnPtz(const char* word);
  void OnFocus(const char* word);
  // A preset order "cmd=<what>&point=<number + 1>" while not disconnected.
  void PresetOrder(const char* what, BYTE number);
  // The body of "listgroup&<group>" into reply; false when unanswered.
  bool ListGroup(const QvString& group, char* reply, int size);

  CPixordMDReceiver m_MDReceiver;
  CRTSPSourceImp m_rtspClient;
  CRTSPSourceImp m_rtspClient2;
  CPixordIOHandler m_IOHandler;
  DWORD m_dwAudioCodec;  // read by the frame path; set before the stream starts
  BOOL m_bAudioEnable;
  int m_RTSPPort;
  CCamEveryNth m_qcifPacer{3};  // the second client's thread only
  CCamTiles m_tiles;
  bool m_bSubStreamRunning = false;
  char m_sDualStreamUrl[128];
  QvString m_MainStreamUrl;  // the connect's thread only
};

// Text helpers of the driver's source; none of its operations calls them.
// A preset position "name~type:12" (see CamParsePresetPos).
BOOL PixordParsePresetPos(const char* text, char* name, int nameSize, char* type, int typeSize, int& number);
// The AAC sample rate of a session description (see CamSdpAacSampleRate).
BOOL PixordGetSampleRateFromSDP(const char* sdp, DWORD& rate);
