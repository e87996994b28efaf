/*
 * Holds the text after the last '\n' in m_carry: adding "a\nb" returns "a\n" and keeps "b" for the
 * next read.
 */
#include "IPCamNAS/CamKit/CamLines.h"

std::string CCamLineJoiner::Add(const char* data, size_t length) {
  m_carry.append(data, length);
  const size_t end = m_carry.rfind('\n');
  std::string text;
  if (end != std::string::npos) {
    text = m_carry.substr(0, end + 1);
    m_carry.erase(0, end + 1);
  }
  if (m_carry.size() > m_limit) text += Flush();
  return text;
}

std::string CCamLineJoiner::Flush() {
  std::string text;
  text.swap(m_carry);
  return text;
}
