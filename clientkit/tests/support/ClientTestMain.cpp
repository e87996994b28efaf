// main of every client test program: before any test runs, the process gets
// a private temporary root holding its XDG folders and HOME, so nothing a
// test writes lands in the user's home and parallel test processes never
// share settings. The root is removed at the end. QT_QPA_PLATFORM,
// SDL_AUDIODRIVER and VIGIL_SOUND_BACKEND default to the headless values
// CTest sets (offscreen, dummy, null) when the program runs by hand.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "support/ClientTestRoot.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("VIGIL_SOUND_BACKEND", "null", 0);
  clienttest::CClientTestRoot root;
  if (!root.Ok()) {
    fprintf(stderr, "cannot make the temporary XDG root\n");
    return 2;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
