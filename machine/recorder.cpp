#include "machine/recorder.h"

#include "machine/headless/headless.h"

namespace {

// The key text a poll returns for a buffer entry.
std::string keyText(uint8_t ascii, uint8_t scan) {
  if ((ascii == 0 || ascii == 0xE0) && scan != 0) return std::string{'\0', static_cast<char>(scan)};
  return std::string(1, static_cast<char>(ascii));
}

// Every name a script knows: the named keys, then the printable characters.
std::vector<std::string> allKeyNames() {
  std::vector<std::string> names = {"Enter", "Esc",   "Up",        "Down", "Left",
                                    "Right", "Space", "Backspace", "Tab"};
  for (char c = 33; c < 127; ++c) names.emplace_back(1, c);
  return names;
}

}  // namespace

std::string scriptKeyName(uint8_t ascii, uint8_t scan) {
  std::string text = keyText(ascii, scan);
  static const std::vector<std::string> names = allKeyNames();
  for (const auto& name : names) {
    uint8_t a = 0, s = 0;
    if (parseKeyName(name, a, s) && keyText(a, s) == text) return name;
  }
  return {};
}

ScriptRecorder::ScriptRecorder() {
  // Named keys first, so that code 57 holds "Space" rather than nothing.
  for (const auto& name : allKeyNames()) {
    uint8_t a = 0, s = 0;
    if (parseKeyName(name, a, s) && s < 128 && holdNames_[s].empty()) holdNames_[s] = name;
  }
}

ScriptRecorder::~ScriptRecorder() { close(); }

bool ScriptRecorder::open(const std::string& path, const std::vector<std::string>& header) {
  close();
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) return false;
  for (const auto& h : header) line("# " + h);
  return !failed_;
}

void ScriptRecorder::close() {
  if (file_ && std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
}

bool ScriptRecorder::canType(uint8_t ascii, uint8_t scan) const {
  return !scriptKeyName(ascii, scan).empty();
}

uint8_t ScriptRecorder::portShown(uint8_t wanted) const {
  if (wanted < 128 && !holdNames_[wanted].empty()) return wanted;
  return static_cast<uint8_t>(lastHeld_ | 0x80);
}

void ScriptRecorder::line(const std::string& text) {
  if (!file_) return;
  // Flushed line by line: a run that dies still leaves the steps so far.
  if (std::fputs(text.c_str(), file_) < 0 || std::fputc('\n', file_) < 0 || std::fflush(file_) != 0)
    failed_ = true;
}

// A step that completes at the count-th event of its kind after the last
// step; the first such event needs no step, the next step waits for it.
void ScriptRecorder::waitFor(const char* step, uint64_t count) {
  if (count > 1) line(std::string(step) + " " + std::to_string(count));
}

void ScriptRecorder::stepDone() {
  totalFrames_ += frames_;
  frames_ = polls_ = passes_ = 0;
}

void ScriptRecorder::typed(const std::vector<std::pair<uint8_t, uint8_t>>& keys) {
  if (keys.empty()) return;
  waitFor("polls", polls_);
  std::string text = "type";
  for (auto [ascii, scan] : keys) {
    // Appended piece by piece: gcc 12 at -O3 sees a false overlap in " " + name.
    text += ' ';
    text += scriptKeyName(ascii, scan);
  }
  line(text);
  stepDone();
}

void ScriptRecorder::portChanged(uint8_t shown) {
  waitFor("passes", passes_);
  if (shown < 128) {
    lastHeld_ = shown;
    line("hold " + holdNames_[shown]);
  } else {
    line("release");
  }
  stepDone();
}

void ScriptRecorder::dumped(const std::string& name) {
  // A frames step counts every frame, the first one too.
  if (frames_ > 0) line("frames " + std::to_string(frames_));
  line("dump " + name);
  stepDone();
}

void ScriptRecorder::windowClosed() {
  if (!file_) return;
  if (frames_ > 0) line("frames " + std::to_string(frames_));
  line("end");
  stepDone();
  close();
}

void ScriptRecorder::programEnded() {
  if (!file_) return;
  // A frame the program never reached: the replay ends where the program does.
  line("# the program ended by itself here");
  line("frames " + std::to_string(frames_ + 1));
  stepDone();
  close();
}

std::string shellWord(const std::string& w) {
  bool plain = !w.empty() && w.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                 "0123456789/._-+:=,") == std::string::npos;
  if (plain) return w;
  std::string out = "'";
  for (char c : w) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
