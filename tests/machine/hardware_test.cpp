// The shared hardware models: pacing, colour registers, keyboard ring, trace.
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <string>
#include <vector>

#include "hosts/bare_machine.h"
#include "pc/machine.h"
#include "os/stopsignals.h"
#include "tests/support/gamedir.h"
#include "tests/support/program_exit.h"

namespace {

TEST(Pacing, RetraceStartAlwaysWaitsAFrame) {
  BareMachine m;
  m.waitRetraceStart();
  m.waitRetraceStart();
  EXPECT_EQ(m.frame(), 2u);
  m.waitFrames(3);
  EXPECT_EQ(m.frame(), 5u);
  m.waitFrames(0);
  EXPECT_EQ(m.frame(), 5u);
}

TEST(Pacing, InRetraceReturnsAtOnceOnlyWhileNothingChanged) {
  BareMachine m;
  m.waitInRetrace();  // nothing waited before: the next frame
  EXPECT_EQ(m.frame(), 1u);
  m.waitInRetrace();
  m.waitInRetrace();
  EXPECT_EQ(m.frame(), 1u);
  m.noteDrawn();
  m.waitInRetrace();
  EXPECT_EQ(m.frame(), 2u);
  m.dacWriteIndex(0);
  m.dacWrite(5);  // a DAC write counts as a change
  m.waitInRetrace();
  EXPECT_EQ(m.frame(), 3u);
  m.waitRetraceStart();
  m.waitInRetrace();  // same retrace as the start wait
  EXPECT_EQ(m.frame(), 4u);
}

// The fade-in's pattern: 64 steps of register work, then three retrace waits.
TEST(Pacing, FadeInPatternTakesOneFrameAStep) {
  BareMachine m;
  for (int step = 0; step < 64; ++step) {
    for (int j = 0; j < 256; ++j) {
      m.dacWriteIndex(static_cast<uint8_t>(j));
      for (int c = 0; c < 3; ++c) m.dacWrite(0);
    }
    for (int k = 0; k < 3; ++k) m.waitInRetrace();
  }
  EXPECT_EQ(m.frame(), 64u);
}

TEST(Pacing, SecondEmptyPollOfAFrameWaitsForTheNext) {
  BareMachine m;
  EXPECT_EQ(m.pollKey(), "");
  EXPECT_EQ(m.frame(), 0u);
  EXPECT_EQ(m.pollKey(), "");
  EXPECT_EQ(m.frame(), 1u);
  EXPECT_EQ(m.pollKey(), "");
  EXPECT_EQ(m.frame(), 2u);
  m.waitRetraceStart();  // a frame started elsewhere: the next poll is the first of it
  EXPECT_EQ(m.pollKey(), "");
  EXPECT_EQ(m.frame(), 3u);
  m.typeKey('a', 30);
  EXPECT_EQ(m.pollKey(), "a");  // a key is there: no wait
  EXPECT_EQ(m.frame(), 3u);
}

TEST(Pacing, SecondPortReadOfAFrameWaitsForTheNext) {
  BareMachine m;
  m.setKeyboardPort(77);
  EXPECT_EQ(m.readKeyboardPort(), 77);
  EXPECT_EQ(m.frame(), 0u);
  m.readKeyboardPort();
  m.readKeyboardPort();
  EXPECT_EQ(m.frame(), 2u);
  m.waitFrames(2);
  m.readKeyboardPort();
  EXPECT_EQ(m.frame(), 4u);
}

TEST(Dac, WriteIndexAdvancesAfterBlueAndWraps) {
  BareMachine m;
  m.dacWriteIndex(255);
  for (uint8_t v : {1, 2, 3, 4, 5, 0xFF}) m.dacWrite(v);
  const auto& r = m.dacRegisters();
  EXPECT_EQ(r[765], 1);
  EXPECT_EQ(r[766], 2);
  EXPECT_EQ(r[767], 3);
  EXPECT_EQ(r[0], 4);
  EXPECT_EQ(r[1], 5);
  EXPECT_EQ(r[2], 63);  // components are 6-bit
}

TEST(Dac, ReadIndexIsSeparateAndRestartsTheSequence) {
  BareMachine m;
  m.dacWriteIndex(10);
  for (uint8_t v : {11, 12, 13, 21, 22, 23}) m.dacWrite(v);
  m.dacReadIndex(10);
  EXPECT_EQ(m.dacRead(), 11);
  m.dacReadIndex(11);  // a new index starts again at red
  EXPECT_EQ(m.dacRead(), 21);
  EXPECT_EQ(m.dacRead(), 22);
  m.dacWriteIndex(11);
  m.dacWrite(40);  // writing does not move the read sequence
  EXPECT_EQ(m.dacRead(), 23);
  EXPECT_EQ(m.dacRead(), 0);  // on to register 12
  EXPECT_EQ(m.dacRegisters()[33], 40);
}

// A pass over all registers at once against the port sequence it stands
// for, from ports left part way through a colour.
struct DacStart {
  int writeIndex, writes, readIndex, reads;
};
const DacStart dacStarts[] = {{0, 0, 0, 0}, {7, 1, 200, 2}, {255, 2, 255, 1}, {100, 0, 3, 0}};

void setUpDac(Machine& m, const DacStart& s) {
  m.dacWriteIndex(0);
  for (int i = 0; i < 768; ++i) m.dacWrite(static_cast<uint8_t>(i * 7 + i / 64));
  m.dacWriteIndex(static_cast<uint8_t>(s.writeIndex));
  for (int k = 0; k < s.writes; ++k) m.dacWrite(static_cast<uint8_t>(60 + k));
  m.dacReadIndex(static_cast<uint8_t>(s.readIndex));
  for (int k = 0; k < s.reads; ++k) m.dacRead();
  m.waitInRetrace();  // held: the pass must count as drawing
}

// Values above 63 on purpose: the ports keep 6 bits.
uint8_t nextValue(int j, int c, uint8_t v) { return static_cast<uint8_t>(v * 5 + j + c); }
uint8_t newValue(int j, int c) { return static_cast<uint8_t>(j * 3 - c); }

void portByPortUpdate(Machine& m) {
  for (int j = 0; j < 256; ++j) {
    m.dacReadIndex(static_cast<uint8_t>(j));
    uint8_t rgb[3];
    for (int c = 0; c < 3; ++c) rgb[c] = nextValue(j, c, m.dacRead());
    m.dacWriteIndex(static_cast<uint8_t>(j));
    for (int c = 0; c < 3; ++c) m.dacWrite(rgb[c]);
  }
}

void portByPortWrite(Machine& m) {
  for (int j = 0; j < 256; ++j) {
    m.dacWriteIndex(static_cast<uint8_t>(j));
    for (int c = 0; c < 3; ++c) m.dacWrite(newValue(j, c));
  }
}

void passUpdate(Machine& m) {
  m.dacUpdateAll([](int i, uint8_t v) { return nextValue(i / 3, i % 3, v); });
}
void passWrite(Machine& m) { m.dacWriteAll(newValue); }

struct DacPass {
  const char* name;
  void (*ports)(Machine&);
  void (*pass)(Machine&);
};
const DacPass dacPasses[] = {{"update", portByPortUpdate, passUpdate}, {"write", portByPortWrite, passWrite}};

void expectSameDac(Machine& ports, Machine& pass) {
  EXPECT_EQ(pass.dacRegisters(), ports.dacRegisters());
  EXPECT_EQ(pass.dacPorts(), ports.dacPorts());
  EXPECT_EQ(pass.dacRead(), ports.dacRead());  // the read sequence goes on alike
  ports.waitInRetrace();
  pass.waitInRetrace();
  EXPECT_EQ(pass.frame(), ports.frame());
}

TEST(Dac, PassLeavesWhatThePortSequenceLeaves) {
  for (const DacPass& p : dacPasses)
    for (const DacStart& s : dacStarts) {
      SCOPED_TRACE(std::string(p.name) + " from write index " + std::to_string(s.writeIndex));
      BareMachine ports, pass;
      setUpDac(ports, s);
      setUpDac(pass, s);
      p.ports(ports);
      p.pass(pass);
      expectSameDac(ports, pass);
      EXPECT_EQ(pass.frame(), 2u);  // the pass was a change: the wait took a frame
    }
}

// The PC of a started program: what it hands the game, one line a call.
class RecordingLink : public GameLink {
 public:
  std::string calls;
  std::array<uint8_t, 768> gameRegisters{};
  std::vector<uint8_t> gameScreen = std::vector<uint8_t>(pageBytes);

  uint8_t* screen() override { return gameScreen.data(); }
  void registers(std::array<uint8_t, 768>& rgb) override { rgb = gameRegisters; }
  void dacWriteIndex(uint8_t index) override { note("wi", index); }
  void dacReadIndex(uint8_t index) override { note("ri", index); }
  void dacWrite(uint8_t value) override { note("w", value); }
  void drawn() override { calls += "d "; }
  void setGraphicsMode() override { calls += "mode "; }
  void waitInRetrace() override { calls += "retrace "; }
  void waitRetraceStart() override { calls += "start "; }
  std::string pollKey() override { return {}; }
  void flushKeyboard() override {}
  uint8_t readKeyboardPort() override { return 0; }

 private:
  void note(const char* what, int v) { calls += std::string(what) + std::to_string(v) + ' '; }
};

class LinkedHost : public BareHost {
 public:
  RecordingLink link;
  GameLink* gameLink() override { return &link; }
};

TEST(Dac, LinkedPassHandsTheGameThePortSequence) {
  for (const DacPass& p : dacPasses) {
    SCOPED_TRACE(p.name);
    LinkedHost portsHost, passHost;
    for (std::size_t i = 0; i < 768; ++i)
      portsHost.link.gameRegisters[i] = passHost.link.gameRegisters[i] = static_cast<uint8_t>(i % 61);
    Machine ports(portsHost), pass(passHost);
    setUpDac(ports, dacStarts[1]);
    setUpDac(pass, dacStarts[1]);
    portsHost.link.calls.clear();
    passHost.link.calls.clear();
    p.ports(ports);
    p.pass(pass);
    EXPECT_EQ(passHost.link.calls, portsHost.link.calls);
    EXPECT_NE(passHost.link.calls.find("wi255 w"), std::string::npos);  // the calls were recorded
    expectSameDac(ports, pass);
  }
}

TEST(Keyboard, RingHoldsFifteenKeysInOrder) {
  BareMachine m;
  // Start part way round the ring so that the keys wrap past its end.
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(m.typeKey('x', 45));
  for (int i = 0; i < 11; ++i) m.pollKey();
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(m.typeKey(static_cast<uint8_t>('a' + i), 30)) << i;
  EXPECT_FALSE(m.typeKey('z', 44));  // full: dropped
  for (int i = 0; i < 15; ++i) EXPECT_EQ(m.pollKey(), std::string(1, static_cast<char>('a' + i)));
  EXPECT_TRUE(m.keyboardEmpty());
}

TEST(Keyboard, FlushDropsTypedKeysOnly) {
  BareMachine m;
  m.typeKey('a', 30);
  m.typeKey('b', 48);
  m.flushKeyboard();
  EXPECT_TRUE(m.keyboardEmpty());
  EXPECT_EQ(m.pollKey(), "");
  m.typeKey('c', 46);
  EXPECT_EQ(m.pollKey(), "c");
}

TEST(Keyboard, KeyTexts) {
  struct Case {
    uint8_t ascii, scan;
    std::string text;
  } cases[] = {
      {0, 72, keys::up},      {0, 80, keys::down},      {0, 75, keys::left},
      {0, 77, keys::right},   {0xE0, 72, keys::up},     {0xE0, 77, keys::right},
      {13, 28, keys::enter},  {27, 1, keys::esc},       {'N', 49, "N"},
  };
  for (const auto& c : cases) {
    BareMachine m;
    m.typeKey(c.ascii, c.scan);
    EXPECT_EQ(m.pollKey(), c.text) << int(c.ascii) << "/" << int(c.scan);
  }
}

TEST(Trace, Quote) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", "\"\""},
      {"Hero 7", "\"Hero 7\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("\0H", 2), "\"\\x00H\""},
      {"\r\n\x7f\xff ~", "\"\\x0D\\x0A\\x7F\\xFF ~\""},
  };
  for (const auto& c : cases) EXPECT_EQ(traceQuote(c.in), c.out);
}

TEST(Trace, LinesCarryTheFrame) {
  TempDir dir;
  {
    BareMachine m;
    m.openTrace(dir / "t.txt");
    ASSERT_TRUE(m.tracing());
    m.typeKey(0, 72);
    m.pollKey();
    m.waitFrames(3);
    m.trace("exit", "0");
    m.trace("start");
  }
  EXPECT_EQ(readText(dir / "t.txt"), "0 key \"\\x00H\"\n3 exit 0\n3 start\n");
}

struct EventCase {
  const char* what;
  void (*event)(Machine&);
};
const EventCase machineEvents[] = {
    {"key poll", [](Machine& m) { m.pollKey(); }},
    {"port read", [](Machine& m) { m.readKeyboardPort(); }},
    {"frame", [](Machine& m) { m.waitRetraceStart(); }},
    {"program", [](Machine& m) { m.host().runProgram({.file = "/bin/true"}); }},
};

// The handler only notes the signal; the next event of any kind ends the
// run with 128 + its number, and nothing is started after it.
TEST(StopSignals, TheNextEventEndsTheRun) {
  catchStopSignals();
  for (int sig : {SIGINT, SIGTERM}) {
    for (const auto& c : machineEvents) {
      BareMachine m;
      m.pollKey();
      std::raise(sig);
      EXPECT_EQ(stopSignal(), sig);
      EXPECT_EQ(exitStatusOf([&] { c.event(m); }), 128 + sig) << c.what << " " << sig;
      clearStopSignal();
      EXPECT_EQ(exitStatusOf([&] { c.event(m); }), -1) << c.what;
    }
  }
}

// A program still running when the signal comes is ended with the run.
TEST(StopSignals, AProgramRunningIsEndedThenTheRun) {
  catchStopSignals();
  BareMachine m;
  int status = exitStatusOf([&] {
    m.runProgram({.file = "/bin/sh", .arguments = {"-c", "kill -TERM $PPID; exec sleep 30"}});
  });
  clearStopSignal();
  EXPECT_EQ(status, 128 + SIGTERM);
}

// A trace that cannot be written ends the run with status 1 at the next
// event; the lines are buffered, and written out before a program starts.
TEST(Trace, AFailedTraceEndsTheRunAtTheNextEvent) {
  for (const auto& c : machineEvents) {
    BareMachine m;
    ASSERT_TRUE(m.openTrace("/dev/full"));
    m.trace("start");
    bool flushes = std::string(c.what) == "program";
    EXPECT_EQ(exitStatusOf([&] { c.event(m); }), flushes ? 1 : -1) << c.what;
    EXPECT_FALSE(m.flushTrace());
    EXPECT_TRUE(m.traceFailed());
    EXPECT_FALSE(m.tracing());
    EXPECT_EQ(exitStatusOf([&] { c.event(m); }), 1) << c.what;
    EXPECT_FALSE(m.closeTrace());
  }
  TempDir dir;
  BareMachine m;
  EXPECT_FALSE(m.openTrace(dir / "none/t.txt"));
  EXPECT_EQ(exitStatusOf([&] { m.pollKey(); }), 1);
  ASSERT_TRUE(m.openTrace(dir / "t.txt"));
  m.trace("start");
  ASSERT_TRUE(m.flushTrace());
  EXPECT_EQ(readText(dir / "t.txt"), "0 start\n");
  EXPECT_TRUE(m.closeTrace());
}

}  // namespace
