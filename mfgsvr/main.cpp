#include "mfg_svr.h"

int main() { return mfg_svr(); }
