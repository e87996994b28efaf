// Frame typing shared by the camera families: a frame's type from the
// channel's compression, with the family's reading of MPEG-4 headers passed
// in. Families differ only in which MPEG-4 start codes mark a key frame.
//
// Stateless; any thread.
#pragma once

#include "base/Types.h"
#include "core/IPCamConstLite.h"

enum CamMpeg4Rule {
  // 00 00 01 B0 or B3 (a header before the picture): I; anything else P.
  CAM_MPEG4_HEADERS,
  // As above, and a picture start (B6) whose coding type, the top two bits
  // of the next byte, is intra: I.
  CAM_MPEG4_HEADERS_OR_INTRA_B6,
  // 00 00 01 B0, B3 or 00 (an object start): I; anything else P.
  CAM_MPEG4_HEADERS_OR_OBJECT,
  // 00 00 01 B0, B3 or B2 (user data, which such cameras put before a key
  // picture): I; anything else P.
  CAM_MPEG4_HEADERS_OR_USER_DATA
};

// The MPEG-4 frame's type by rule: kPACKET_TYPE_I or kPACKET_TYPE_P (also for
// a frame too short to hold a start code).
PacketType CamMpeg4FrameType(const BYTE* data, int length, CamMpeg4Rule rule);

// By compression: MJPEG I, H.264 by its NAL units (I, P or none), MPEG-4 by
// rule, anything else kPACKET_TYPE_NONE.
PacketType CamVideoFrameType(int compressType, const BYTE* data, int length, CamMpeg4Rule rule);

// The length of the 44-byte user-data block (00 00 01 B2 ...) that some
// cameras append to a frame, 46 when two bytes follow it; 0 without one.
int CamUserDataTrailerLength(const BYTE* frame, int length);
