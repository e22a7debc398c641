// The shared hardware models: pacing, colour registers, keyboard ring, trace.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "machine/bare_machine.h"
#include "machine/machine.h"
#include "machine/stopsignals.h"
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
    {"program", [](Machine& m) { m.runProcess({"/bin/true"}, ""); }},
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
    m.runProcess({"/bin/sh", "-c", "kill -TERM $PPID; exec sleep 30"}, "");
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
