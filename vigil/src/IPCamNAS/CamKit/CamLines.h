// CCamLineJoiner: camera event text, judged a read at a time but only over
// whole lines. What a read brings up to its last line end is handed on at
// once; an unfinished last line waits for the next read. A line that grows
// past the limit without ending is handed on as it stands, so a camera that
// never ends its line cannot grow the memory, and nothing it sent is lost.
//
// Not thread-safe: used by the reader's thread.
#pragma once

#include <cstddef>
#include <string>

class CCamLineJoiner {
 public:
  explicit CCamLineJoiner(size_t limit) : m_limit(limit) {}

  // Adds the bytes of one read; returns the text to judge now (whole lines,
  // or the over-long unfinished one), empty when nothing is complete.
  std::string Add(const char* data, size_t length);
  // What is still waiting, handed on (the answer has ended, so its last
  // line is complete) and forgotten.
  std::string Flush();
  // Forgets what waits (a new connection starts).
  void Reset() { m_carry.clear(); }
  size_t Pending() const { return m_carry.size(); }

 private:
  size_t m_limit;
  std::string m_carry;
};
