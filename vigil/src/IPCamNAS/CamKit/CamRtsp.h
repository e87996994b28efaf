// RTSP transport of the camera families: a channel's LITE_PROTOCOL picks
// how its RTSP client carries the stream (interleaved over TCP, RTP over
// UDP, or tunnelled through the camera's web port).
//
// Header only: the families that stream over RTSP link the client; the kit
// itself does not.
#pragma once

#include "IPCamNAS/CamKit/CamDriver.h"
#include "RTSPClient/RTSPSource.h"
#include "core/IPCamConstLite.h"

// TCP: interleaved; UDP: RTP over UDP; HTTP: tunnelled on webPort. Any
// other value leaves the client's defaults.
inline void CamRtspTransport(CRTSPSource& client, LITE_PROTOCOL protocol, long webPort) {
  switch (protocol) {
    case LITE_PROTOCOL_TCP: client.setStreamUseTCP(TRUE); break;
    case LITE_PROTOCOL_UDP: client.setStreamUseTCP(FALSE); break;
    case LITE_PROTOCOL_HTTP: client.setTunnelOverHTTPPortNum(static_cast<DWORD>(webPort)); break;
    default: break;
  }
}

// The family's main stream: the camera ending its session (closed, reset,
// torn down) makes the channel read disconnected at once.
inline void CamRtspWatchMain(CRTSPSource& client, CCamDriver& driver) {
  client.SetSessionEndFunction(CCamDriver::MainSessionEndedFn, &driver);
}
