// Tests that build networks of their own (network namespaces made with
// "ip netns add") run a thread inside one of them for a while.
#pragma once

#include <string>

namespace vigiltest {

// Runs the calling thread in the named network namespace for the object's
// lifetime; sockets made meanwhile, and processes started, stay in it.
// Scopes nest: each goes back to where its thread was.
class CNetnsScope {
 public:
  explicit CNetnsScope(const std::string& name);
  ~CNetnsScope();
  CNetnsScope(const CNetnsScope&) = delete;
  CNetnsScope& operator=(const CNetnsScope&) = delete;
  bool Ok() const { return m_ok; }

 private:
  int m_home = -1;
  bool m_ok = false;
};

}  // namespace vigiltest
