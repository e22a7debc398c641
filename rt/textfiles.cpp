#include "rt/textfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "machine/gamefiles.h"
#include "rt/errors.h"
#include "rt/trace.h"

namespace {

// Failure locations in this module: the high word is the operation (below),
// the low word the place within it; grep for the full number to find it.
constexpr const char* fileModule = "TEXTFILE";
enum Operation : unsigned {
  opOpenForReading = 1,
  opOpenForWriting = 2,
  opOpenForByteAccess = 3,
  opReadLine = 4,
  opReadItem = 5,
  opWriteLine = 6,
  opWriteNumberLine = 7,
  opReadBytesAt = 8,
  opCloseFile = 9,
  opSubstring = 10,
  opHostRead = 11,
};

constexpr std::size_t blockBytes = 512;
constexpr std::size_t maxText = 32767;
constexpr int slotCount = 256;  // slots 1..255; 0 is unused

enum class Mode { closed, reading, writing, bytes };

struct Slot {
  Mode mode = Mode::closed;
  int fd = -1;
  std::string name;      // as the program gave it
  std::string hostPath;  // the file itself
  std::string tempPath;  // writing: the data goes here until the close
  // Reading: one 512-byte block, and whether the end (or a 26) was met.
  std::array<uint8_t, blockBytes> block{};
  std::size_t blockLength = 0, blockPos = 0;
  bool atEnd = false;
  std::string pending;  // writing: bytes not yet written out
};

std::array<Slot, slotCount>& slots() {
  static std::array<Slot, slotCount> table;
  return table;
}

[[noreturn]] void fail(ErrorKind kind, unsigned location, const char* operation,
                       const std::string& file, std::string reason) {
  FailureSite site;
  site.module = fileModule;
  site.location = location;
  site.operation = operation;
  site.file = file;
  site.reason = std::move(reason);
  fatalError(kind, site);
}

unsigned at(Operation op, unsigned place) { return (static_cast<unsigned>(op) << 16) | place; }

const char* operationName(Operation op) {
  switch (op) {
    case opOpenForReading: return "openForReading";
    case opOpenForWriting: return "openForWriting";
    case opOpenForByteAccess: return "openForByteAccess";
    case opReadLine: return "readLine";
    case opReadItem: return "readItem";
    case opWriteLine: return "writeLine";
    case opWriteNumberLine: return "writeNumberLine";
    case opReadBytesAt: return "readBytesAt";
    case opCloseFile: return "closeFile";
    case opSubstring: return "substring";
    case opHostRead: return "openHostFileForReading";
  }
  return "?";
}

// How the operating system's refusal of an open reads to the user.
ErrorKind openFailure(int err, bool creating) {
  switch (err) {
    case ENOENT: return creating ? ErrorKind::pathNotFound : ErrorKind::fileNotFound;
    case ENOTDIR: return ErrorKind::pathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return ErrorKind::permissionDenied;
    case EMFILE:
    case ENFILE:
    case ENOSPC:  // no room for a new directory entry
    case EDQUOT: return ErrorKind::tooManyFiles;
    default: return ErrorKind::pathFileAccessError;
  }
}

// Reading knows fewer refusals: what is not a missing folder, a refused
// access or a lack of handles counts as a missing file.
ErrorKind readFailure(int err) {
  ErrorKind kind = openFailure(err, false);
  return kind == ErrorKind::pathFileAccessError ? ErrorKind::fileNotFound : kind;
}

ErrorKind writeFailure(int err) {
  return (err == ENOSPC || err == EDQUOT || err == EFBIG) ? ErrorKind::diskFull
                                                          : ErrorKind::pathFileAccessError;
}

const char* pathReason = "a folder on the way does not exist, or the name leaves the game directory";

bool writeAll(int fd, const char* data, std::size_t count, int& err) {
  while (count > 0) {
    ssize_t n = ::write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    data += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Regular files only: a folder, a pipe or a device as a game file would fail
// later or block forever.
bool checkRegular(int fd, int& err) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    err = errno;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return true;
}

std::string regularReason(int err) {
  return err == EINVAL ? "not a regular file" : std::strerror(err);
}

// Opens an existing game file for reading; fails the program otherwise.
int openExisting(const std::string& name, Operation op, const char* opName) {
  ResolvedPath r = resolveGameFile(name);
  if (r.status == PathStatus::pathNotFound)
    fail(ErrorKind::pathNotFound, at(op, 1), opName, name, pathReason);
  if (r.status == PathStatus::missing)
    fail(ErrorKind::fileNotFound, at(op, 2), opName, name, std::strerror(ENOENT));
  int fd = ::open(r.hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int err = errno;
    fail(readFailure(err), at(op, 3), opName, name, std::strerror(err));
  }
  int err = 0;
  if (!checkRegular(fd, err)) {
    ::close(fd);
    fail(ErrorKind::pathFileAccessError, at(op, 4), opName, name, regularReason(err));
  }
  return fd;
}

// A file being replaced: the new contents go to a temporary file beside it,
// which takes the old one's place only when it is complete on the disk.
struct Replacement {
  int fd = -1;
  std::string hostPath, tempPath;
};

// Starts a replacement; on failure gives the error kind and reason.
bool beginReplacement(const std::string& name, Replacement& out, ErrorKind& kind,
                      std::string& reason) {
  ResolvedPath r = resolveGameFile(name);
  if (r.status == PathStatus::pathNotFound) {
    kind = ErrorKind::pathNotFound;
    reason = pathReason;
    return false;
  }
  std::string host = r.hostPath;
  mode_t mode = 0;
  if (r.status == PathStatus::found) {
    // Through a link, the file it names is the one to replace.
    if (char* real = ::realpath(host.c_str(), nullptr)) {
      host = real;
      std::free(real);
    }
    struct stat st{};
    if (::stat(host.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) {
        kind = ErrorKind::pathFileAccessError;
        reason = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        return false;
      }
      if (::access(host.c_str(), W_OK) != 0) {
        kind = ErrorKind::permissionDenied;
        reason = std::strerror(errno);
        return false;
      }
      mode = st.st_mode & 07777;
    }
  }
  if (mode == 0) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::string folder = folderOf(host);
  std::string base = host.substr(host.rfind('/') + 1);
  std::string tmpl = folder + "/." + base + ".XXXXXX";
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    kind = openFailure(err, true);
    reason = std::strerror(err);
    return false;
  }
  ::fchmod(fd, mode);
  out.fd = fd;
  out.hostPath = host;
  out.tempPath = tmpl;
  return true;
}

void abandonReplacement(Replacement& r) {
  if (r.fd >= 0) ::close(r.fd);
  if (!r.tempPath.empty()) ::unlink(r.tempPath.c_str());
  r = Replacement{};
}

// Writes the rest, makes it durable and puts it in place of the old file.
// On failure the old file is untouched and no temporary is left.
bool finishReplacement(Replacement& r, const std::string& rest, ErrorKind& kind,
                       std::string& reason) {
  int err = 0;
  bool ok = writeAll(r.fd, rest.data(), rest.size(), err);
  if (ok && ::fsync(r.fd) != 0) ok = false, err = errno;
  if (!ok) {
    kind = writeFailure(err);
    reason = std::strerror(err);
    abandonReplacement(r);
    return false;
  }
  int fd = r.fd;
  r.fd = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    err = errno;
    kind = writeFailure(err);
    reason = std::strerror(err);
    abandonReplacement(r);
    return false;
  }
  if (::rename(r.tempPath.c_str(), r.hostPath.c_str()) != 0) {
    err = errno;
    kind = openFailure(err, true);
    reason = std::strerror(err);
    abandonReplacement(r);
    return false;
  }
  // The new name must reach the disk too, or a power cut may undo it.
  int dir = ::open(folderOf(r.hostPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  r = Replacement{};
  return true;
}

Slot& freeSlot(Operation op, const std::string& name) {
  Slot& s = slots()[1];
  if (s.mode != Mode::closed)
    fail(ErrorKind::fileAlreadyOpen, at(op, 0), operationName(op), name,
         "handle 1 still holds \"" + s.name + "\"");
  return s;
}

Slot& openSlot(FileHandle file, Mode want, Operation op) {
  if (file < 1 || file >= slotCount || slots()[file].mode != want) {
    const char* wanted = want == Mode::reading   ? "reading"
                         : want == Mode::writing ? "writing"
                                                 : "byte access";
    std::string name = (file >= 1 && file < slotCount) ? slots()[file].name : std::string();
    fail(ErrorKind::badFileMode, at(op, 0xF0), operationName(op), name,
         "handle " + std::to_string(file) + " is not open for " + wanted);
  }
  return slots()[file];
}

// The next byte, or -1 at the end of the file: its physical end or the
// first byte 26, after which nothing is read.
int peekByte(Slot& s, Operation op) {
  if (s.atEnd) return -1;
  if (s.blockPos == s.blockLength) {
    ssize_t n;
    do {
      n = ::read(s.fd, s.block.data(), blockBytes);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      int err = errno;
      fail(ErrorKind::pathFileAccessError, at(op, 0xF1), operationName(op), s.name,
           std::strerror(err));
    }
    s.blockLength = static_cast<std::size_t>(n);
    s.blockPos = 0;
    if (n == 0) {
      s.atEnd = true;
      return -1;
    }
  }
  uint8_t b = s.block[s.blockPos];
  if (b == 26) {
    s.atEnd = true;
    return -1;
  }
  return b;
}

int getByte(Slot& s, Operation op) {
  int b = peekByte(s, op);
  if (b >= 0) ++s.blockPos;
  return b;
}

void append(std::string& text, int b) {
  if (text.size() < maxText) text += static_cast<char>(b);
}

void put(Slot& s, const std::string& bytes, Operation op) {
  s.pending += bytes;
  if (s.pending.size() < blockBytes) return;
  std::size_t whole = s.pending.size() - s.pending.size() % blockBytes;
  int err = 0;
  if (!writeAll(s.fd, s.pending.data(), whole, err)) {
    // The half-written file is dropped: the old contents stay.
    Replacement r{s.fd, s.hostPath, s.tempPath};
    std::string name = s.name;
    s = Slot{};
    abandonReplacement(r);
    fail(writeFailure(err), at(op, 1), operationName(op), name, std::strerror(err));
  }
  s.pending.erase(0, whole);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

FileHandle openForReading(const std::string& path) {
  traceEvent("open", "read " + traceQuote(path));
  Slot& s = freeSlot(opOpenForReading, path);
  int fd = openExisting(path, opOpenForReading, "openForReading");
  s = Slot{};
  s.mode = Mode::reading;
  s.fd = fd;
  s.name = path;
  return 1;
}

FileHandle openForWriting(const std::string& path) {
  traceEvent("open", "write " + traceQuote(path));
  Slot& s = freeSlot(opOpenForWriting, path);
  Replacement r;
  ErrorKind kind{};
  std::string reason;
  if (!beginReplacement(path, r, kind, reason))
    fail(kind, at(opOpenForWriting, 1), "openForWriting", path, reason);
  s = Slot{};
  s.mode = Mode::writing;
  s.fd = r.fd;
  s.name = path;
  s.hostPath = r.hostPath;
  s.tempPath = r.tempPath;
  return 1;
}

FileHandle openForByteAccess(const std::string& path) {
  traceEvent("open", "bytes " + traceQuote(path));
  Slot& s = freeSlot(opOpenForByteAccess, path);
  ResolvedPath r = resolveGameFile(path);
  if (r.status == PathStatus::pathNotFound)
    fail(ErrorKind::pathNotFound, at(opOpenForByteAccess, 1), "openForByteAccess", path,
         pathReason);
  int fd = ::open(r.hostPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  // Nothing is ever written through this handle: a file installed read-only
  // (game data on a read-only disk) is read as it is.
  if (fd < 0 && (errno == EACCES || errno == EROFS) && r.status == PathStatus::found)
    fd = ::open(r.hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int err = errno;
    fail(openFailure(err, r.status == PathStatus::missing), at(opOpenForByteAccess, 2),
         "openForByteAccess", path, std::strerror(err));
  }
  int err = 0;
  if (!checkRegular(fd, err)) {
    ::close(fd);
    fail(ErrorKind::pathFileAccessError, at(opOpenForByteAccess, 3), "openForByteAccess", path,
         regularReason(err));
  }
  s = Slot{};
  s.mode = Mode::bytes;
  s.fd = fd;
  s.name = path;
  return 1;
}

int openHostFileForReading(const std::string& path, const char* operation) {
  traceEvent("open", "read " + traceQuote(path));
  return openExisting(path, opHostRead, operation);
}

std::string readLine(FileHandle file) {
  Slot& s = openSlot(file, Mode::reading, opReadLine);
  if (peekByte(s, opReadLine) < 0)
    fail(ErrorKind::inputPastEnd, at(opReadLine, 1), "readLine", s.name, "");
  std::string line;
  bool afterBareLineFeed = false;
  for (;;) {
    int b = getByte(s, opReadLine);
    if (b < 0) break;
    if (b == 0) continue;
    if (b == 13 && !afterBareLineFeed) {
      if (peekByte(s, opReadLine) == 10) getByte(s, opReadLine);
      break;
    }
    append(line, b);
    afterBareLineFeed = b == 10;
  }
  return line;
}

std::string readItem(FileHandle file) {
  Slot& s = openSlot(file, Mode::reading, opReadItem);
  int b;
  while ((b = peekByte(s, opReadItem)) == ' ') getByte(s, opReadItem);
  if (b < 0) fail(ErrorKind::inputPastEnd, at(opReadItem, 1), "readItem", s.name, "");
  std::string item;
  if (b == '"') {
    getByte(s, opReadItem);
    while ((b = getByte(s, opReadItem)) >= 0 && b != '"')
      if (b != 0) append(item, b);
    if (b == '"') {
      while (peekByte(s, opReadItem) == ' ') getByte(s, opReadItem);
      b = peekByte(s, opReadItem);
      if (b == ',') {
        getByte(s, opReadItem);
      } else if (b == 13) {
        getByte(s, opReadItem);
        if (peekByte(s, opReadItem) == 10) getByte(s, opReadItem);
      }
    }
  } else {
    bool afterLineFeed = false;
    while ((b = getByte(s, opReadItem)) >= 0) {
      if (b == ',') break;
      if (b == 13 && !afterLineFeed) {
        if (peekByte(s, opReadItem) == 10) getByte(s, opReadItem);
        break;
      }
      if (b == 0) continue;
      afterLineFeed = b == 10;
      if (b == 10 || b == 13) continue;
      append(item, b);
    }
    std::size_t end = item.find_last_not_of(' ');
    item.erase(end == std::string::npos ? 0 : end + 1);
  }
  std::size_t start = item.find_first_not_of(" \t\n");
  item.erase(0, start == std::string::npos ? item.size() : start);
  return item;
}

void writeLine(FileHandle file, const std::string& text) {
  Slot& s = openSlot(file, Mode::writing, opWriteLine);
  put(s, text + "\r\n", opWriteLine);
}

void writeNumberLine(FileHandle file, int16_t n) {
  Slot& s = openSlot(file, Mode::writing, opWriteNumberLine);
  put(s, numberText(n) + " \r\n", opWriteNumberLine);
}

std::string readBytesAt(FileHandle file, int32_t position, int count) {
  Slot& s = openSlot(file, Mode::bytes, opReadBytesAt);
  if (position <= 0)
    fail(ErrorKind::badRecordNumber, at(opReadBytesAt, 1), "readBytesAt", s.name,
         "position " + std::to_string(position));
  if (count < 0 || static_cast<std::size_t>(count) > maxText)
    fail(ErrorKind::illegalFunctionCall, at(opReadBytesAt, 2), "readBytesAt", s.name,
         "count " + std::to_string(count));
  // Bytes beyond the end of the file read as 0.
  std::string bytes(static_cast<std::size_t>(count), '\0');
  std::size_t got = 0;
  off_t offset = static_cast<off_t>(position) - 1;
  while (got < bytes.size()) {
    ssize_t n = ::pread(s.fd, bytes.data() + got, bytes.size() - got,
                        offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      fail(ErrorKind::pathFileAccessError, at(opReadBytesAt, 3), "readBytesAt", s.name,
           std::strerror(err));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return bytes;
}

void closeFile(FileHandle file) {
  if (file < 1 || file >= slotCount) return;
  Slot& slot = slots()[file];
  if (slot.mode == Mode::closed) return;
  // The slot is free before anything can fail, so the error path's own
  // closing does not meet it again.
  Slot s = std::move(slot);
  slot = Slot{};
  if (s.mode != Mode::writing) {
    ::close(s.fd);
    return;
  }
  Replacement r{s.fd, s.hostPath, s.tempPath};
  ErrorKind kind{};
  std::string reason;
  if (!finishReplacement(r, s.pending, kind, reason))
    fail(kind, at(opCloseFile, 1), "closeFile", s.name, reason);
}

void closeAllFiles() {
  for (FileHandle f = 1; f < slotCount; ++f) closeFile(f);
}

bool replaceGameFile(const std::string& path, const std::string& bytes, std::string& reason) {
  Replacement r;
  ErrorKind kind{};
  if (!beginReplacement(path, r, kind, reason)) return false;
  return finishReplacement(r, bytes, kind, reason);
}

std::string fixedWidth(const std::string& text, std::size_t width) {
  std::string field = text.substr(0, width);
  field.resize(width, ' ');
  return field;
}

std::string substring(const std::string& text, int column, int count) {
  if (column < 1 || count < 0)
    fail(ErrorKind::illegalFunctionCall, at(opSubstring, 1), "substring", "",
         "column " + std::to_string(column) + ", count " + std::to_string(count));
  std::size_t from = static_cast<std::size_t>(column) - 1;
  if (from >= text.size()) return {};
  return text.substr(from, static_cast<std::size_t>(count));
}

double parseNumber(const std::string& text) {
  // Blanks, tabs and line ends count nowhere, not even between digits.
  std::string s;
  for (char c : text)
    if (!isBlank(c)) s += c;
  std::size_t i = 0;
  auto upper = [&](std::size_t k) {
    char c = k < s.size() ? s[k] : '\0';
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  };
  if (upper(0) == '&') {
    int base = 8;
    i = 1;
    if (upper(1) == 'H' || upper(1) == 'O') {
      base = upper(1) == 'H' ? 16 : 8;
      i = 2;
    }
    double value = 0;
    for (; i < s.size(); ++i) {
      char c = upper(i);
      int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
      if (digit >= base) break;
      value = value * base + digit;
    }
    return value;
  }
  // A clean copy of the decimal form, handed to an exact conversion.
  std::string number;
  if (upper(i) == '+' || upper(i) == '-') {
    if (s[i] == '-') number += '-';
    ++i;
  }
  bool digits = false;
  auto takeDigits = [&] {
    for (; upper(i) >= '0' && upper(i) <= '9'; ++i) {
      number += s[i];
      digits = true;
    }
  };
  takeDigits();
  if (upper(i) == '.') {
    number += s[i++];
    takeDigits();
  }
  if (!digits) return 0;
  if (upper(i) == 'E' || upper(i) == 'D') {
    std::size_t k = i + 1;
    bool negative = false;
    if (upper(k) == '+' || upper(k) == '-') negative = s[k++] == '-';
    if (upper(k) >= '0' && upper(k) <= '9') {
      long exponent = 0;
      for (; upper(k) >= '0' && upper(k) <= '9'; ++k)
        exponent = std::min(exponent * 10 + (s[k] - '0'), 1000000L);
      number += 'e';
      number += std::to_string(negative ? -exponent : exponent);
    }
  }
  double value = 0;
  auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  // Out of range, strtod gives the infinity (an overflow for toInteger) or 0.
  if (result.ec == std::errc::result_out_of_range) value = std::strtod(number.c_str(), nullptr);
  return value;
}

std::string numberText(int16_t n) {
  int v = n;
  std::string text(1, v < 0 ? '-' : ' ');
  text.append(std::to_string(v < 0 ? -v : v));
  return text;
}

std::string upperCase(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}
