// A test image for the factory-test server: it holds the image's name and
// the tests' image marker, creates the boot flag under VIGIL_ROOT when it
// runs, and then waits until it is killed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef MFG_TEST_MARKER
#error MFG_TEST_MARKER must name the image marker of the tests
#endif

// Both texts the server looks for in an image.
const char kImageTag[] = "mfg_VRB_640 " MFG_TEST_MARKER;

int main() {
  const char* root = std::getenv("VIGIL_ROOT");
  const std::string flag = std::string(root ? root : "") + "/tmp/mfg_boot_finished";
  if (FILE* f = std::fopen(flag.c_str(), "w")) {
    std::fputs(kImageTag, f);
    std::fclose(f);
  }
  for (;;) pause();
}
