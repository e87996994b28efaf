#include "Replon/engine/EventDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace replon {

namespace {

// Per sensitivity step 0-4 (4 the most sensitive).
const int kDiffThreshold[5] = {40, 32, 25, 18, 12};  // luma change that counts
const int kAreaPerMille[5] = {20, 10, 5, 3, 1};      // share of the zone that is an event
const float kSharpRatio[5] = {0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
const int kFlatDeviation[5] = {4, 6, 8, 12, 16};
const int kDarkMean[5] = {10, 15, 20, 25, 30};
// Per interval step: how long a condition must last before it is an event.
const int kMotionHoldMs[5] = {0, 100, 200, 400, 800};
const int kStillHoldMs[5] = {200, 300, 400, 1000, 2000};

int Clamp4(int v) { return std::min(4, std::max(0, v)); }

class CDetector : public IEventDetector {
 public:
  explicit CDetector(int kind) : m_kind(kind) {}

  void Reset() override {
    m_prev.clear();
    m_background.clear();
    m_age.clear();
    m_learned = 0;
    m_reference = 0;
    m_since = -1;
  }

  int Analyse(const BYTE* data, int length, int32_t time) override {
    if (!data || m_w <= 0 || m_h <= 0 || static_cast<int64_t>(length) < static_cast<int64_t>(m_w) * m_h) return 0;
    if (m_samples.empty()) BuildSamples();
    if (m_samples.empty()) return 0;
    bool condition = false;
    switch (m_kind) {
      case kEventMotion: condition = Motion(data); break;
      case kEventForeign:
      case kEventMissing: condition = StillChange(data); break;
      case kEventFocusLost: condition = Blurred(data); break;
      default: condition = Occluded(data); break;
    }
    if (!condition) {
      m_since = -1;
      return 0;
    }
    if (m_since < 0 || time < m_since) m_since = time;
    const int hold = (m_kind == kEventMotion ? kMotionHoldMs : kStillHoldMs)[m_interval];
    return time - m_since >= hold ? 1 : 0;
  }

  void SetPictureSize(int width, int height) override {
    m_w = std::max(0, width);
    m_h = std::max(0, height);
    m_samples.clear();
    Reset();
  }
  void SetFrameRate(int fps) override { m_fps = fps; }
  void SetRegions(int, const std::vector<DetectRect>& regions, int count) override {
    m_regions.assign(regions.begin(), regions.begin() + std::min<size_t>(regions.size(), std::max(0, count)));
    m_samples.clear();
    Reset();
  }
  void SetParameters(const int* values, int count) override {
    if (values && count > 0) m_sensitivity = Clamp4(values[0]);
    if (values && count > 1) m_interval = Clamp4(values[1]);
  }
  BOOL SetDetectionRect(int left, int top, int right, int bottom) override {
    m_rect = DetectRect{left, top, right, bottom};
    return TRUE;
  }
  int GetWidth() const override { return m_w; }
  int GetHeight() const override { return m_h; }
  int GetFrameRate() const override { return m_fps; }
  int GetRegions(int, std::vector<DetectRect>& regions) const override {
    regions = m_regions;
    return static_cast<int>(m_regions.size());
  }
  int GetParameters(int* values) const override {
    if (values) {
      values[0] = m_sensitivity;
      values[1] = m_interval;
    }
    return 2;
  }
  void GetDetectionRect(DetectRect& rect) const override { rect = m_rect; }
  BOOL Supports(int option) const override {
    const bool objects = m_kind <= kEventMissing;
    switch (option) {
      case kSupportsSensitivity:
      case kSupportsInterval:
      case kSupportsWholePicture: return TRUE;
      case kSupportsZones:
      case kSupportsObjectSize: return objects ? TRUE : FALSE;
      default: return FALSE;
    }
  }

 private:
  // Luma positions looked at: about 320 across, inside the zones (the
  // picture when there are none), clear of the border by a pixel.
  void BuildSamples() {
    m_step = std::max(1, m_w / 320);
    for (int y = 1; y < m_h - 1; y += m_step) {
      for (int x = 1; x < m_w - 1; x += m_step) {
        bool in = m_regions.empty() || m_kind > kEventMissing;
        for (const DetectRect& r : m_regions) {
          if (m_kind <= kEventMissing && x >= r.left && x < r.right && y >= r.top && y < r.bottom) in = true;
        }
        if (in) m_samples.push_back(y * m_w + x);
      }
    }
  }

  // Changed samples needed: the object rectangle's area when there is
  // one, else a share of the zone by sensitivity.
  size_t EventArea() const {
    if (!m_rect.Empty()) {
      const int64_t area = static_cast<int64_t>(m_rect.right - m_rect.left) * (m_rect.bottom - m_rect.top);
      return static_cast<size_t>(std::max<int64_t>(1, area / 2 / (m_step * m_step)));
    }
    return std::max<size_t>(1, m_samples.size() * kAreaPerMille[m_sensitivity] / 1000);
  }

  int LearnFrames() const { return std::max(5, m_fps > 0 ? m_fps : 15); }

  bool Motion(const BYTE* y) {
    const int threshold = kDiffThreshold[m_sensitivity];
    size_t changed = 0;
    const bool first = m_prev.size() != m_samples.size();
    m_prev.resize(m_samples.size());
    for (size_t i = 0; i < m_samples.size(); ++i) {
      const BYTE v = y[m_samples[i]];
      if (!first && std::abs(v - m_prev[i]) > threshold) ++changed;
      m_prev[i] = v;
    }
    return !first && changed >= EventArea();
  }

  int Gradient(const BYTE* y, int at) const {
    return std::abs(y[at + 1] - y[at - 1]) + std::abs(y[at + m_w] - y[at - m_w]);
  }

  // Foreign or missing object: a change against the learned background
  // that stays (each sample's age counts pictures it has differed). What
  // decides between the two: the changed part has more edges now than in
  // the background (something came) or fewer (something went).
  bool StillChange(const BYTE* y) {
    const size_t n = m_samples.size();
    if (m_background.size() != n) {
      m_background.assign(n, 0.0f);
      m_age.assign(n, 0);
      m_backImage.assign(static_cast<size_t>(m_w) * m_h, 0);
      m_learned = 0;
    }
    if (m_learned < LearnFrames()) {
      const float w = 1.0f / static_cast<float>(m_learned + 1);
      for (size_t i = 0; i < n; ++i) m_background[i] += (y[m_samples[i]] - m_background[i]) * w;
      // The background's neighbourhood, for its edges: the last learning picture.
      std::copy(y, y + static_cast<size_t>(m_w) * m_h, m_backImage.begin());
      ++m_learned;
      return false;
    }
    const int threshold = kDiffThreshold[m_sensitivity];
    const int settle = std::max(2, LearnFrames() / 5);
    size_t still = 0;
    int64_t edgesNow = 0, edgesBefore = 0;
    for (size_t i = 0; i < n; ++i) {
      const int at = m_samples[i];
      const float d = std::fabs(y[at] - m_background[i]);
      if (d > threshold) {
        if (m_age[i] < 1000000) ++m_age[i];
      } else {
        m_age[i] = 0;
        // What matches the background follows its slow drift.
        m_background[i] += (y[at] - m_background[i]) / 64.0f;
      }
      if (m_age[i] >= settle) {
        ++still;
        edgesNow += Gradient(y, at);
        edgesBefore += Gradient(m_backImage.data(), at);
      }
    }
    if (still < EventArea()) return false;
    return m_kind == kEventForeign ? edgesNow > edgesBefore : edgesBefore > edgesNow;
  }

  // Focus lost: the mean edge strength falls below a share of what the
  // camera showed while learning (that reference follows slowly while
  // the picture stays sharp).
  bool Blurred(const BYTE* y) {
    int64_t sum = 0;
    for (int at : m_samples) sum += std::abs(4 * y[at] - y[at - 1] - y[at + 1] - y[at - m_w] - y[at + m_w]);
    const double sharp = static_cast<double>(sum) / m_samples.size();
    if (m_learned < LearnFrames()) {
      m_reference += (sharp - m_reference) / (m_learned + 1);
      ++m_learned;
      return false;
    }
    const bool blurred = sharp < m_reference * kSharpRatio[m_sensitivity];
    if (sharp >= m_reference * 0.8) m_reference += (sharp - m_reference) / 100.0;
    return blurred;
  }

  // Camera occlusion: a picture without detail, or a dark one.
  bool Occluded(const BYTE* y) {
    double sum = 0, sq = 0;
    for (int at : m_samples) {
      sum += y[at];
      sq += static_cast<double>(y[at]) * y[at];
    }
    const double mean = sum / m_samples.size();
    const double deviation = std::sqrt(std::max(0.0, sq / m_samples.size() - mean * mean));
    return deviation < kFlatDeviation[m_sensitivity] || mean < kDarkMean[m_sensitivity];
  }

  const int m_kind;
  int m_w = 0, m_h = 0, m_fps = 15, m_step = 1;
  int m_sensitivity = 2, m_interval = 2;
  std::vector<DetectRect> m_regions;
  DetectRect m_rect;
  std::vector<int> m_samples;
  std::vector<BYTE> m_prev;
  std::vector<float> m_background;
  std::vector<int> m_age;
  std::vector<BYTE> m_backImage;
  int m_learned = 0;
  double m_reference = 0;
  int32_t m_since = -1;
};

}  // namespace

std::unique_ptr<IEventDetector> CreateEventDetector(int kind) {
  if (kind < 0 || kind > 4) return nullptr;
  return std::unique_ptr<IEventDetector>(new CDetector(kind));
}

}  // namespace replon
