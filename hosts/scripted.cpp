/*
 * Plays a script against the PC in virtual time. The PC's frames, empty key polls and port reads
 * each call runSteps, which carries out as many steps as that event allows and leaves the rest for
 * a later one. haveStep brings the steps one at a time, from a vector or a reader, and the current
 * step and its count are kept between events, so that one step can last over many. The run ends
 * through exitProcess: 0 when the script is done, 1 for a dump that could not be written, 2 for a
 * bad script, 3 for a limit reached.
 */
#include "hosts/scripted.h"

#include <algorithm>
#include <cstdio>

#include "os/files/optionfiles.h"

namespace {

constexpr uint32_t hundredthsPerDay = 8640000;

}  // namespace

ScriptedHost::ScriptedHost(std::vector<ScriptStep> script, uint32_t startClock,
                           uint64_t maxFrames)
    : script_(std::move(script)), startClock_(startClock % hundredthsPerDay), maxFrames_(maxFrames) {
  // The first step begins with the run, at frame 0: its first event counts.
  stepStarted_ = true;
}

// The vector stays empty here, and haveStep looks at it only when there is no reader.
ScriptedHost::ScriptedHost(std::unique_ptr<ScriptReader> script, uint32_t startClock,
                           uint64_t maxFrames)
    : ScriptedHost(std::vector<ScriptStep>{}, startClock, maxFrames) {
  reader_ = std::move(script);
}

// Calling this again does not skip a step: the one loaded stays until runSteps resets current_.
bool ScriptedHost::haveStep() {
  if (current_) return true;
  if (!reader_) {
    if (next_ >= script_.size()) return false;
    current_ = std::move(script_[next_++]);
    return true;
  }
  ScriptStep step;
  std::string error;
  switch (reader_->next(step, error)) {
    case ScriptReader::Next::step:
      current_ = std::move(step);
      return true;
    case ScriptReader::Next::end:
      return false;
    case ScriptReader::Next::bad:
      report("rpg: " + error);
      pc().exitProcess(2);
    case ScriptReader::Next::overTime:
      endIfOverTime();
      break;
    case ScriptReader::Next::stopped:
      break;
  }
  // Reached when the reader gave no step but the script has not ended, so a request to end is
  // heeded before the caller takes false for the script's end.
  pc().endIfAsked();
  return false;
}

uint32_t ScriptedHost::timeOfDay() {
  // 70 frames make a second. Multiplying before dividing keeps the fraction: frame 7 gives 10
  // hundredths, where 100 / 70 taken first would give 7. The sum wraps at midnight, so a start of
  // 8639990 plus 20 reads 10.
  uint64_t elapsed = pc().frame() * 100 / 70;
  return static_cast<uint32_t>((startClock_ + elapsed) % hundredthsPerDay);
}

void ScriptedHost::consoleWrite(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void ScriptedHost::setMaxSeconds(uint64_t seconds, std::chrono::steady_clock::time_point started) {
  maxSeconds_ = seconds;
  // An earlier limit is dropped first, so that 0 seconds leaves none.
  deadline_.reset();
  // Beyond a century there is no limit to keep.
  if (seconds != 0 && seconds < 100ull * 366 * 86400) deadline_ = started + std::chrono::seconds(seconds);
  if (reader_ && deadline_) reader_->setDeadline(*deadline_);
}

std::string ScriptedHost::overTimeMessage(uint64_t seconds) {
  return "rpg: stopped after " + std::to_string(seconds) + " seconds (--max-seconds)";
}

void ScriptedHost::endIfOverTime() {
  if (!deadline_ || std::chrono::steady_clock::now() < *deadline_) return;
  report(overTimeMessage(maxSeconds_));
  pc().exitProcess(3);
}

void ScriptedHost::refuseDumpOverInputs(const ScriptStep& step) {
  const std::string script = reader_ ? reader_->path() : std::string();
  const std::string trace = pc().tracing() ? pc().tracePath() : std::string();
  for (const char* suffix : {".png", ".screen"}) {
    std::string file = step.name + suffix;
    for (const auto& [what, path] : {std::pair{"the script ", script}, std::pair{"the trace ", trace}}) {
      if (!sameRegularFile(file, path)) continue;
      std::string where = script.empty() ? "rpg: " : "rpg: " + script + ": ";
      report(where + "script line " + std::to_string(step.line) + ": dump " + traceQuote(step.name) +
             " would write " + traceQuote(file) + ", which is " + what + traceQuote(path) + "; nothing written");
      pc().exitProcess(2);
    }
  }
}

void ScriptedHost::onFrame() {
  // Tested before the steps run: with a limit of 1000, steps due at frame 1000 are no longer
  // carried out.
  if (pc().frame() >= maxFrames_) {
    report("rpg: stopped after " + std::to_string(maxFrames_) + " frames (--max-frames)");
    pc().exitProcess(3);
  }
  endIfOverTime();
  runSteps(Event::frame);
}

void ScriptedHost::onEmptyKeyPoll() { runSteps(Event::emptyPoll); }

void ScriptedHost::onPortRead() { runSteps(Event::portRead); }

void ScriptedHost::runSteps(Event event) {
  Machine& m = pc();
  // When the last step finishes inside the loop below, the run goes on to the next event, which
  // ends it here.
  if (!haveStep()) m.exitProcess(0);
  // One empty poll types one step's keys; one port read shows one change.
  bool eventUsed = false;
  while (haveStep()) {
    const ScriptStep& s = *current_;
    // The step before it finished during this same event, so the step begins in the middle of it.
    // Only the run's first step is marked as started beforehand.
    bool beganNow = !stepStarted_;
    if (beganNow) {
      stepStarted_ = true;
      stepCount_ = 0;
    }
    switch (s.kind) {
      case ScriptStep::type:
        // Returning keeps the step current, to be tried again at the next event. Two type steps in
        // a row therefore need two empty polls.
        if (event != Event::emptyPoll || eventUsed) return;
        for (auto [ascii, scan] : s.keys) m.typeKey(ascii, scan);
        eventUsed = true;
        break;
      case ScriptStep::hold:
      case ScriptStep::release:
        if (event != Event::portRead || eventUsed) return;
        if (s.kind == ScriptStep::hold) lastHeld_ = s.code;
        // A release is the last held code with its top bit set: after hold 72 the port shows 200.
        m.setKeyboardPort(s.kind == ScriptStep::hold ? s.code : static_cast<uint8_t>(lastHeld_ | 0x80));
        eventUsed = true;
        break;
      case ScriptStep::polls:
      case ScriptStep::passes:
      case ScriptStep::frames: {
        Event counted = s.kind == ScriptStep::polls    ? Event::emptyPoll
                        : s.kind == ScriptStep::passes ? Event::portRead
                                                       : Event::frame;
        // The event at which the step began is not one of the N.
        if (!beganNow && event == counted) ++stepCount_;
        // A count of 3 begun during a frame ends at the third frame after it, while the run's
        // first step already counts its first frame. Events of another kind leave the count alone.
        if (stepCount_ < s.count) return;
        break;
      }
      case ScriptStep::dump:
        refuseDumpOverInputs(s);
        if (std::string why; !m.dumpScreen(s.name, &why)) {
          report("rpg: script line " + std::to_string(s.line) + ": cannot write dump " + traceQuote(s.name) +
                 ": " + why);
          m.exitProcess(1);
        }
        break;
      case ScriptStep::end:
        current_.reset();
        m.exitProcess(0);
    }
    // Both are cleared together, so that the next pass loads a new step and starts its count from
    // 0.
    current_.reset();
    stepStarted_ = false;
  }
}
