// nbpostrl: the converter program. Its engine, windows and Maker link are built in stages;
// until the engine exists this entry point says so instead of pretending to convert.
#include <cstdio>

int main() {
  std::fputs(
      "nbpostrl: the conversion engine is not built yet.\n"
      "Use tools/nbsettings to see the settings the program will use.\n",
      stderr);
  return 2;
}
