// Text record files and the small text operations that their formats are
// built from. At most one file is open at a time, in handle slot 1.
#pragma once

#include <cstdint>
#include <string>

using FileHandle = int;  // a slot number, 1..255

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

// Stores a text into a fixed-width field: cut or padded with blanks.
std::string fixedWidth(const std::string& text, std::size_t width = 12);

std::string substring(const std::string& text, int column, int count);
double parseNumber(const std::string& text);
std::string numberText(int16_t n);
std::string upperCase(const std::string& text);

// For readers of binary game files (image files): opens the game file for
// reading as openForReading does, with the same failures and the trace
// event, and returns a host file descriptor (close-on-exec) that the caller
// closes. operation names the caller for the failure report.
int openHostFileForReading(const std::string& path, const char* operation);

// Replaces (or creates) a game file with the given bytes in one safe step,
// as openForWriting and closeFile do, without taking a handle slot. False,
// with the operating system's reason, when it could not; the old file then
// stays as it was.
bool replaceGameFile(const std::string& path, const std::string& bytes, std::string& reason);
