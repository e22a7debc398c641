// Arbitrary bytes as a record file, read with readItem until the end.
#include "fuzz/record_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzRecordReader(data, size, [](FileHandle f) { return readItem(f); });
}
