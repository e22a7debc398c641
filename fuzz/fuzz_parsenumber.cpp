// Arbitrary text to the leading-number parse.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hosts/bare_machine.h"
#include "pc/machine.h"
#include "rt/clock.h"
#include "rt/textops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static BareMachine m;
  m.keepConsole = false;
  setMachine(&m);
  std::string text(reinterpret_cast<const char*>(data), size);
  double v = parseNumber(text);
  // Blanks count nowhere: adding some changes nothing.
  std::string spaced = " " + text + "\t";
  double w = parseNumber(spaced);
  if (!(v == w || (v != v && w != w))) std::abort();
  try {
    toInteger(v);
  } catch (const ProgramExit&) {
  }
  return 0;
}
