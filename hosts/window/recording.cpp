/*
 * Keeps a session's script and the command that replays it. start fixes the clock and opens the
 * file, and from then on the PC's time is computed from frames rather than read from the system.
 * Dumps and the window's closing are passed to the recorder as they happen, and finish writes the
 * ending and reports the outcome. Until start succeeds, timeOfDay gives real time and nothing is
 * recorded.
 */
#include "hosts/window/recording.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "os/stopsignals.h"

namespace {

constexpr uint32_t hundredthsPerDay = 8640000;

std::string clockText(uint32_t hundredths) {
  char text[16];
  // 4530050 gives 12:35:00.50: 12 whole hours, 755 minutes of which 35 remain, 0 seconds and 50
  // hundredths.
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", hundredths / 360000, hundredths / 6000 % 60,
                hundredths / 100 % 60, hundredths % 100);
  return text;
}

uint32_t realTimeOfDay() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
                               ts.tv_nsec / 10000000);
}

}  // namespace

std::string SessionRecording::replayCommand() const {
  std::string c = "rpg --headless";
  if (!headlessOptions_.empty()) c += " " + headlessOptions_;
  c += " --clock " + clockText(clock_) + " --script " + shellWord(file_);
  return c;
}

bool SessionRecording::start(const WindowOptions& options, HostKeys& keys, std::string& error) {
  file_ = options.record;
  headlessOptions_ = options.replayCommand;
  // Set before the header is built, since replayCommand prints file_, headlessOptions_ and clock_.
  clock_ = realTimeOfDay();
  char date[32];
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
  std::vector<std::string> header = {std::string("A session of rpg in the window, recorded ") + date + ".",
                                     "Replay it on a copy of the game directory as it was at the start:",
                                     "  " + replayCommand()};
  if (!recorder_.open(file_, header, error)) return false;
  // Only a recording begun is one to report at the end.
  on_ = true;
  keys.record(&recorder_);
  return true;
}

uint32_t SessionRecording::timeOfDay(uint64_t frame) const {
  // Frame 70 is 100 hundredths, one second, after the start. The sum is 64-bit, and the remainder
  // carries it past midnight to 0.
  if (on_) return static_cast<uint32_t>((clock_ + frame * 100 / 70) % hundredthsPerDay);
  return realTimeOfDay();
}

void SessionRecording::dumped(const std::string& name) {
  if (on_) recorder_.dumped(name);
}

void SessionRecording::windowClosed() {
  if (on_) recorder_.windowClosed();
  closedByWindow_ = true;
}

void SessionRecording::finish(Host& host) {
  if (!on_) return;
  // A stop signal ends the run as closing the window does.
  if (!closedByWindow_) {
    if (stopSignal()) recorder_.windowClosed();
    else recorder_.programEnded();
  }
  std::string command = replayCommand();
  // The runner stops at a million frames unless told otherwise.
  if (recorder_.totalFrames() + 2 > 1000000)
    command += " --max-frames " + std::to_string(recorder_.totalFrames() + 2);
  // A failed recorder is split by whether any step reached the file; only an unfailed one gets the
  // replay command reported.
  if (recorder_.failed() && !recorder_.holdsSteps())
    host.report("rpg: " + recorder_.failure() + "; it holds no step of the session");
  else if (recorder_.failed())
    host.report("rpg: " + recorder_.failure() + "; it holds the steps up to there and replays");
  else
    host.report("rpg: session recorded in " + file_ + "; replay it with\n  " + command);
}
