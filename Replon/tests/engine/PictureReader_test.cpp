// The picture reader over a scripted source: which frames each pull hands
// on, which it holds back, and where a damaged or refused frame ends it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Replon/engine/PictureReader.h"
#include "formats/PacketType.h"
#include "formats/ZyloHeader.h"

namespace {

using replon::CPictureReader;
using replon::FrameDesc;

typedef std::vector<BYTE> Bytes;

const Bytes kFirstSlice = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21};  // IDR, first_mb_in_slice 0
const Bytes kLaterSlice = {0, 0, 0, 1, 0x41, 0x5A, 0x10, 0x20};  // first_mb_in_slice 1
const Bytes kParamSet = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1E};    // a sequence parameter set
const Bytes kRaw = {0x12, 0x34, 0x56, 0x78};                     // no start code

void AddPacket(Bytes& frame, WORD type, const Bytes& payload, DWORD claimed) {
  ZyloPacketHeader h{ZYLO_PACKET_TAG, type, 40, claimed};
  const BYTE* p = reinterpret_cast<const BYTE*>(&h);
  frame.insert(frame.end(), p, p + sizeof(h));
  frame.insert(frame.end(), payload.begin(), payload.end());
}

// One frame of the script by its letter: F a picture's first slice, L a
// later slice, S parameter sets alone, A audio alone, R a video payload
// without start codes, X a first slice whose packet claims more than the
// frame holds, T a later slice with a rest too short for a header, N a
// read that gives nothing this time.
struct ScriptFrame {
  bool none = false;
  Bytes data;
  int video = 0, audio = 0;
};

ScriptFrame MakeFrame(char c) {
  ScriptFrame f;
  f.video = 1;
  switch (c) {
    case 'F': AddPacket(f.data, kPACKET_TYPE_I, kFirstSlice, 8); break;
    case 'L': AddPacket(f.data, kPACKET_TYPE_P, kLaterSlice, 8); break;
    case 'S': AddPacket(f.data, kPACKET_TYPE_I, kParamSet, 8); break;
    case 'R': AddPacket(f.data, kPACKET_TYPE_P, kRaw, 4); break;
    case 'X': AddPacket(f.data, kPACKET_TYPE_I, kFirstSlice, 28); break;
    case 'T':
      AddPacket(f.data, kPACKET_TYPE_P, kLaterSlice, 8);
      f.data.insert(f.data.end(), 5, 0xFF);
      break;
    case 'A':
      AddPacket(f.data, kPACKET_TYPE_AUDIO, Bytes(16, 0x80), 16);
      f.video = 0;
      f.audio = 1;
      break;
    case 'N': f.none = true; break;
    default: ADD_FAILURE() << "no frame letter " << c;
  }
  return f;
}

// Hands out the script's frames in order, each stamped with its place in
// the script, then the end of data.
class CScriptedSource : public replon::C264DataSource {
 public:
  CScriptedSource(const char* tag, const std::string& script) {
    memcpy(m_HeaderBuf, tag, 4);
    for (char c : script) m_frames.push_back(MakeFrame(c));
  }
  int ReadNextFrame(FrameDesc* desc, std::vector<int32_t>& times) override {
    if (m_next >= m_frames.size()) {
      m_bEndOfData = true;
      return replon::kFrameEnd;
    }
    const int index = static_cast<int>(m_next);
    const ScriptFrame& f = m_frames[m_next++];
    if (f.none) return replon::kFrameNone;
    EnsureRoom(0, static_cast<DWORD>(f.data.size()));
    memcpy(m_SourceBuf.get(), f.data.data(), f.data.size());
    desc->lSize = static_cast<int32_t>(f.data.size());
    desc->nVideoFrame = static_cast<uint8_t>(f.video);
    desc->nAudioFrame = static_cast<uint8_t>(f.audio);
    desc->lTimeStamp = index;
    if (f.video) times.push_back(index);
    return replon::kFrameRead;
  }

 private:
  std::vector<ScriptFrame> m_frames;
  size_t m_next = 0;
};

// P PullPicture, C CompletePicture, F PullFrame, D DropHeld.
struct Step {
  char op;
  std::vector<int> fed;  // the script places handed on, in order
  bool result;           // of P and F; C and D give none
  bool holds;            // a frame held back after it
};

struct ReaderCase {
  const char* name;
  const char* tag;
  std::string script;
  std::vector<Step> steps;
  int refuse;                 // the script place the feed refuses once, -1 none
  std::vector<int> noFrames;  // the reads that gave none, as reported
};

std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i < to; ++i) v.push_back(i);
  return v;
}

const ReaderCase kCases[] = {
    {"slices of a picture come with the next picture's first slice",
     "H264",
     "FLLFLF",
     {{'P', {0}, true, false},
      {'P', {1, 2, 3}, true, false},
      {'C', {4}, false, true},
      {'P', {5}, true, false},
      {'P', {}, false, false}},
     -1,
     {replon::kFrameEnd}},
    {"parameter sets and audio ride in front of the slice they precede",
     "H264",
     "SAFL",
     {{'P', {0, 1, 2}, true, false}, {'C', {3}, false, false}},
     -1,
     {replon::kFrameEnd}},
    {"a packet cut by its frame's end is judged on what it holds",
     "H264",
     "FXLT",
     {{'P', {0}, true, false}, {'P', {1}, true, false}, {'C', {2, 3}, false, false}},
     -1,
     {replon::kFrameEnd}},
    {"a video payload without start codes is a picture of its own",
     "H264",
     "FRL",
     {{'P', {0}, true, false}, {'P', {1}, true, false}, {'C', {2}, false, false}},
     -1,
     {replon::kFrameEnd}},
    {"of other streams every video frame is a picture, audio none",
     "QVM4",
     "LAL",
     {{'P', {0}, true, false}, {'C', {1}, false, true}, {'P', {2}, true, false}},
     -1,
     {}},
    {"a read that gives nothing ends the pull, the next goes on",
     "H264",
     "FLNLF",
     {{'P', {0}, true, false}, {'P', {1}, false, false}, {'P', {3, 4}, true, false}},
     -1,
     {replon::kFrameNone}},
    {"a frame dropped after a seek is not handed on",
     "H264",
     "FLFL",
     {{'P', {0}, true, false}, {'C', {1}, false, true}, {'D', {}, false, false}, {'P', {3}, false, false}},
     -1,
     {replon::kFrameEnd}},
    {"a single frame is the held one first",
     "H264",
     "FLF",
     {{'P', {0}, true, false},
      {'C', {1}, false, true},
      {'C', {}, false, true},
      {'F', {2}, true, false},
      {'F', {}, false, false}},
     -1,
     {replon::kFrameEnd}},
    {"a refused frame ends the pull",
     "H264",
     "FLLF",
     {{'P', {0}, true, false}, {'P', {}, false, false}, {'P', {2, 3}, true, false}},
     1,
     {}},
    {"a pull takes at most its bound of frames",
     "H264",
     "F" + std::string(70, 'L'),
     {{'P', {0}, true, false}, {'P', Range(1, 1 + CPictureReader::kPictureFrames), false, false}},
     -1,
     {}},
};

TEST(PictureReader, EachPullHandsOnItsPicturesFrames) {
  for (const ReaderCase& c : kCases) {
    SCOPED_TRACE(c.name);
    CScriptedSource source(c.tag, c.script);
    std::vector<int> fed, noFrames;
    bool refused = false;
    CPictureReader reader;
    reader.Wire(
        [&](const BYTE* data, const FrameDesc& desc, const std::vector<int32_t>& times) {
          // The bytes handed on are the frame's own, with its stamps.
          EXPECT_EQ(0xFF, data[0]);
          EXPECT_EQ(0x01, data[1]);
          if (desc.nVideoFrame > 0) {
            EXPECT_EQ(std::vector<int32_t>{desc.lTimeStamp}, times);
          }
          if (desc.lTimeStamp == c.refuse && !refused) {
            refused = true;
            return false;
          }
          fed.push_back(desc.lTimeStamp);
          return true;
        },
        [&](int rc) { noFrames.push_back(rc); });
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE(testing::Message() << "step " << i << " " << s.op);
      fed.clear();
      bool result = false;
      switch (s.op) {
        case 'P': result = reader.PullPicture(source); break;
        case 'F': result = reader.PullFrame(source); break;
        case 'C': reader.CompletePicture(source); break;
        case 'D': reader.DropHeld(); break;
      }
      EXPECT_EQ(s.fed, fed);
      if (s.op == 'P' || s.op == 'F') {
        EXPECT_EQ(s.result, result);
      }
      EXPECT_EQ(s.holds, reader.HoldsFrame());
    }
    EXPECT_EQ(c.noFrames, noFrames);
  }
}

}  // namespace
