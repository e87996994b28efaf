/*
 * Cuts each digest's bytes into 64-byte MD5 blocks and runs the blocks of several digests side by
 * side, one per 32-bit lane of a vector register. Update and Take pass bytes to Queue, which lines
 * up whole blocks as segments, keeps the remainder as a carry and joins the digest to the shared
 * set. Offered then decides whether the calling thread runs the set. Context flushes what is left
 * and exports the state. One process-wide mutex guards the set, the segments and the chaining
 * values, and it stays held while blocks run.
 */
#include "record/RecordDigest.h"

// The low-level interface is the one that exposes the chaining values.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <immintrin.h>
#include <openssl/md5.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

constexpr size_t kBlock = 64;
constexpr int kLanes = 8;

// Whole blocks of one lane through libcrypto's MD5.
void RunOne(CRecordDigest::Lane* lane, const unsigned char* data, size_t blocks) {
  // With no blocks the lane stays as it is, and data is not looked at.
  if (blocks == 0) return;
  MD5_CTX c;
  // Zeroing also clears the count of buffered bytes; otherwise MD5_Update would take leftover
  // stack contents for the start of a block.
  memset(&c, 0, sizeof(c));
  c.A = lane->state[0];
  c.B = lane->state[1];
  c.C = lane->state[2];
  c.D = lane->state[3];
  // A whole number of blocks leaves nothing buffered in c, so the four chaining values are all
  // that must be carried back. There is no MD5_Final, hence no padding.
  MD5_Update(&c, data, blocks * kBlock);
  lane->state[0] = c.A;
  lane->state[1] = c.B;
  lane->state[2] = c.C;
  lane->state[3] = c.D;
  lane->blocks += blocks;
}

// Picks y where a bit of x is 1 and z where it is 0, with three operations instead of the textbook
// four. With x=1, y=0, z=1: 1 ^ (1 & (0 ^ 1)) = 0, which is y.
#define F(x, y, z) _mm256_xor_si256(z, _mm256_and_si256(x, _mm256_xor_si256(y, z)))
// The same selection with z choosing: x where z is 1, y where it is 0.
#define G(x, y, z) _mm256_xor_si256(y, _mm256_and_si256(z, _mm256_xor_si256(x, y)))
#define H(x, y, z) _mm256_xor_si256(_mm256_xor_si256(x, y), z)
// The xor with ones stands in for NOT z; ones is a local that the function body using the macro
// must define.
#define I(x, y, z) _mm256_xor_si256(y, _mm256_or_si256(x, _mm256_xor_si256(z, ones)))
// Only a changes; b, c and d are read. The steps therefore rotate the argument names (a, d, c, b)
// instead of moving registers. Additions wrap at 32 bits in each lane, as MD5 requires.
#define STEP(R, f, a, b, c, d, k, s, w) \
  a = _mm256_add_epi32(b, R<s>(_mm256_add_epi32(_mm256_add_epi32(a, f(b, c, d)), \
                                                _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(k)), w))))
// The 64 steps of one block (RFC 1321), rotating with R.
#define MD5_STEPS(R) \
  STEP(R, F, a, b, c, d, 0xd76aa478u, 7, m[0]); \
  STEP(R, F, d, a, b, c, 0xe8c7b756u, 12, m[1]); \
  STEP(R, F, c, d, a, b, 0x242070dbu, 17, m[2]); \
  STEP(R, F, b, c, d, a, 0xc1bdceeeu, 22, m[3]); \
  STEP(R, F, a, b, c, d, 0xf57c0fafu, 7, m[4]); \
  STEP(R, F, d, a, b, c, 0x4787c62au, 12, m[5]); \
  STEP(R, F, c, d, a, b, 0xa8304613u, 17, m[6]); \
  STEP(R, F, b, c, d, a, 0xfd469501u, 22, m[7]); \
  STEP(R, F, a, b, c, d, 0x698098d8u, 7, m[8]); \
  STEP(R, F, d, a, b, c, 0x8b44f7afu, 12, m[9]); \
  STEP(R, F, c, d, a, b, 0xffff5bb1u, 17, m[10]); \
  STEP(R, F, b, c, d, a, 0x895cd7beu, 22, m[11]); \
  STEP(R, F, a, b, c, d, 0x6b901122u, 7, m[12]); \
  STEP(R, F, d, a, b, c, 0xfd987193u, 12, m[13]); \
  STEP(R, F, c, d, a, b, 0xa679438eu, 17, m[14]); \
  STEP(R, F, b, c, d, a, 0x49b40821u, 22, m[15]); \
  STEP(R, G, a, b, c, d, 0xf61e2562u, 5, m[1]); \
  STEP(R, G, d, a, b, c, 0xc040b340u, 9, m[6]); \
  STEP(R, G, c, d, a, b, 0x265e5a51u, 14, m[11]); \
  STEP(R, G, b, c, d, a, 0xe9b6c7aau, 20, m[0]); \
  STEP(R, G, a, b, c, d, 0xd62f105du, 5, m[5]); \
  STEP(R, G, d, a, b, c, 0x02441453u, 9, m[10]); \
  STEP(R, G, c, d, a, b, 0xd8a1e681u, 14, m[15]); \
  STEP(R, G, b, c, d, a, 0xe7d3fbc8u, 20, m[4]); \
  STEP(R, G, a, b, c, d, 0x21e1cde6u, 5, m[9]); \
  STEP(R, G, d, a, b, c, 0xc33707d6u, 9, m[14]); \
  STEP(R, G, c, d, a, b, 0xf4d50d87u, 14, m[3]); \
  STEP(R, G, b, c, d, a, 0x455a14edu, 20, m[8]); \
  STEP(R, G, a, b, c, d, 0xa9e3e905u, 5, m[13]); \
  STEP(R, G, d, a, b, c, 0xfcefa3f8u, 9, m[2]); \
  STEP(R, G, c, d, a, b, 0x676f02d9u, 14, m[7]); \
  STEP(R, G, b, c, d, a, 0x8d2a4c8au, 20, m[12]); \
  STEP(R, H, a, b, c, d, 0xfffa3942u, 4, m[5]); \
  STEP(R, H, d, a, b, c, 0x8771f681u, 11, m[8]); \
  STEP(R, H, c, d, a, b, 0x6d9d6122u, 16, m[11]); \
  STEP(R, H, b, c, d, a, 0xfde5380cu, 23, m[14]); \
  STEP(R, H, a, b, c, d, 0xa4beea44u, 4, m[1]); \
  STEP(R, H, d, a, b, c, 0x4bdecfa9u, 11, m[4]); \
  STEP(R, H, c, d, a, b, 0xf6bb4b60u, 16, m[7]); \
  STEP(R, H, b, c, d, a, 0xbebfbc70u, 23, m[10]); \
  STEP(R, H, a, b, c, d, 0x289b7ec6u, 4, m[13]); \
  STEP(R, H, d, a, b, c, 0xeaa127fau, 11, m[0]); \
  STEP(R, H, c, d, a, b, 0xd4ef3085u, 16, m[3]); \
  STEP(R, H, b, c, d, a, 0x04881d05u, 23, m[6]); \
  STEP(R, H, a, b, c, d, 0xd9d4d039u, 4, m[9]); \
  STEP(R, H, d, a, b, c, 0xe6db99e5u, 11, m[12]); \
  STEP(R, H, c, d, a, b, 0x1fa27cf8u, 16, m[15]); \
  STEP(R, H, b, c, d, a, 0xc4ac5665u, 23, m[2]); \
  STEP(R, I, a, b, c, d, 0xf4292244u, 6, m[0]); \
  STEP(R, I, d, a, b, c, 0x432aff97u, 10, m[7]); \
  STEP(R, I, c, d, a, b, 0xab9423a7u, 15, m[14]); \
  STEP(R, I, b, c, d, a, 0xfc93a039u, 21, m[5]); \
  STEP(R, I, a, b, c, d, 0x655b59c3u, 6, m[12]); \
  STEP(R, I, d, a, b, c, 0x8f0ccc92u, 10, m[3]); \
  STEP(R, I, c, d, a, b, 0xffeff47du, 15, m[10]); \
  STEP(R, I, b, c, d, a, 0x85845dd1u, 21, m[1]); \
  STEP(R, I, a, b, c, d, 0x6fa87e4fu, 6, m[8]); \
  STEP(R, I, d, a, b, c, 0xfe2ce6e0u, 10, m[15]); \
  STEP(R, I, c, d, a, b, 0xa3014314u, 15, m[6]); \
  STEP(R, I, b, c, d, a, 0x4e0811a1u, 21, m[13]); \
  STEP(R, I, a, b, c, d, 0xf7537e82u, 6, m[4]); \
  STEP(R, I, d, a, b, c, 0xbd3af235u, 10, m[11]); \
  STEP(R, I, c, d, a, b, 0x2ad7d2bbu, 15, m[2]); \
  STEP(R, I, b, c, d, a, 0xeb86d391u, 21, m[9]);

// The count is a template argument because the shift and rotate intrinsics want a compile-time
// constant. S must lie between 1 and 31; for S = 7 the word goes left by 7 and its top bits come
// back through a right shift by 25.
template <int S>
__attribute__((target("avx2"))) inline __m256i RotateShifting(__m256i x) {
  return _mm256_or_si256(_mm256_slli_epi32(x, S), _mm256_srli_epi32(x, 32 - S));
}

// With AVX-512VL the rotation is one instruction (and the compiler makes
// each of F, G, H and I one as well): a third fewer on the chain.
template <int S>
__attribute__((target("avx2,avx512f,avx512vl"))) inline __m256i RotateAvx512(__m256i x) {
  return _mm256_rol_epi32(x, S);
}

// Words 0-7 (at 0) or 8-15 (at 32) of each lane's block, word i of every
// lane in m[i]: whole rows loaded and turned, not word by word.
__attribute__((target("avx2"))) inline void LoadWords(const unsigned char* const* p, size_t at, __m256i* m) {
  __m256i r[kLanes];
  // Unaligned loads are needed: a segment may start at any byte of its buffer, after the bytes
  // that completed the previous carry.
  for (int l = 0; l < kLanes; ++l) r[l] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[l] + at));
  // An 8x8 transpose in three stages. The unpacks work within 128-bit halves: t0 interleaves words
  // 0, 1 and 4, 5 of lanes 0 and 1, then u0 holds word 0 of lanes 0-3 in its low half and word 4
  // in its high half. The permutes join halves: 0x20 takes the low ones, so m[0] is word 0 of all
  // eight lanes, and 0x31 the high ones, so m[4] is word 4.
  const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
  const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
  const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
  const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
  const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
  const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
  const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
  const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
  m[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
  m[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
  m[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
  m[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
  m[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
  m[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
  m[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
  m[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// Runs up to eight lanes in the vector unit with rotation R; unused lanes
// repeat lane 0 and are dropped.
#define MD5_RUN_EIGHT(R) \
  alignas(32) uint32_t st[4][kLanes]; \
  const unsigned char* p[kLanes]; \
  for (int l = 0; l < kLanes; ++l) { \
    const int from = l < count ? l : 0; \
    for (int j = 0; j < 4; ++j) st[j][l] = lanes[from]->state[j]; \
    p[l] = data[from]; \
  } \
  __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(st[0])); \
  __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(st[1])); \
  __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(st[2])); \
  __m256i d = _mm256_load_si256(reinterpret_cast<const __m256i*>(st[3])); \
  const __m256i ones = _mm256_set1_epi32(-1); \
  for (size_t n = 0; n < blocks; ++n) { \
    __m256i m[16]; \
    LoadWords(p, 0, m); \
    LoadWords(p, 32, m + 8); \
    const __m256i a0 = a, b0 = b, c0 = c, d0 = d; \
    MD5_STEPS(R) \
    a = _mm256_add_epi32(a, a0); \
    b = _mm256_add_epi32(b, b0); \
    c = _mm256_add_epi32(c, c0); \
    d = _mm256_add_epi32(d, d0); \
    for (int l = 0; l < kLanes; ++l) p[l] += kBlock; \
  } \
  _mm256_store_si256(reinterpret_cast<__m256i*>(st[0]), a); \
  _mm256_store_si256(reinterpret_cast<__m256i*>(st[1]), b); \
  _mm256_store_si256(reinterpret_cast<__m256i*>(st[2]), c); \
  _mm256_store_si256(reinterpret_cast<__m256i*>(st[3]), d); \
  for (int l = 0; l < count; ++l) { \
    for (int j = 0; j < 4; ++j) lanes[l]->state[j] = st[j][l]; \
    lanes[l]->blocks += blocks; \
  }

// Needs count from 1 to 8, `blocks` readable blocks behind each data pointer and a processor with
// AVX2; RunBlocks sees to the count and the processor. Filler lanes read lane 0's data, so their
// pointers stay valid too.
__attribute__((target("avx2"))) void RunEight(CRecordDigest::Lane* const* lanes, const unsigned char* const* data,
                                              int count, size_t blocks) {
  MD5_RUN_EIGHT(RotateShifting)
}

// The same body compiled for a wider instruction set; calling it on a processor without AVX-512VL
// would raise an illegal instruction.
__attribute__((target("avx2,avx512f,avx512vl"))) void RunEightAvx512(CRecordDigest::Lane* const* lanes,
                                                                     const unsigned char* const* data, int count,
                                                                     size_t blocks) {
  MD5_RUN_EIGHT(RotateAvx512)
}

#undef MD5_RUN_EIGHT
#undef MD5_STEPS
#undef STEP
#undef I
#undef H
#undef G
#undef F

// Settled once during static initialization. Until then both flags read as false, so a digest run
// that early falls back to the single-lane path.
const bool g_haveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
// Must stay below g_haveAvx2, which it reads: dynamic initialization within one source file
// follows the order of definition.
const bool g_haveAvx512 = [] {
  __builtin_cpu_init();
  return g_haveAvx2 && __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0;
}();

}  // namespace

// The digests whose blocks wait to be run together.
class CRecordDigestLanes {
 public:
  static CRecordDigestLanes& Get() {
    // Never destroyed: writers may still close files while the process ends.
    static CRecordDigestLanes* lanes = new CRecordDigestLanes;
    return *lanes;
  }
  std::mutex& Lock() { return m_lock; }
  // REQUIRES: Lock() held.
  void Join(CRecordDigest* d) {
    // The flag keeps a digest from entering twice; a second entry would put the same chaining
    // values into two lanes of one run.
    if (!d->m_inSet) {
      d->m_inSet = true;
      m_set.push_back(d);
    }
  }
  // REQUIRES: Lock() held.
  void Leave(CRecordDigest* d) {
    // The set holds plain pointers, so a digest has to leave before it is destroyed.
    if (!d->m_inSet) return;
    d->m_inSet = false;
    m_set.erase(std::remove(m_set.begin(), m_set.end(), d), m_set.end());
  }
  // REQUIRES: Lock() held.
  size_t Count() const { return m_set.size(); }
  // Runs the waiting blocks up to eight files at a time, a file that runs
  // dry giving its lane to the next, until fewer than kMinTogether are left:
  // their blocks go on waiting, except must's, which run alone. REQUIRES:
  // Lock() held.
  void Run(CRecordDigest* must) {
    // The first `active` entries are the digests now holding a lane. Each has a non-empty queue,
    // since Queue joins only digests with segments waiting and the end of Run drops those without.
    CRecordDigest* slot[kLanes];
    int active = 0;
    size_t next = 0;
    for (;;) {
      while (active < kLanes && next < m_set.size()) slot[active++] = m_set[next++];
      // Reached with fewer than three digests only when the set has no more to offer, because the
      // lanes have just been refilled.
      if (active < CRecordDigest::kMinTogether) break;
      CRecordDigest::Lane* lanes[kLanes];
      const unsigned char* data[kLanes];
      size_t run = SIZE_MAX;
      for (int i = 0; i < active; ++i) {
        const CRecordDigest::Segment& s = slot[i]->m_waiting.front();
        lanes[i] = &slot[i]->m_lane;
        data[i] = s.bytes.data() + s.pos;
        // The shortest front segment sets the length, so no lane reads past its own. With 1024,
        // 1024 and 1 blocks in front, this round runs 1 block. Every round finishes at least one
        // segment, which is why the loop ends.
        run = std::min(run, (s.end - s.pos) / kBlock);
      }
      CRecordDigest::RunBlocks(lanes, data, active, run);
      int kept = 0;
      for (int i = 0; i < active; ++i) {
        // Compacts in place: kept never passes i, so no slot is overwritten before it is read.
        if (Advance(slot[i], run)) slot[kept++] = slot[i];
      }
      active = kept;
    }
    if (must != nullptr) {
      // Does nothing if the shared rounds already emptied the queue. Segments run front to back,
      // as MD5 depends on block order.
      while (!must->m_waiting.empty()) {
        const CRecordDigest::Segment& s = must->m_waiting.front();
        const size_t blocks = (s.end - s.pos) / kBlock;
        RunOne(&must->m_lane, s.bytes.data() + s.pos, blocks);
        Advance(must, blocks);
      }
    }
    // Flags are refreshed first because the erase below selects by them. Digests with blocks left
    // keep their place for the next run.
    for (CRecordDigest* d : m_set) d->m_inSet = !d->m_waiting.empty();
    m_set.erase(std::remove_if(m_set.begin(), m_set.end(), [](CRecordDigest* d) { return !d->m_inSet; }), m_set.end());
  }

 private:
  // Marks blocks of d's first segment run; true while d has more waiting.
  static bool Advance(CRecordDigest* d, size_t blocks) {
    CRecordDigest::Segment& s = d->m_waiting.front();
    s.pos += blocks * kBlock;
    d->m_waitingBytes -= blocks * kBlock;
    if (s.pos == s.end) {
      // Hand the buffer back before the pop, since s refers to the front element that pop_front
      // destroys.
      d->Recycle(std::move(s.bytes));
      d->m_waiting.pop_front();
    }
    return !d->m_waiting.empty();
  }

  std::mutex m_lock;
  std::vector<CRecordDigest*> m_set;  // guarded by m_lock
};

CRecordDigest::Unit CRecordDigest::BestUnit() {
  return g_haveAvx512 ? Unit::kAvx512 : g_haveAvx2 ? Unit::kAvx2 : Unit::kOneLane;
}

void CRecordDigest::RunBlocks(Lane* const* lanes, const unsigned char* const* data, int count, size_t blocks) {
  RunBlocks(lanes, data, count, blocks, BestUnit());
}

void CRecordDigest::RunBlocks(Lane* const* lanes, const unsigned char* const* data, int count, size_t blocks,
                              Unit unit) {
  if (count <= 0 || blocks == 0) return;
  // Relies on the enumerators standing from slowest to fastest: a unit beyond the processor's is
  // lowered to the best it has.
  unit = std::min(unit, BestUnit());
  for (int from = 0; from < count; from += kLanes) {
    // Groups of up to eight: 17 lanes become 8, 8 and 1, and the last one goes through libcrypto,
    // where a vector run would waste seven lanes.
    const int n = std::min(count - from, kLanes);
    if (n == 1 || unit == Unit::kOneLane) {
      for (int i = from; i < from + n; ++i) RunOne(lanes[i], data[i], blocks);
    } else if (unit == Unit::kAvx512) {
      RunEightAvx512(lanes + from, data + from, n, blocks);
    } else {
      RunEight(lanes + from, data + from, n, blocks);
    }
  }
}

CRecordDigest::CRecordDigest() : m_carry{}, m_carryLen(0), m_lane{}, m_waitingBytes(0), m_inSet(false) { Start(); }

// Run holds the same lock throughout, so this waits for a run in progress on another thread.
// Blocks still waiting are discarded.
CRecordDigest::~CRecordDigest() {
  CRecordDigestLanes& lanes = CRecordDigestLanes::Get();
  std::lock_guard<std::mutex> lock(lanes.Lock());
  lanes.Leave(this);
}

void CRecordDigest::Start() {
  {
    CRecordDigestLanes& lanes = CRecordDigestLanes::Get();
    std::lock_guard<std::mutex> lock(lanes.Lock());
    // Leaving comes before emptying the queue: a digest in the set with nothing waiting would
    // break Run, which reads the front segment unchecked.
    lanes.Leave(this);
    while (!m_waiting.empty()) {
      Recycle(std::move(m_waiting.front().bytes));
      m_waiting.pop_front();
    }
    m_waitingBytes = 0;
    // The initial chaining values of RFC 1321.
    m_lane.state[0] = 0x67452301u;
    m_lane.state[1] = 0xefcdab89u;
    m_lane.state[2] = 0x98badcfeu;
    m_lane.state[3] = 0x10325476u;
    m_lane.blocks = 0;
  }
  m_fill.clear();
  m_carryLen = 0;
}

std::vector<unsigned char> CRecordDigest::Recycled() {
  std::vector<unsigned char> v;
  if (!m_free.empty()) {
    v = std::move(m_free.back());
    m_free.pop_back();
  }
  // A reused chunk still holds its old bytes; clear drops them but keeps the capacity, so the
  // reserve then allocates only for a new vector.
  v.clear();
  v.reserve(kChunkBytes);
  return v;
}

void CRecordDigest::Recycle(std::vector<unsigned char>&& bytes) {
  // One kept: the writer's next buffer. Others are let go, so an idle
  // digest holds no more than that.
  if (m_free.empty() && bytes.capacity() >= kChunkBytes) m_free.push_back(std::move(bytes));
}

// Example: with 10 bytes carried and 200 arriving, p = 54 completes the carried block. Of the
// other 146 bytes, 128 form the segment [54, 182) and 18 become the new carry. The argument is a
// reference and may come back with its contents, so callers assign to their vector afterwards.
void CRecordDigest::Queue(std::vector<unsigned char>&& bytes) {
  const size_t len = bytes.size();
  size_t p = 0;
  if (m_carryLen > 0) {
    p = std::min(kBlock - m_carryLen, len);
    if (p > 0) memcpy(m_carry + m_carryLen, bytes.data(), p);
    m_carryLen += p;
    // All of the input fitted into the carry without filling it, so no block is added.
    if (m_carryLen < kBlock) {
      Recycle(std::move(bytes));
      return;
    }
    // The completed block gets a small segment of its own, queued ahead of the rest to keep the
    // byte order.
    m_waiting.push_back(Segment{std::vector<unsigned char>(m_carry, m_carry + kBlock), 0, kBlock});
    m_waitingBytes += kBlock;
    m_carryLen = 0;
  }
  const size_t whole = (len - p) / kBlock * kBlock;
  m_carryLen = len - p - whole;
  // The tail must be copied out before bytes is moved into the segment or recycled.
  if (m_carryLen > 0) memcpy(m_carry, bytes.data() + p + whole, m_carryLen);
  if (whole == 0) {
    Recycle(std::move(bytes));
  } else {
    m_waiting.push_back(Segment{std::move(bytes), p, p + whole});
    m_waitingBytes += whole;
  }
  if (!m_waiting.empty()) CRecordDigestLanes::Get().Join(this);
}

void CRecordDigest::Offered() {
  CRecordDigestLanes& lanes = CRecordDigestLanes::Get();
  // A full digest passes itself as must, so its queue is empty afterwards. Otherwise a run starts
  // once eight digests wait, and up to two of them may keep blocks for later.
  const bool full = m_waitingBytes >= kMaxWaitingBytes;
  if (full || lanes.Count() >= static_cast<size_t>(kLanes)) lanes.Run(full ? this : nullptr);
}

void CRecordDigest::Update(const void* data, size_t n) {
  // A null pointer adds nothing, whatever n says.
  if (data == nullptr) return;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    if (m_fill.capacity() < kChunkBytes) m_fill.reserve(kChunkBytes);
    // Fills the chunk at most to its end. With 60 KiB gathered and 10 KiB arriving, 4 KiB complete
    // the chunk and 6 KiB start the next. The inner min keeps the unsigned subtraction from
    // wrapping.
    const size_t take = std::min(n, kChunkBytes - std::min(kChunkBytes, m_fill.size()));
    m_fill.insert(m_fill.end(), p, p + take);
    p += take;
    n -= take;
    if (m_fill.size() >= kChunkBytes) {
      CRecordDigestLanes& lanes = CRecordDigestLanes::Get();
      // Taken once per full chunk; the copying above touches only the owner's buffer and needs no
      // lock.
      std::lock_guard<std::mutex> lock(lanes.Lock());
      Queue(std::move(m_fill));
      m_fill = Recycled();
      Offered();
    }
  }
}

void CRecordDigest::Take(std::vector<unsigned char>& bytes) {
  CRecordDigestLanes& lanes = CRecordDigestLanes::Get();
  std::lock_guard<std::mutex> lock(lanes.Lock());
  // Bytes copied in earlier by Update come first in the file, so they are queued before the new
  // buffer.
  if (!m_fill.empty()) {
    Queue(std::move(m_fill));
    // Queue may have left a short m_fill unmoved; without this its bytes would be counted again.
    m_fill = std::vector<unsigned char>();
  }
  Queue(std::move(bytes));
  bytes = Recycled();
  Offered();
}

qv::MD5_CTX CRecordDigest::Context() {
  qv::MD5_CTX out;
  // Leaves zeros in the part of the buffer behind the unfinished block.
  memset(&out, 0, sizeof(out));
  CRecordDigestLanes& lanes = CRecordDigestLanes::Get();
  std::lock_guard<std::mutex> lock(lanes.Lock());
  if (!m_fill.empty()) {
    Queue(std::move(m_fill));
    m_fill = std::vector<unsigned char>();
  }
  // Ours run now, together with whatever waits beside them.
  if (m_inSet) lanes.Run(this);
  // RFC 1321 state: chaining values, the bit count low word first and the
  // bytes of the unfinished block at the front of the buffer.
  for (int j = 0; j < 4; ++j) out.state[j] = m_lane.state[j];
  // Valid only after the run above, because blocks counts blocks already run. Three blocks and 10
  // carried bytes give (192 + 10) * 8 = 1616 bits; from 512 MiB on, the high word is no longer
  // zero.
  const uint64_t bits = (m_lane.blocks * kBlock + m_carryLen) * 8;
  out.count[0] = static_cast<uint32_t>(bits);
  out.count[1] = static_cast<uint32_t>(bits >> 32);
  if (m_carryLen > 0) memcpy(out.buffer, m_carry, m_carryLen);
  return out;
}
