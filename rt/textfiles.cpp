/*
 * Reads and writes the game's text record files and byte-addressed files through a single slot in
 * the program state. An open fills the slot and returns handle 1; each later operation checks
 * handle and mode before touching it. Text reads pass through one 4 KiB block, while writes gather
 * in pending, go to a Replacement in multiples of 512 bytes, and take the old file's place only
 * when closeFile commits. The host-file functions bypass the slot and hand the GameFile to the
 * caller. Failures end in textFileError, which gives closeAllFiles to the error path.
 */
#include "rt/textfiles.h"

#include <utility>

#include "rt/failure.h"
#include "rt/recordlines.h"
#include "rt/state.h"
#include "rt/textfile_errors.h"
#include "rt/textops.h"
#include "rt/trace.h"

namespace {

constexpr const char* fileModule = "TEXTFILE";
// Writes go out in blocks of 512.
constexpr std::size_t writeBlockBytes = 512;
constexpr FileHandle onlyHandle = 1;

using Slot = OpenRecordFile;
using Mode = OpenRecordFile::Mode;

// The one file the program may have open.
Slot& slot() { return state.openFile; }

// The two faults that break out, accessError and none, both become pathFileAccessError.
ErrorKind errorKind(FileFault fault) {
  switch (fault) {
    case FileFault::pathNotFound: return ErrorKind::pathNotFound;
    case FileFault::fileNotFound: return ErrorKind::fileNotFound;
    case FileFault::permissionDenied: return ErrorKind::permissionDenied;
    case FileFault::tooManyFiles: return ErrorKind::tooManyFiles;
    case FileFault::diskFull: return ErrorKind::diskFull;
    case FileFault::none:
    case FileFault::accessError: break;
  }
  return ErrorKind::pathFileAccessError;
}

// The places of an open that failed: the name, the open itself, the kind
// of file.
unsigned openPlace(FileFault fault) {
  switch (fault) {
    case FileFault::pathNotFound: return 1;
    case FileFault::fileNotFound: return 2;
    case FileFault::accessError: return 4;
    // Permission denied, too many files and disk full share place 3; the error kind tells them
    // apart.
    default: return 3;
  }
}

[[noreturn]] void failFile(TextFileOp op, unsigned place, const std::string& name,
                           const FileResult& result, const char* caller = nullptr) {
  textFileError(errorKind(result.fault), op, place, name, result.reason, caller);
}

// Must come before the open itself, since the slot holds one file. On failure that file stays in
// the slot, so the error path still closes it, committing it if it was being written.
Slot& freeSlot(TextFileOp op, const std::string& name) {
  Slot& s = slot();
  if (s.mode != Mode::closed)
    textFileError(ErrorKind::fileAlreadyOpen, op, 0, name,
                  "handle 1 still holds \"" + s.name + "\"");
  return s;
}

Slot& openSlot(FileHandle file, Mode want, TextFileOp op) {
  if (file != onlyHandle || slot().mode != want) {
    const char* wanted = want == Mode::reading   ? "reading"
                         : want == Mode::writing ? "writing"
                                                 : "byte access";
    // A wrong handle belongs to no file, so only handle 1 can supply a name, which is empty when
    // the slot is closed.
    std::string name = file == onlyHandle ? slot().name : std::string();
    textFileError(ErrorKind::badFileMode, op, 0xF0, name,
                  "handle " + std::to_string(file) + " is not open for " + wanted);
  }
  return slot();
}

// The next byte, or -1 at the end of the file: its physical end or the
// first byte 26, after which nothing is read.
int peekByte(Slot& s, TextFileOp op) {
  if (s.atEnd) return -1;
  // Both counters are 0 in a fresh slot, so the first peek loads a block just as a used-up one
  // does.
  if (s.blockPos == s.blockLength) {
    std::size_t got = 0;
    FileResult r = s.file.read(s.block.data(), s.block.size(), got);
    if (!r.ok()) textFileError(ErrorKind::pathFileAccessError, op, 0xF1, s.name, r.reason);
    s.blockLength = got;
    s.blockPos = 0;
    // A read that succeeds with no bytes is the physical end; atEnd then spares later peeks
    // another read.
    if (got == 0) {
      s.atEnd = true;
      return -1;
    }
  }
  uint8_t b = s.block[s.blockPos];
  // The 26 is not consumed. Setting atEnd makes the end permanent, even with more bytes left in
  // the block.
  if (b == recordFileEnd) {
    s.atEnd = true;
    return -1;
  }
  return b;
}

// At the end the position stays put, so repeated calls keep returning -1.
int getByte(Slot& s, TextFileOp op) {
  int b = peekByte(s, op);
  if (b >= 0) ++s.blockPos;
  return b;
}

// The open file as takeRecordLine reads it.
struct SlotBytes {
  Slot& s;
  TextFileOp op;
  int peek() { return peekByte(s, op); }
  // Relies on a peek having just returned a byte: that peek loaded the block, so blockPos cannot
  // pass blockLength.
  void next() { ++s.blockPos; }
};

void put(Slot& s, const std::string& bytes, TextFileOp op) {
  s.pending += bytes;
  if (s.pending.size() < writeBlockBytes) return;
  // Only whole blocks go out: with 1300 bytes pending, 1024 are written and 276 wait for the next
  // put or the close.
  std::size_t whole = s.pending.size() - s.pending.size() % writeBlockBytes;
  FileResult r = s.replacement.write(s.pending.data(), whole);
  if (!r.ok()) {
    // The half-written file is dropped: the old contents stay.
    std::string name = std::move(s.name);
    // The slot must be emptied before failFile, whose closeAllFiles would otherwise write and
    // commit the incomplete file. The name is moved out first for the message.
    s = Slot{};
    failFile(op, 1, name, r);
  }
  s.pending.erase(0, whole);
}

}  // namespace

const char* operationName(TextFileOp op) {
  switch (op) {
    case TextFileOp::openForReading: return "openForReading";
    case TextFileOp::openForWriting: return "openForWriting";
    case TextFileOp::openForByteAccess: return "openForByteAccess";
    case TextFileOp::readLine: return "readLine";
    case TextFileOp::readItem: return "readItem";
    case TextFileOp::writeLine: return "writeLine";
    case TextFileOp::writeNumberLine: return "writeNumberLine";
    case TextFileOp::readBytesAt: return "readBytesAt";
    case TextFileOp::closeFile: return "closeFile";
    case TextFileOp::substring: return "substring";
    case TextFileOp::openHostFileForReading: return "openHostFileForReading";
  }
  return "?";
}

void textFileError(ErrorKind kind, TextFileOp op, unsigned place, const std::string& file,
                   std::string reason, const char* caller) {
  FailureSite site;
  site.module = fileModule;
  // The place must fit in 16 bits or it would alter the operation: openForReading at place 2 gives
  // 0x00010002.
  site.location = (static_cast<unsigned>(op) << 16) | place;
  site.operation = caller ? caller : operationName(op);
  // A copy is needed because file may refer to the slot's own name, which closeAllFiles clears.
  site.file = file;
  site.reason = std::move(reason);
  endInFailure(kind, site, closeAllFiles);
}

FileHandle openForReading(const std::string& path) {
  traceEvent("open", "read " + traceQuote(path));
  Slot& s = freeSlot(TextFileOp::openForReading, path);
  // Opening into a local leaves the slot closed if the open fails, so the error path finds nothing
  // to close.
  GameFile file;
  FileResult r = openGameFileForReading(path, file);
  if (!r.ok()) failFile(TextFileOp::openForReading, openPlace(r.fault), path, r);
  s = Slot{};
  s.mode = Mode::reading;
  s.file = std::move(file);
  s.name = path;
  return onlyHandle;
}

FileHandle openForWriting(const std::string& path) {
  traceEvent("open", "write " + traceQuote(path));
  Slot& s = freeSlot(TextFileOp::openForWriting, path);
  Replacement replacement;
  FileResult r = replacement.begin(path);
  if (!r.ok()) failFile(TextFileOp::openForWriting, 1, path, r);
  s = Slot{};
  s.mode = Mode::writing;
  s.replacement = std::move(replacement);
  s.name = path;
  return onlyHandle;
}

FileHandle openForByteAccess(const std::string& path) {
  // At every map step: the event's text is made only for a trace.
  if (machine().tracing()) traceEvent("open", "bytes " + traceQuote(path));
  Slot& s = freeSlot(TextFileOp::openForByteAccess, path);
  GameFile file;
  FileResult r = openGameFileForBytes(path, file);
  // Numbers its places differently from openPlace: a missing file shares 2 with the other faults,
  // and an access error is 3.
  if (!r.ok())
    failFile(TextFileOp::openForByteAccess,
             r.fault == FileFault::pathNotFound ? 1 : r.fault == FileFault::accessError ? 3 : 2,
             path, r);
  s = Slot{};
  s.mode = Mode::bytes;
  s.file = std::move(file);
  s.name = path;
  return onlyHandle;
}

// Returns the fault instead of ending the program, so a caller can try something else or pass the
// result to hostFileOpenFailed.
FileResult tryOpenHostFileForReading(const std::string& path, GameFile& file) {
  traceEvent("open", "read " + traceQuote(path));
  return openGameFileForReading(path, file);
}

void hostFileOpenFailed(const std::string& path, const FileResult& result, const char* operation) {
  failFile(TextFileOp::openHostFileForReading, openPlace(result.fault), path, result, operation);
}

GameFile openHostFileForReading(const std::string& path, const char* operation) {
  GameFile file;
  FileResult r = tryOpenHostFileForReading(path, file);
  if (!r.ok()) hostFileOpenFailed(path, r, operation);
  return file;
}

std::string readLine(FileHandle file) {
  constexpr TextFileOp op = TextFileOp::readLine;
  Slot& s = openSlot(file, Mode::reading, op);
  // takeRecordLine gives "" both for an empty line and at the end, so the end must be caught here.
  // After a final "abc\r\n" the next call fails.
  if (peekByte(s, op) < 0) textFileError(ErrorKind::inputPastEnd, op, 1, s.name);
  SlotBytes in{s, op};
  return takeRecordLine(in);
}

std::string readItem(FileHandle file) {
  constexpr TextFileOp op = TextFileOp::readItem;
  Slot& s = openSlot(file, Mode::reading, op);
  int b;
  while ((b = peekByte(s, op)) == ' ') getByte(s, op);
  // Blanks alone before the end count as no item. An item cut short by the end is still returned.
  if (b < 0) textFileError(ErrorKind::inputPastEnd, op, 1, s.name);
  std::string item;
  if (b == '"') {
    getByte(s, op);
    // Commas and line ends inside the quotes belong to the item. Without a closing quote it runs
    // to the end of the file.
    while ((b = getByte(s, op)) >= 0 && b != '"')
      if (b != 0) appendRecordText(item, b);
    if (b == '"') {
      while (peekByte(s, op) == ' ') getByte(s, op);
      // One comma or line end after the closing quote is consumed with the item; any other byte
      // stays for the next call. From "a,b" , 5 the first item is a,b and the next is 5.
      b = peekByte(s, op);
      if (b == ',') {
        getByte(s, op);
      } else if (b == 13) {
        getByte(s, op);
        if (peekByte(s, op) == 10) getByte(s, op);
      }
    }
  } else {
    // A CR right after an LF does not end the item, and both are dropped, unlike in readLine: 12,
    // LF, CR, 34 reads as 1234.
    bool afterLineFeed = false;
    while ((b = getByte(s, op)) >= 0) {
      if (b == ',') break;
      if (b == 13 && !afterLineFeed) {
        if (peekByte(s, op) == 10) getByte(s, op);
        break;
      }
      if (b == 0) continue;
      afterLineFeed = b == 10;
      if (b == 10 || b == 13) continue;
      appendRecordText(item, b);
    }
    // Trailing blanks go only from unquoted items; an item of nothing but blanks becomes empty.
    std::size_t end = item.find_last_not_of(' ');
    item.erase(end == std::string::npos ? 0 : end + 1);
  }
  // Leading blanks, tabs and LFs go from quoted items too, so "  x " yields x with its trailing
  // blank.
  std::size_t start = item.find_first_not_of(" \t\n");
  item.erase(0, start == std::string::npos ? item.size() : start);
  return item;
}

void writeLine(FileHandle file, const std::string& text) {
  Slot& s = openSlot(file, Mode::writing, TextFileOp::writeLine);
  put(s, text + "\r\n", TextFileOp::writeLine);
}

void writeNumberLine(FileHandle file, int16_t n) {
  Slot& s = openSlot(file, Mode::writing, TextFileOp::writeNumberLine);
  // The blank before the CR LF is trimmed when readItem reads the number back, but readLine keeps
  // it.
  put(s, numberText(n) + " \r\n", TextFileOp::writeNumberLine);
}

std::string readBytesAt(FileHandle file, int32_t position, int count) {
  constexpr TextFileOp op = TextFileOp::readBytesAt;
  Slot& s = openSlot(file, Mode::bytes, op);
  if (position <= 0)
    textFileError(ErrorKind::badRecordNumber, op, 1, s.name,
                  "position " + std::to_string(position));
  if (count < 0 || static_cast<std::size_t>(count) > longestRecordText)
    textFileError(ErrorKind::illegalFunctionCall, op, 2, s.name,
                  "count " + std::to_string(count));
  // Bytes beyond the end of the file read as 0.
  std::string bytes(static_cast<std::size_t>(count), '\0');
  std::size_t got = 0;
  // Positions count from 1, so position 8 reads at offset 7. The check above keeps the unsigned
  // subtraction from wrapping at 0.
  FileResult r = s.file.readAt(static_cast<uint64_t>(position) - 1, bytes.data(), bytes.size(), got);
  if (!r.ok()) textFileError(ErrorKind::pathFileAccessError, op, 3, s.name, r.reason);
  return bytes;
}

void closeFile(FileHandle file) {
  // Closing a free slot or an unknown handle does nothing, so closeAllFiles can run at any time.
  if (file != onlyHandle || slot().mode == Mode::closed) return;
  // The handle is free before anything can fail, so the error path's own
  // closing does not meet it again.
  Slot s = std::exchange(slot(), Slot{});
  if (s.mode != Mode::writing) return;  // the file closes as s goes
  FileResult r = s.replacement.write(s.pending.data(), s.pending.size());
  // The commit comes only after the tail is written, so a failed write never replaces the old
  // file.
  if (r.ok()) r = s.replacement.commit();
  if (!r.ok()) failFile(TextFileOp::closeFile, 1, s.name, r);
}

void closeAllFiles() { closeFile(onlyHandle); }
