// The H.264 slice header reader of the decoder: the parameter sets a
// stream has passed (CH264Headers) and what a slice's header tells of its
// picture (SliceHeader), read without decoding.
//
// A CH264Headers belongs to one decoder and is called on the thread that
// decodes; SlicesOfOnePicture has no state.
#pragma once

#include <array>
#include <vector>

#include "base/Types.h"

namespace clientkit {
namespace lav {

// What a slice header tells of the picture it belongs to, read without
// decoding: enough to tell pictures apart, to see a gap in the frame
// numbers and to know where in its picture the slice begins.
struct SliceHeader {
  int nalType = 0;
  int refIdc = 0;
  int firstMb = 0;    // macroblock address (of a pair in an MBAFF frame)
  int sliceType = 0;  // 0 to 4: P, B, I, SP, SI
  int ppsId = 0;
  int frameNum = 0;
  bool fieldPic = false;
  bool bottomField = false;
  int idrPicId = 0;
  int pocLsb = 0;
  int deltaPocBottom = 0;
  int deltaPoc[2] = {0, 0};
  int redundantPicCnt = 0;
  bool resetsFrameNum = false;  // memory_management_control_operation 5
  // Of its sequence.
  int maxFrameNum = 16;
  bool gapsAllowed = false;
  bool mbaff = false;
  int mbWidth = 1;
};

// Whether two slices belong to the same picture: none of the differences
// that begin a new picture stands between them.
bool SlicesOfOnePicture(const SliceHeader& a, const SliceHeader& b);

// The parameter sets of a stream as far as slice headers need them, kept as
// they pass. Units are given from their NAL header byte to their end.
class CH264Headers {
 public:
  // Keeps a sequence or picture parameter set; other units are ignored.
  void Take(const BYTE* unit, int length);
  // False when the slice refers to parameter sets not seen, uses slice
  // groups, or its header is cut or damaged.
  bool Read(const BYTE* unit, int length, SliceHeader* out) const;
  // The parameter sets kept, each behind a start code, to give a decoder
  // started afresh.
  std::vector<BYTE> Sets() const;
  void Clear();

 private:
  struct Sps {
    bool valid = false;
    int chromaArrayType = 1;
    bool separatePlanes = false;
    int log2MaxFrameNum = 4;
    int pocType = 0;
    int log2MaxPocLsb = 4;
    bool deltaPocZero = false;
    bool gapsAllowed = false;
    int mbWidth = 1;
    bool frameMbsOnly = true;
    bool mbaff = false;
  };
  struct Pps {
    bool valid = false;
    int spsId = 0;
    bool bottomFieldPoc = false;
    bool sliceGroups = false;
    int refIdxDefault[2] = {1, 1};
    bool weightedPred = false;
    int weightedBipred = 0;
    bool redundantPicCnt = false;
  };
  std::array<Sps, 32> m_sps;
  std::array<Pps, 256> m_pps;
  // The units as they came, whether or not all of them could be read.
  std::array<std::vector<BYTE>, 32> m_spsUnit;
  std::array<std::vector<BYTE>, 256> m_ppsUnit;
};

}  // namespace lav
}  // namespace clientkit
