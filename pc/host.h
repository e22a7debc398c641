// What differs between the places the PC runs: a window, the headless
// runner, a test (the bare host), a program the game started. The PC
// itself (machine.h) is written once; it calls its host at the few points
// where these differ, and game code never knows which host it runs on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Machine;
class GameLink;

// A program to run, as the command interpreter hands it to the host.
struct ProgramCall {
  // The program file to start: one of the game directory, or the
  // interpreter COMSPEC names. Empty when the game directory has no
  // program by that name: a host with programs of its own (the page's,
  // linked in) may run one by the name; the others run nothing.
  std::string file = {};
  // The command's first word as the line gives it: the trace's attach name
  // (file's own name when empty) and the name a host's own program has.
  std::string name = {};
  std::vector<std::string> arguments = {};  // after the program's name
  std::string directory = {};               // where it runs; empty: here
};

class Host {
 public:
  Host() = default;
  virtual ~Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // ---- Time.
  // A new frame has started (pc().frame() counts it): a window takes its
  // events, presents and sleeps until the frame is due; a script runs.
  virtual void onFrame() {}
  // Hundredths of a second since midnight (0..8639999), real or virtual.
  virtual uint32_t timeOfDay() = 0;

  // ---- Input, at the events a script of the headless runner names.
  virtual void onEmptyKeyPoll() {}     // a key poll found the buffer empty
  virtual void onPortRead() {}         // the keyboard port is about to be read
  virtual void onKeyboardFlushed() {}  // the program emptied the buffer

  // ---- The console: the DOS screen's text (a fatal error's message).
  virtual void consoleWrite(std::string_view text) = 0;
  // Redirected: no "Hit any key" wait after a fatal error's message.
  virtual bool consoleRedirected() = 0;
  // The failing operation, file and reason of a fatal error, for a console
  // that can show more than the DOS line (the window); others ignore it.
  virtual void consoleDetail(std::string_view /*detail*/) {}
  // "Hit any key": drop typed keys, wait for one key press.
  virtual void waitForAnyKey() {}
  // The PC is back in the text mode of the start (the program's end).
  virtual void onTextMode() {}
  // One line for the person running the program, beside the PC: a fatal
  // error's details, a trace that cannot be written, the interpreter's
  // messages. Standard error unless the host keeps them.
  virtual void report(std::string_view line);

  // ---- Programs.
  // The one way a program runs: runs it and waits for it, serving it the
  // PC, and notes how it ended on the PC (Machine::noteProgramEnd: none
  // when that is not known); false when it could not be started. A host
  // that starts processes runs call.file only (hosts/launch.h); the page's
  // run their linked programs (hosts/page/linked_programs.h).
  virtual bool runProgram(const ProgramCall& call) = 0;
  // About every 1/70 s of real time while a started program runs and asks
  // nothing: a window stays responsive here; virtual time stands.
  virtual void onChildIdle() {}

  // ---- Only for the PC of a program that the game started (see GameLink).
  virtual GameLink* gameLink() { return nullptr; }

  // The PC this host runs; set when the PC is made on it.
  Machine& pc() { return *pc_; }

 private:
  friend class Machine;
  Machine* pc_ = nullptr;
};

// The PC of a program that the game started belongs to the game: its
// frames, its keyboard and its colour registers are the game's. The PC
// hands these operations over and keeps its own copy of the registers in
// step, so that reading them (a fade reads all 768 a step) costs nothing.
class GameLink {
 public:
  // The game's screen, shared.
  virtual uint8_t* screen() = 0;
  // The game's registers, all 768 values, into rgb.
  virtual void registers(std::array<uint8_t, 768>& rgb) = 0;
  virtual void dacWriteIndex(uint8_t index) = 0;
  virtual void dacReadIndex(uint8_t index) = 0;
  virtual void dacWrite(uint8_t value) = 0;
  virtual void drawn() = 0;
  virtual void setGraphicsMode() = 0;
  virtual void waitInRetrace() = 0;
  virtual void waitRetraceStart() = 0;
  virtual std::string pollKey() = 0;
  virtual void flushKeyboard() = 0;
  virtual uint8_t readKeyboardPort() = 0;

 protected:
  ~GameLink() = default;
};
