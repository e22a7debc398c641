// Text record files. At most one file is open at a time: the program has
// one handle, 1.
#pragma once

#include <cstdint>
#include <string>

#include "os/files/fileio.h"

using FileHandle = int;  // 1, the one handle

FileHandle openForReading(const std::string& path);
FileHandle openForWriting(const std::string& path);     // replaced on close
FileHandle openForByteAccess(const std::string& path);  // created when missing
std::string readLine(FileHandle file);
std::string readItem(FileHandle file);
void writeLine(FileHandle file, const std::string& text);
void writeNumberLine(FileHandle file, int16_t n);
std::string readBytesAt(FileHandle file, int32_t position, int count);
void closeFile(FileHandle file);
void closeAllFiles();

// For readers of binary game files (image files): opens the game file for
// reading as openForReading does, with the same failures and the trace
// event, without taking the handle. operation names the caller for the
// failure report.
GameFile openHostFileForReading(const std::string& path, const char* operation);
// The same with the failure returned, so that nothing ends the program; and
// the fatal error openHostFileForReading ends it with on such a failure.
FileResult tryOpenHostFileForReading(const std::string& path, GameFile& file);
[[noreturn]] void hostFileOpenFailed(const std::string& path, const FileResult& result,
                                     const char* operation);
