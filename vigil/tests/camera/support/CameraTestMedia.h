// Real encoded streams for the camera tests: made with ffmpeg at test time,
// cut into frames as a camera driver receives them, and typed by ffprobe.
#pragma once

#include <string>
#include <vector>

#include "base/Types.h"

namespace cameratest {

typedef std::vector<BYTE> Bytes;

// Kinds of generated media.
enum class Media { kH264, kH264FourSlices, kMpeg4, kMjpeg, kPcmS16BE, kPcmS16LE };

// Makes a small file of the kind in dir (2 s of testsrc at 320x240, 10 fps,
// an I-frame every 10 frames, no B-frames; audio: 1 s of a 440 Hz tone,
// 8 kHz mono). Returns its path, or "" when ffmpeg failed.
std::string MakeMedia(const std::string& dir, Media kind);

// The picture types ffprobe reports for a video file, in order ('I', 'P', ...).
std::string ProbeFrameTypes(const std::string& path);

Bytes ReadBytes(const std::string& path);

// MJPEG: one JPEG picture per frame.
std::vector<Bytes> SplitMjpeg(const Bytes& stream);
// MPEG-4 part 2 elementary stream: one video object plane per frame, with
// the configuration and group headers in front of it in the frame.
std::vector<Bytes> SplitMpeg4(const Bytes& stream);
// H.264 Annex B: one access unit per frame, every NAL unit with a four-byte
// start code (as receivers rebuild them from RTP). With separateParameterSets
// the SPS and PPS of an access unit form a frame of their own before it.
std::vector<Bytes> SplitH264(const Bytes& stream, bool separateParameterSets);

// Little-endian reads of a packet header.
WORD HeaderType(const Bytes& packet);
DWORD HeaderTimeStamp(const Bytes& packet);
DWORD HeaderSize(const Bytes& packet);

}  // namespace cameratest
