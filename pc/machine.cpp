/*
 * Runs the PC in one of two ways. With a link, the retrace waits and the keyboard are the game's
 * and the registers here are a copy; without one, they work on the members. Then time moves in
 * nextFrame alone, reached from retrace waits and repeated polls, and the host gets its turn
 * there. These events also notice a stop signal or a failed trace and end the run by throwing
 * ProgramExit.
 */
#include "pc/machine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/dump.h"
#include "os/files/optionfiles.h"
#include "os/quoted.h"
#include "os/block.h"
#include "os/stopsignals.h"

namespace {
Machine* current = nullptr;
}

// Needs setMachine first: the pointer starts null and goes back to null when that machine is
// destroyed.
Machine& machine() { return *current; }
void setMachine(Machine* m) { current = m; }

Machine::Machine(Host& host) : host_(&host), link_(host.gameLink()) {
  host.pc_ = this;
  if (link_) {
    screen_ = link_->screen();
    loadRegisters();
    return;
  }
  block_ = std::make_unique<SiblingBlock>();
  screen_ = block_->block().screen;
}

Machine::~Machine() {
  if (trace_) std::fclose(trace_);
  // Compared first, so that a machine which has since taken over the pointer or the host keeps it.
  if (current == this) current = nullptr;
  if (host_->pc_ == this) host_->pc_ = nullptr;
}

// The game's registers into our model, without sending them back; the
// write index at 0, as after writing all 768 from there.
void Machine::loadRegisters() {
  link_->registers(dac_);
  dacWriteIndex_ = 0;
  dacWriteStep_ = 0;
}

void Machine::setGraphicsMode() {
  graphicsMode_ = true;
  if (link_) {
    link_->setGraphicsMode();
    loadRegisters();
    return;
  }
  std::fill(screen_, screen_ + pageBytes, 0);
  // Default colours: a grey ramp, replaced by the game before anything shows.
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) dac_[i * 3 + c] = static_cast<uint8_t>(i >> 2);
  noteDrawn();
}

void Machine::restoreTextMode() {
  graphicsMode_ = false;
  host_->onTextMode();
}

// ---- Pacing.
void Machine::nextFrame() {
  // Comes before the count, so a stop leaves frame_ at the last frame begun.
  endIfAsked();
  ++frame_;
  // Set before onFrame, so that drawing the host does there clears it again.
  retraceHeld_ = true;
  host_->onFrame();
}

void Machine::waitInRetrace() {
  if (link_) return link_->waitInRetrace();
  if (retraceHeld_) return;
  nextFrame();
}

void Machine::waitRetraceStart() {
  if (link_) return link_->waitRetraceStart();
  nextFrame();
}

void Machine::waitFrames(int n) {
  for (int i = 0; i < n; ++i) waitRetraceStart();
}

// ---- Keyboard.
std::string keyText(uint8_t ascii, uint8_t scan) {
  // 0xE0 with scan 0x48 gives the text of keys::up; with scan 0 the byte counts as a character.
  if ((ascii == 0 || ascii == 0xE0) && scan != 0) return std::string{'\0', static_cast<char>(scan)};
  return std::string(1, static_cast<char>(ascii));
}

bool Machine::typeKey(uint8_t ascii, uint8_t scan) {
  // One entry stays free because equal offsets mean empty, so the 16 entries hold 15 keys. A tail
  // of 30 wraps to 0.
  int next = (kbTail_ + 2) % 32;
  if (next == kbHead_) return false;  // full: the BIOS beeps and drops it
  kbBuffer_[kbTail_] = ascii;
  kbBuffer_[kbTail_ + 1] = scan;
  kbTail_ = next;
  return true;
}

void Machine::flushKeyboard() {
  if (link_) return link_->flushKeyboard();
  kbHead_ = kbTail_;
  host_->onKeyboardFlushed();
}

std::string Machine::pollKey() {
  if (link_) return link_->pollKey();
  endIfAsked();
  // A second empty poll in one frame waits for the next: menus that poll in
  // a loop then pass once a frame instead of spinning.
  if (keyboardEmpty() && lastEmptyPollFrame_ == frame_) nextFrame();
  // Asked again, as the host may have typed a key during the new frame.
  if (keyboardEmpty()) {
    lastEmptyPollFrame_ = frame_;
    host_->onEmptyKeyPoll();
  }
  // A key typed by onEmptyKeyPoll is returned by this same poll.
  if (keyboardEmpty()) return {};
  uint8_t ascii = kbBuffer_[kbHead_];
  uint8_t scan = kbBuffer_[kbHead_ + 1];
  kbHead_ = (kbHead_ + 2) % 32;
  std::string key = keyText(ascii, scan);
  if (tracing()) trace("key", traceQuote(key));
  return key;
}

uint8_t Machine::readKeyboardPort() {
  if (link_) return link_->readKeyboardPort();
  endIfAsked();
  // A loop on the port thus moves time on, one frame a read. The first read passes at once, since
  // the last read frame starts at UINT64_MAX.
  if (lastPortReadFrame_ == frame_) nextFrame();
  lastPortReadFrame_ = frame_;
  // The host can still change port60_ here, before it is returned.
  host_->onPortRead();
  return port60_;
}

std::string programEndWords(const ProgramEnd& end) {
  return end.signal ? "signal " + std::to_string(end.signal) : "status " + std::to_string(end.status);
}

[[noreturn]] void Machine::exitProcess(int status) { throw ProgramExit{status}; }

void Machine::endIfAsked() {
  // Signal 15 gives status 143. A stop signal wins over a failed trace.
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
  FileResult opened = openOptionOutput(path, "the trace", OutputKind::stream, trace_);
  if (!opened.ok()) {
    traceFailed_ = true;
    host_->report("rpg: " + opened.reason);
    return false;
  }
  // The buffer must be set before anything is written to the stream.
  std::setvbuf(trace_, nullptr, _IOFBF, traceBufferBytes);
  return true;
}

// With trace_ null, later trace calls do nothing, so the message is not repeated for each line.
// Nothing is thrown here.
void Machine::traceWriteFailed(int err) {
  if (trace_) std::fclose(trace_);
  trace_ = nullptr;
  traceFailed_ = true;
  host_->report("rpg: cannot write the trace \"" + tracePath_ + "\": " + std::strerror(err));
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
  // Cleared first, so that traceWriteFailed does not close the file a second time.
  trace_ = nullptr;
  int err = 0;
  if (std::fflush(f) != 0 || std::ferror(f)) err = errno ? errno : EIO;
  if (std::fclose(f) != 0 && err == 0) err = errno ? errno : EIO;
  if (err != 0) traceWriteFailed(err);
  return !traceFailed_;
}

bool Machine::dumpScreen(const std::string& name, std::string* why) {
  // Traced before writing, so the line stands even when the dump fails.
  trace("dump", traceQuote(name));
  return writeScreenDump(name, screen_, dac_, why);
}

// The trace shows outside text as messages do, only never cut.
std::string traceQuote(std::string_view text) { return quoted(text, text.size()); }
