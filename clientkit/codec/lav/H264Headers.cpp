/*
 * Reads just enough of an H.264 stream's parameter sets and slice headers to tell which slices
 * belong to one picture and how frame numbers run. Take stores each sequence and picture parameter
 * set by its id, both as raw bytes and as parsed fields. Read then parses a slice header, whose
 * layout depends on the sets it names, so both must have been taken before. Sets gives the raw
 * units back as a byte stream. Parsing goes through NalBits, where an error sticks in ok, so
 * callers can read several fields and test once.
 */
#include "clientkit/codec/lav/H264Headers.h"

namespace clientkit {
namespace lav {

namespace {

// Most significant bit first over a unit's payload, the emulation
// prevention bytes (00 00 03) skipped. Reading past the end clears ok and
// gives zeros.
class NalBits {
 public:
  NalBits(const BYTE* data, int length) : m_data(data), m_length(length) {}
  unsigned Bit() {
    if (m_left == 0 && !Load()) return 0;
    --m_left;
    return (m_byte >> m_left) & 1u;
  }
  unsigned Bits(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | Bit();
    return v;
  }
  // Exp-Golomb code: count the zeros before the first 1, then read that many more bits. 00101 has
  // two zeros and then 01, giving 3 + 1 = 4. More than 31 zeros would not fit the result and
  // counts as an error.
  unsigned UE() {
    int zeros = 0;
    while (Bit() == 0) {
      if (!ok || ++zeros > 31) {
        ok = false;
        return 0;
      }
    }
    return static_cast<unsigned>((1ull << zeros) - 1 + Bits(zeros));
  }
  // Codes alternate in sign: 1, 2, 3, 4 stand for 1, -1, 2, -2.
  int SE() {
    const unsigned c = UE();
    const int mag = static_cast<int>((static_cast<uint64_t>(c) + 1) / 2);
    return (c & 1u) ? mag : -mag;
  }
  // A count read as ue(v) that must not exceed limit.
  unsigned Count(unsigned limit) {
    const unsigned v = UE();
    // A value over the limit becomes 0 as well as clearing ok, so a caller using it as an index or
    // loop bound stays in range.
    if (v > limit) ok = false;
    return ok ? v : 0;
  }
  bool ok = true;

 private:
  bool Load() {
    // After two zero bytes a 3 is only an escape: 00 00 03 01 reads as 00 00 01. The zero count
    // restarts, so the bytes after it are judged afresh.
    if (m_pos < m_length && m_zeros >= 2 && m_data[m_pos] == 3) {
      ++m_pos;
      m_zeros = 0;
    }
    if (m_pos >= m_length) {
      ok = false;
      return false;
    }
    m_byte = m_data[m_pos++];
    m_zeros = m_byte == 0 ? m_zeros + 1 : 0;
    m_left = 8;
    return true;
  }
  const BYTE* m_data;
  int m_length;
  int m_pos = 0;
  int m_zeros = 0;
  BYTE m_byte = 0;
  int m_left = 0;
};

void SkipScalingList(NalBits& b, int entries) {
  int last = 8, next = 8;
  for (int i = 0; i < entries && b.ok; ++i) {
    // Once next is 0 the list codes no further entries, so no more bits may be read. A first delta
    // of -8 does this at once: (8 - 8 + 256) % 256 is 0.
    if (next != 0) next = (last + b.SE() + 256) % 256;
    if (next != 0) last = next;
  }
}

// Only these profiles carry the chroma format, bit depth and scaling fields; reading them for
// another profile would shift every later field.
bool ProfileHasChromaFormat(unsigned profile) {
  switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135: return true;
    default: return false;
  }
}

}  // namespace

// True when nothing in the two headers marks a new picture. Of the reference importance only zero
// against non-zero counts, so values 1 and 3 may share a picture.
bool SlicesOfOnePicture(const SliceHeader& a, const SliceHeader& b) {
  if (a.frameNum != b.frameNum || a.ppsId != b.ppsId || a.fieldPic != b.fieldPic || a.bottomField != b.bottomField ||
      (a.refIdc == 0) != (b.refIdc == 0) || (a.nalType == 5) != (b.nalType == 5))
    return false;
  if (a.nalType == 5 && a.idrPicId != b.idrPicId) return false;
  // Values a picture order count type does not code stay 0 in both.
  return a.pocLsb == b.pocLsb && a.deltaPocBottom == b.deltaPocBottom && a.deltaPoc[0] == b.deltaPoc[0] &&
         a.deltaPoc[1] == b.deltaPoc[1];
}

void CH264Headers::Clear() {
  m_sps.fill(Sps());
  m_pps.fill(Pps());
  for (auto& u : m_spsUnit) u.clear();
  for (auto& u : m_ppsUnit) u.clear();
}

std::vector<BYTE> CH264Headers::Sets() const {
  std::vector<BYTE> out;
  auto add = [&out](const std::vector<BYTE>& unit) {
    if (unit.empty()) return;
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), unit.begin(), unit.end());
  };
  // Sequence sets come first because picture sets refer to them. Units go out as they came, escape
  // bytes included, each behind a start code.
  for (const auto& u : m_spsUnit) add(u);
  for (const auto& u : m_ppsUnit) add(u);
  return out;
}

// The unit begins at its NAL header byte, without a start code. Types other than 7 and 8 are
// ignored.
void CH264Headers::Take(const BYTE* unit, int length) {
  if (unit == nullptr || length < 2) return;
  const int type = unit[0] & 0x1F;
  NalBits b(unit + 1, length - 1);
  if (type == 7) {
    Sps s;
    const unsigned profile = b.Bits(8);
    b.Bits(16);  // constraint flags, level
    const unsigned id = b.UE();
    if (!b.ok || id >= m_sps.size()) return;
    m_spsUnit[id].assign(unit, unit + length);
    // The old fields are dropped before the rest is parsed, so if the new set cannot be read,
    // slices naming it are refused instead of being read by outdated rules.
    m_sps[id].valid = false;
    unsigned chroma = 1;
    if (ProfileHasChromaFormat(profile)) {
      chroma = b.Count(3);
      if (chroma == 3) s.separatePlanes = b.Bit() != 0;
      b.UE();   // bit_depth_luma_minus8
      b.UE();   // bit_depth_chroma_minus8
      b.Bit();  // qpprime_y_zero_transform_bypass_flag
      if (b.Bit()) {
        // Eight lists, or twelve for 4:4:4; the first six have 16 entries and the others 64.
        for (int i = 0; i < (chroma != 3 ? 8 : 12) && b.ok; ++i)
          if (b.Bit()) SkipScalingList(b, i < 6 ? 16 : 64);
      }
    }
    // Separately coded planes are each treated as monochrome, so their slices carry no chroma
    // weights.
    s.chromaArrayType = s.separatePlanes ? 0 : static_cast<int>(chroma);
    s.log2MaxFrameNum = static_cast<int>(b.Count(12)) + 4;
    s.pocType = static_cast<int>(b.Count(2));
    if (s.pocType == 0) {
      s.log2MaxPocLsb = static_cast<int>(b.Count(12)) + 4;
    } else if (s.pocType == 1) {
      s.deltaPocZero = b.Bit() != 0;
      b.SE();
      b.SE();
      const unsigned cycle = b.Count(255);
      for (unsigned i = 0; i < cycle && b.ok; ++i) b.SE();
    }
    b.UE();  // max_num_ref_frames
    s.gapsAllowed = b.Bit() != 0;
    // Coded as macroblocks less one: 119 stands for 120, a width of 1920 pixels.
    s.mbWidth = static_cast<int>(b.Count(1023)) + 1;
    b.UE();  // pic_height_in_map_units_minus1
    s.frameMbsOnly = b.Bit() != 0;
    if (!s.frameMbsOnly) s.mbaff = b.Bit() != 0;
    // What follows in the set, such as cropping, is not needed and stays unread.
    if (!b.ok) return;
    s.valid = true;
    m_sps[id] = s;
  } else if (type == 8) {
    Pps p;
    const unsigned id = b.UE();
    if (!b.ok || id >= m_pps.size()) return;
    m_ppsUnit[id].assign(unit, unit + length);
    m_pps[id].valid = false;
    const unsigned sps = b.UE();
    // Only the id's range is checked, since the sequence set may arrive later; Read checks that it
    // is there.
    if (!b.ok || sps >= m_sps.size()) return;
    p.spsId = static_cast<int>(sps);
    b.Bit();  // entropy_coding_mode_flag
    p.bottomFieldPoc = b.Bit() != 0;
    p.sliceGroups = b.UE() != 0;
    // With slice groups the remaining fields are left unread, and Read refuses slices that use
    // such a set.
    if (!p.sliceGroups) {
      p.refIdxDefault[0] = static_cast<int>(b.Count(31)) + 1;
      p.refIdxDefault[1] = static_cast<int>(b.Count(31)) + 1;
      p.weightedPred = b.Bit() != 0;
      p.weightedBipred = static_cast<int>(b.Bits(2));
      b.SE();   // pic_init_qp_minus26
      b.SE();   // pic_init_qs_minus26
      b.SE();   // chroma_qp_index_offset
      b.Bit();  // deblocking_filter_control_present_flag
      b.Bit();  // constrained_intra_pred_flag
      p.redundantPicCnt = b.Bit() != 0;
    }
    if (!b.ok) return;
    p.valid = true;
    m_pps[id] = p;
  }
}

// Fills out only on success; on FALSE the caller's header is unchanged.
bool CH264Headers::Read(const BYTE* unit, int length, SliceHeader* out) const {
  if (unit == nullptr || length < 2 || out == nullptr) return false;
  SliceHeader h;
  h.nalType = unit[0] & 0x1F;
  h.refIdc = (unit[0] >> 5) & 3;
  if (h.nalType != 1 && h.nalType != 5) return false;
  NalBits b(unit + 1, length - 1);
  h.firstMb = static_cast<int>(b.Count(1u << 20));
  const unsigned type = b.Count(9);
  // Types 5 to 9 repeat 0 to 4, with the added promise that all slices of the picture share the
  // type.
  h.sliceType = static_cast<int>(type % 5);
  const unsigned ppsId = b.Count(255);
  if (!b.ok || !m_pps[ppsId].valid || !m_sps[m_pps[ppsId].spsId].valid) return false;
  const Pps& p = m_pps[ppsId];
  const Sps& s = m_sps[p.spsId];
  if (p.sliceGroups) return false;
  h.ppsId = static_cast<int>(ppsId);
  h.maxFrameNum = 1 << s.log2MaxFrameNum;
  h.gapsAllowed = s.gapsAllowed;
  h.mbWidth = s.mbWidth;
  if (s.separatePlanes) b.Bits(2);  // colour_plane_id
  // The field's width comes from the sequence set: with 4 bits, numbers run from 0 to 15 and
  // maxFrameNum is 16.
  h.frameNum = static_cast<int>(b.Bits(s.log2MaxFrameNum));
  if (!s.frameMbsOnly) {
    h.fieldPic = b.Bit() != 0;
    if (h.fieldPic) h.bottomField = b.Bit() != 0;
  }
  h.mbaff = s.mbaff && !h.fieldPic;
  if (h.nalType == 5) h.idrPicId = static_cast<int>(b.Count(65535));
  // Type 0 codes the order count's low bits, type 1 codes deltas unless they are declared zero,
  // and type 2 codes nothing here.
  if (s.pocType == 0) {
    h.pocLsb = static_cast<int>(b.Bits(s.log2MaxPocLsb));
    if (p.bottomFieldPoc && !h.fieldPic) h.deltaPocBottom = b.SE();
  } else if (s.pocType == 1 && !s.deltaPocZero) {
    h.deltaPoc[0] = b.SE();
    if (p.bottomFieldPoc && !h.fieldPic) h.deltaPoc[1] = b.SE();
  }
  if (p.redundantPicCnt) h.redundantPicCnt = static_cast<int>(b.Count(127));
  // On to the reference marking, for its memory_management_control_operation 5.
  const bool isB = h.sliceType == 1, isP = h.sliceType == 0 || h.sliceType == 3;
  // The picture set's list lengths apply unless the slice overrides them; they decide how many
  // weight entries follow below.
  int refs[2] = {p.refIdxDefault[0], p.refIdxDefault[1]};
  if (isB) b.Bit();  // direct_spatial_mv_pred_flag
  if (isP || isB) {
    if (b.Bit()) {
      refs[0] = static_cast<int>(b.Count(31)) + 1;
      if (isB) refs[1] = static_cast<int>(b.Count(31)) + 1;
    }
    for (int list = 0; list < (isB ? 2 : 1) && b.ok; ++list) {
      if (!b.Bit()) continue;
      for (int n = 0; b.ok; ++n) {
        const unsigned idc = b.UE();
        if (idc == 3) break;
        // The bound on n ends the loop on damaged data that never sends the closing 3.
        if (idc > 5 || n > 64) return false;
        b.UE();
      }
    }
  }
  // Only explicit weighting sends a table; a weightedBipred of 2 derives the weights and has no
  // bits here.
  if ((p.weightedPred && isP) || (p.weightedBipred == 1 && isB)) {
    b.UE();  // luma_log2_weight_denom
    if (s.chromaArrayType != 0) b.UE();
    for (int list = 0; list < (isB ? 2 : 1) && b.ok; ++list) {
      for (int i = 0; i < refs[list] && b.ok; ++i) {
        if (b.Bit()) {
          b.SE();
          b.SE();
        }
        if (s.chromaArrayType != 0 && b.Bit()) {
          // A weight and an offset for each of the two chroma planes.
          for (int k = 0; k < 4; ++k) b.SE();
        }
      }
    }
  }
  if (h.refIdc != 0) {
    if (h.nalType == 5) {
      b.Bits(2);  // no_output_of_prior_pics_flag, long_term_reference_flag
    } else if (b.Bit()) {
      for (int n = 0; b.ok; ++n) {
        const unsigned op = b.UE();
        if (op == 0) break;
        if (op > 6 || n > 64) return false;
        if (op == 5) h.resetsFrameNum = true;
        // Operands must be consumed exactly to reach the next operation: 3 has two, 5 has none,
        // the others one.
        if (op == 1 || op == 3) b.UE();
        if (op == 2) b.UE();
        if (op == 3 || op == 6) b.UE();
        if (op == 4) b.UE();
      }
    }
  }
  // Reads past the end give zeros, so a truncated header can look complete until this test.
  if (!b.ok) return false;
  *out = h;
  return true;
}

}  // namespace lav
}  // namespace clientkit
