// The files the command line names (settings, script, trace, recording):
// never blocking in open, bounded in what is read, and refused by kind
// where the kind cannot work. Each failure is a FileResult, as the game's
// files fail, whose reason is the whole message in our own words
// ("cannot read the settings "s": it is a folder").
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "os/fd.h"
#include "os/files/fileio.h"

// The largest settings file read.
constexpr std::size_t maxSettingsBytes = 64 * 1024;

// The whole of a regular file of at most limit bytes, into text. what names
// the file in the message ("the settings"). No such file is
// FileFault::fileNotFound (so that a default one may simply be absent).
FileResult readOptionFile(const std::string& path, const char* what, std::size_t limit,
                          std::string& text);

// What an output file may be besides a regular file.
enum class OutputKind {
  regularOnly,  // it is rewritten in place (a recording)
  stream,       // also a pipe, a terminal or /dev/null (a trace)
};

// Created or truncated for writing, with O_NONBLOCK only while it opens (so
// that a FIFO nobody reads is refused instead of waited on), into file;
// refused when it cannot be or is of the wrong kind.
FileResult openOptionOutput(const std::string& path, const char* what, OutputKind kind,
                            std::FILE*& file);
// The same as a descriptor (close-on-exec).
FileResult openOptionOutputFd(const std::string& path, const char* what, OutputKind kind,
                              UniqueFd& fd);

// Whether an existing file at path may be such an output (a missing one
// may: it is made). Nothing is opened.
FileResult checkOptionOutput(const std::string& path, const char* what, OutputKind kind);

// Whether writing path would write over the file input: both are one
// regular file (by another name or a link too). A missing file is none; a
// terminal or a pipe may be read and written both.
bool sameRegularFile(const std::string& path, const std::string& input);

// Why the folder at path cannot be read (listed and entered), in the
// system's words; empty when it can.
std::string folderReadProblem(const std::string& path);

// Why a script file of this kind cannot be read as one: empty when it can
// (a regular file, a pipe or FIFO, a terminal or another character device).
std::string scriptKindProblem(int fd);
