// The machine layer: the small PC that the game runs on.
//
// Everything the game expects of the DOS PC lives in this one class: the
// mode 13h screen, the colour registers (DAC), the vertical retrace of a 70 Hz
// display, the BIOS keyboard buffer and the keyboard port, the block that
// started programs share, the trace and the end of the process.
//
// The hardware models (screen bytes, DAC, keyboard ring, pacing) are written
// once here. What differs between a window, the headless runner, a test and
// a program the game started is its Host (pc/host.h): what a new frame
// means, the time of day, the console, running programs. Game code reaches
// the PC through machine() and never knows which host runs it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/host.h"

constexpr int screenWidth = 320;
constexpr int screenHeight = 200;
constexpr int pageBytes = screenWidth * screenHeight;  // 64000

// Thrown to end the process; caught by the program's entry (app/) or a test.
class SiblingBlock;

struct ProgramExit {
  int status;
};

// Key texts of the key poll: one character, or 0 followed by the scan code.
namespace keys {
inline const std::string enter = "\r";
inline const std::string esc = "\x1b";
inline const std::string up = std::string("\0H", 2);
inline const std::string down = std::string("\0P", 2);
inline const std::string left = std::string("\0K", 2);
inline const std::string right = std::string("\0M", 2);
}  // namespace keys

// The key text a poll returns for a buffer entry: 0 and the scan code for
// a key without a character (ascii 0, or 0xE0 from a grey key), else the
// character.
std::string keyText(uint8_t ascii, uint8_t scan);

// How a started program ended: its exit status, or the signal that ended it.
struct ProgramEnd {
  std::string name;  // as the command line named it
  int status = 0;    // when no signal ended it
  int signal = 0;    // the signal that ended it, or 0
};
// "status 3" or "signal 9": the trace's words for it.
std::string programEndWords(const ProgramEnd& end);

class Machine {
 public:
  // The PC on its host, which lives at least as long as the PC.
  explicit Machine(Host& host);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Host& host() { return *host_; }

  // ---- Screen: 64000 palette indices, row by row. A byte written is shown.
  uint8_t* screen() { return screen_; }
  const uint8_t* screen() const { return screen_; }
  // Drawing code calls this whenever it touched the screen (pacing model).
  void noteDrawn() {
    retraceHeld_ = false;
    if (link_) link_->drawn();
  }
  // Mode 13h through the video BIOS: screen cleared, default colours.
  void setGraphicsMode();
  // Back to the text mode of the start (at the program's end).
  void restoreTextMode();
  bool inGraphicsMode() const { return graphicsMode_; }

  // ---- Colour registers (ports 0x3C7, 0x3C8, 0x3C9). Components are 6-bit.
  // A write index starts a red, green, blue sequence of writes; after the
  // blue one the index moves on by itself, as on the VGA. Reads likewise.
  void dacWriteIndex(uint8_t index) {  // port 0x3C8
    if (link_) link_->dacWriteIndex(index);
    dacWriteIndex_ = index;
    dacWriteStep_ = 0;
  }
  void dacReadIndex(uint8_t index) {  // port 0x3C7
    if (link_) link_->dacReadIndex(index);
    dacReadIndex_ = index;
    dacReadStep_ = 0;
  }
  void dacWrite(uint8_t value) {  // port 0x3C9, out
    if (link_) link_->dacWrite(value);
    dac_[dacWriteIndex_ * 3 + dacWriteStep_] = value & 63;
    if (++dacWriteStep_ == 3) {
      dacWriteStep_ = 0;
      dacWriteIndex_ = (dacWriteIndex_ + 1) & 255;
    }
    noteDrawn();
  }
  uint8_t dacRead() {  // port 0x3C9, in
    uint8_t v = dac_[dacReadIndex_ * 3 + dacReadStep_];
    if (++dacReadStep_ == 3) {
      dacReadStep_ = 0;
      dacReadIndex_ = (dacReadIndex_ + 1) & 255;
    }
    return v;
  }
  // The 256 registers' red, green and blue, 6-bit values (0..63).
  const std::array<uint8_t, 768>& dacRegisters() const { return dac_; }
  // Where the next read and the next write of port 0x3C9 go.
  struct DacPorts {
    int writeIndex, writeStep, readIndex, readStep;
    bool operator==(const DacPorts&) const = default;
  };
  DacPorts dacPorts() const { return {dacWriteIndex_, dacWriteStep_, dacReadIndex_, dacReadStep_}; }

  // ---- All 256 registers in one operation, with exactly the effect of the
  // port sequence a palette pass makes: per register its write index and
  // three writes of value(register, component). A sibling's PC goes port
  // by port, so the game gets the same operations in the same order;
  // without a link the registers are set in place and the ports left as
  // the sequence leaves them, which keeps the pass a plain array loop.
  template <class Value>
  void dacWriteAll(Value value) {
    if (link_) {
      for (int j = 0; j < 256; ++j) {
        dacWriteIndex(static_cast<uint8_t>(j));
        for (int c = 0; c < 3; ++c) dacWrite(value(j, c));
      }
      return;
    }
    for (int j = 0; j < 256; ++j)
      for (int c = 0; c < 3; ++c) dac_[j * 3 + c] = static_cast<uint8_t>(value(j, c) & 63);
    afterPass(false);
  }
  // Likewise for a fade's pass: per register its read index, three reads,
  // its write index and three writes of next(i, read), i the component's
  // place in register order (3 * register + component).
  template <class Next>
  void dacUpdateAll(Next next) {
    if (link_) {
      for (int j = 0; j < 256; ++j) {
        dacReadIndex(static_cast<uint8_t>(j));
        uint8_t rgb[3];
        for (int c = 0; c < 3; ++c) rgb[c] = next(3 * j + c, dacRead());
        dacWriteIndex(static_cast<uint8_t>(j));
        for (int c = 0; c < 3; ++c) dacWrite(rgb[c]);
      }
      return;
    }
    // One flat loop, which the compiler vectorizes at -O2 (nested index
    // math keeps it a byte at a time).
    for (std::size_t i = 0; i < dac_.size(); ++i)
      dac_[i] = static_cast<uint8_t>(next(static_cast<int>(i), dac_[i]) & 63);
    afterPass(true);
  }

  // ---- Vertical retrace and pacing. Time advances in frames of 1/70 s.
  uint64_t frame() const { return frame_; }
  // Returns at once when it follows another retrace wait of the same
  // retrace with nothing drawn or changed since; else at the next frame.
  void waitInRetrace();
  // Returns at the start of the next vertical retrace: always a new frame.
  void waitRetraceStart();
  // Lets n frames start (the map view's walking pace).
  void waitFrames(int n);

  // ---- Keyboard: the BIOS ring buffer (head, tail) and port 0x60.
  // Non-blocking: the empty text, one character, or 0 and the scan code.
  std::string pollKey();
  void flushKeyboard();  // head := tail
  uint8_t readKeyboardPort();
  // Puts a key into the buffer as the BIOS does (dropped when full).
  // ascii 0 for keys without a character code.
  bool typeKey(uint8_t ascii, uint8_t scan);
  bool keyboardEmpty() const { return kbHead_ == kbTail_; }
  void setKeyboardPort(uint8_t code) { port60_ = code; }

  // ---- Programs: the host runs them (Host::runProgram) and notes here how
  // the last one ended; none when that is not known.
  const std::optional<ProgramEnd>& lastProgramEnd() const { return lastProgramEnd_; }
  void noteProgramEnd(std::optional<ProgramEnd> end) { lastProgramEnd_ = std::move(end); }
  // The block a sibling maps, the screen at its start; null on the PC of a
  // sibling itself (its screen is the game's, which it does not pass on).
  SiblingBlock* siblingBlock() { return block_.get(); }

  // ---- The end of the process: throws ProgramExit.
  [[noreturn]] void exitProcess(int status);
  // Ends the run when a stop signal came (status 128 + the signal) or the
  // trace could not be written (status 1); the events call it.
  void endIfAsked();

  // ---- Trace: one line "FRAME EVENT ARGS" when a trace file is open. The
  // lines are buffered; a trace that cannot be written is a failure of the
  // run: the message names the file, and the run ends at the next event.
  bool openTrace(const std::string& path);  // false, with the message, when it cannot
  bool tracing() const { return trace_ != nullptr; }
  const std::string& tracePath() const { return tracePath_; }  // as named, once opened
  void trace(std::string_view event, std::string_view args = {});
  // Writes out the buffered lines (before a program starts, at a fatal
  // error); false when the trace failed, now or before.
  bool flushTrace();
  // Writes the rest and closes the trace (at the end); false when it failed.
  bool closeTrace();
  bool traceFailed() const { return traceFailed_; }

  // ---- Dumps: NAME.png as a person sees it and NAME.screen (indices, DAC).
  bool dumpScreen(const std::string& name, std::string* why = nullptr);

 private:
  void nextFrame();
  // The ports after a pass over all 256 registers from index 0: every
  // index wrapped round to 0 at red; something was drawn.
  void afterPass(bool read) {
    dacWriteIndex_ = dacWriteStep_ = 0;
    if (read) dacReadIndex_ = dacReadStep_ = 0;
    retraceHeld_ = false;
  }
  void loadRegisters();

  Host* host_;
  GameLink* link_;  // the game's PC, for a program the game started

  // The screen is the start of a block that siblings map as well.
  std::unique_ptr<SiblingBlock> block_;
  uint8_t* screen_ = nullptr;
  std::array<uint8_t, 768> dac_{};
  int dacWriteIndex_ = 0, dacWriteStep_ = 0;
  int dacReadIndex_ = 0, dacReadStep_ = 0;
  bool graphicsMode_ = false;

  uint64_t frame_ = 0;
  bool retraceHeld_ = false;  // a retrace wait ended this frame, nothing since
  uint64_t lastEmptyPollFrame_ = UINT64_MAX;
  uint64_t lastPortReadFrame_ = UINT64_MAX;

  // BIOS data area: a ring of 16 two-byte entries, head and tail offsets.
  std::array<uint8_t, 32> kbBuffer_{};
  int kbHead_ = 0, kbTail_ = 0;
  uint8_t port60_ = 0;

  std::optional<ProgramEnd> lastProgramEnd_;

  std::FILE* trace_ = nullptr;
  std::string tracePath_;
  bool traceFailed_ = false;
  void traceWriteFailed(int err);
};

// The machine the program runs on; set by the entry or a test.
Machine& machine();
void setMachine(Machine* m);

// Trace text: in double quotes, \" and \\ escaped, bytes outside 32..126 \xHH.
std::string traceQuote(std::string_view text);
