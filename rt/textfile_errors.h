// Failure sites of the text record files and the text operations, module
// "TEXTFILE": the high word of a location is the operation, the low word
// the place within it; grep for the operation and the place to find it.
#pragma once

#include <string>

#include "rt/failure.h"

enum class TextFileOp : unsigned {
  openForReading = 1,
  openForWriting = 2,
  openForByteAccess = 3,
  readLine = 4,
  readItem = 5,
  writeLine = 6,
  writeNumberLine = 7,
  readBytesAt = 8,
  closeFile = 9,
  substring = 10,
  openHostFileForReading = 11,
};

const char* operationName(TextFileOp op);

// Ends the program with the failure of op at place. caller, when given,
// names the operation for the developer instead (the reader of an image).
[[noreturn]] void textFileError(ErrorKind kind, TextFileOp op, unsigned place,
                                const std::string& file = {}, std::string reason = {},
                                const char* caller = nullptr);
