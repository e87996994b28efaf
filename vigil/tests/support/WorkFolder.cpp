/*
 * Remembers the current folder ("/" when it cannot be read), enters the root's fresh one, and the
 * destructor returns, failing the test if it cannot.
 */
#include "support/WorkFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace vigiltest {

CWorkFolder::CWorkFolder(CTestRoot& root) : m_dir(root.MakeVolume()) {
  char here[4096];
  m_old = getcwd(here, sizeof(here)) ? here : "/";
  m_ok = !m_dir.empty() && chdir(m_dir.c_str()) == 0;
}

CWorkFolder::~CWorkFolder() {
  if (chdir(m_old.c_str()) != 0) ADD_FAILURE() << "cannot return to " << m_old;
}

}  // namespace vigiltest
