/*
 * Models the PC's screen, colour registers, retrace pacing and key buffer, and writes the event
 * trace. The frame count moves in nextFrame: the waits call it, and so do empty key polls and port
 * reads repeated within one frame, so a loop that only polls still gets on. The hooks called on
 * the way let a host supply input. Frames, key polls and port reads first check for a stop signal
 * or a failed trace, either of which ends the run by a ProgramExit exception.
 */
#include "machine/machine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "machine/sharedpc.h"
#include "machine/stopsignals.h"

namespace {
Machine* current = nullptr;
}

Machine& machine() { return *current; }
void setMachine(Machine* m) { current = m; }

Machine::Machine() {
  block_ = openSharedBlock(blockFd_);
  screen_ = block_->screen;
}

Machine::Machine(uint8_t* foreignScreen) : screen_(foreignScreen) {}

Machine::~Machine() {
  if (trace_) std::fclose(trace_);
  closeSharedBlock(block_, blockFd_);
  // Only its own registration is cleared: another machine set since then stays current.
  if (current == this) current = nullptr;
}

void Machine::setGraphicsMode() {
  std::fill(screen_, screen_ + pageBytes, 0);
  // Default colours: a grey ramp, replaced by the game before anything shows.
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) dac_[i * 3 + c] = static_cast<uint8_t>(i >> 2);
  graphicsMode_ = true;
  noteDrawn();
}

// ---- DAC. A write index starts a red, green, blue sequence of writes; after
// the blue one the index moves on by itself, as on the VGA. Reads likewise.
void Machine::dacWriteIndex(uint8_t index) {
  dacWriteIndex_ = index;
  dacWriteStep_ = 0;
}

void Machine::dacReadIndex(uint8_t index) {
  dacReadIndex_ = index;
  dacReadStep_ = 0;
}

void Machine::dacWrite(uint8_t value) {
  // Six bits are kept, so 64 is stored as 0. The highest offset is 255 * 3 + 2 = 767, the blue of
  // register 255.
  dac_[dacWriteIndex_ * 3 + dacWriteStep_] = value & 63;
  if (++dacWriteStep_ == 3) {
    dacWriteStep_ = 0;
    dacWriteIndex_ = (dacWriteIndex_ + 1) & 255;
  }
  noteDrawn();
}

uint8_t Machine::dacRead() {
  uint8_t v = dac_[dacReadIndex_ * 3 + dacReadStep_];
  if (++dacReadStep_ == 3) {
    dacReadStep_ = 0;
    dacReadIndex_ = (dacReadIndex_ + 1) & 255;
  }
  return v;
}

// ---- Pacing.
void Machine::nextFrame() {
  endIfAsked();
  ++frame_;
  // While this is set, waitInRetrace returns at once, so asking again costs no second frame.
  retraceHeld_ = true;
  onFrame();
}

void Machine::waitInRetrace() {
  if (retraceHeld_) return;
  nextFrame();
}

void Machine::waitRetraceStart() { nextFrame(); }

void Machine::waitFrames(int n) {
  for (int i = 0; i < n; ++i) nextFrame();
}

// ---- Keyboard.
bool Machine::typeKey(uint8_t ascii, uint8_t scan) {
  // The ring holds 16 pairs of bytes, one left free so that a full buffer differs from an empty
  // one: 15 keys fit.
  int next = (kbTail_ + 2) % 32;
  if (next == kbHead_) return false;  // full: the BIOS beeps and drops it
  kbBuffer_[kbTail_] = ascii;
  kbBuffer_[kbTail_ + 1] = scan;
  kbTail_ = next;
  return true;
}

void Machine::flushKeyboard() { kbHead_ = kbTail_; }

std::string Machine::pollKey() {
  endIfAsked();
  // A second empty poll in one frame waits for the next: menus that poll in
  // a loop then pass once a frame instead of spinning.
  if (keyboardEmpty() && lastEmptyPollFrame_ == frame_) nextFrame();
  if (keyboardEmpty()) {
    lastEmptyPollFrame_ = frame_;
    onEmptyKeyPoll();
  }
  // Asked again because the hook may have typed a key, which this same poll then returns.
  if (keyboardEmpty()) return {};
  uint8_t ascii = kbBuffer_[kbHead_];
  uint8_t scan = kbBuffer_[kbHead_ + 1];
  kbHead_ = (kbHead_ + 2) % 32;
  std::string key;
  // Keys without a character come back as two bytes, 0 and the scan code: (0, 0x48) gives 00 48,
  // and so does (0xE0, 0x48).
  if ((ascii == 0 || ascii == 0xE0) && scan != 0) {
    key.push_back('\0');
    key.push_back(static_cast<char>(scan));
  } else {
    key.push_back(static_cast<char>(ascii));
  }
  if (tracing()) trace("key", traceQuote(key));
  return key;
}

uint8_t Machine::readKeyboardPort() {
  endIfAsked();
  if (lastPortReadFrame_ == frame_) nextFrame();
  lastPortReadFrame_ = frame_;
  onPortRead();
  return port60_;
}

// An exception instead of exit(), so that destructors run on the way to its catcher.
[[noreturn]] void Machine::exitProcess(int status) { throw ProgramExit{status}; }

void Machine::endIfAsked() {
  if (int sig = stopSignal()) exitProcess(128 + sig);
  if (traceFailed_) exitProcess(1);
}

// ---- Trace.
namespace {
constexpr std::size_t traceBufferBytes = 1 << 16;
}

bool Machine::openTrace(const std::string& path) {
  if (trace_) closeTrace();
  tracePath_ = path;
  traceFailed_ = false;
  trace_ = std::fopen(path.c_str(), "we");
  if (!trace_) {
    traceWriteFailed(errno);
    return false;
  }
  std::setvbuf(trace_, nullptr, _IOFBF, traceBufferBytes);
  return true;
}

// Clearing trace_ makes later trace calls return at once; the run itself ends at the next
// endIfAsked, with status 1.
void Machine::traceWriteFailed(int err) {
  if (trace_) std::fclose(trace_);
  trace_ = nullptr;
  traceFailed_ = true;
  std::fprintf(stderr, "rpg: cannot write the trace \"%s\": %s\n", tracePath_.c_str(),
               std::strerror(err));
  std::fflush(stderr);
}

void Machine::trace(std::string_view event, std::string_view args) {
  if (!trace_) return;
  std::fprintf(trace_, "%llu %.*s", static_cast<unsigned long long>(frame_),
               static_cast<int>(event.size()), event.data());
  if (!args.empty()) std::fprintf(trace_, " %.*s", static_cast<int>(args.size()), args.data());
  // A full buffer is written out here; the error flag tells of its failure.
  if (std::fputc('\n', trace_) == EOF || std::ferror(trace_)) traceWriteFailed(errno ? errno : EIO);
}

bool Machine::flushTrace() {
  if (trace_ && std::fflush(trace_) != 0) traceWriteFailed(errno);
  return !traceFailed_;
}

bool Machine::closeTrace() {
  if (!trace_) return !traceFailed_;
  std::FILE* f = trace_;
  // Cleared first, so that traceWriteFailed does not close f a second time.
  trace_ = nullptr;
  int err = 0;
  if (std::fflush(f) != 0 || std::ferror(f)) err = errno ? errno : EIO;
  if (std::fclose(f) != 0 && err == 0) err = errno ? errno : EIO;
  if (err != 0) traceWriteFailed(err);
  return !traceFailed_;
}

std::string traceQuote(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  // Unsigned, so that c >> 4 stays within 0 to 15 as an index into hex.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c > 126) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}
