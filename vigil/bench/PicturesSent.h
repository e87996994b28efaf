// When a camera sent each picture, from a packet tap on its RTSP port:
// the interleaved RTP packets of a connection the tap saw from its start
// (its first bytes a reply to the client's first request), so the first
// time stamp is the first picture the camera sent that client. A picture's
// number counts from there by the 90 kHz time stamps; its time is that of
// the segment that brought the end of its last packet, when the client
// could have all of it.
//
// Plain functions, no state.
#pragma once

#include <map>

#include "PacketTap.h"

// Picture number -> wall clock ms, of the connection with the most
// pictures among those seen from their start; empty when none was.
std::map<int, double> PicturesSent(const CPacketTap& tap, int fps);
