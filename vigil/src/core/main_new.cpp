// Program entry. Role selection and the daemon arrive with the recorder core;
// until then the program only reports what it is.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc > 1) {
    fprintf(stderr, "Bad parameter: %s\n", argv[1]);
    return 0;
  }
  printf("vigil: network video recorder (daemon not built yet)\n");
  return 0;
}
