// The manual page, the README and --help kept in step with the program's
// own tables: every option, setting and window key is in rpg(6), and the
// exit statuses read the same in all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/settings.h"
#include "hosts/window/window_options.h"
#include "tests/support/gamedir.h"

namespace {

// The page as its reader sees the words: groff's escaped dashes as dashes.
std::string manualText() {
  std::string text = readText(RPG_SOURCE_DIR "/packaging/rpg.6");
  for (std::size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) text.erase(at, 1);
  return text;
}

// The part of the page from the section heading to the next one.
std::string section(const std::string& page, const std::string& heading) {
  std::size_t at = page.find(".SH " + heading + "\n");
  if (at == std::string::npos) return {};
  std::size_t end = page.find("\n.SH ", at + 1);
  return page.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

// Whether text holds word, not as part of a longer one (F1 is not F12).
bool holdsWord(const std::string& text, const std::string& word) {
  auto isWordByte = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    bool before = at > 0 && isWordByte(text[at - 1]);
    bool after = at + word.size() < text.size() && isWordByte(text[at + word.size()]);
    if (!before && !after) return true;
  }
  return false;
}

TEST(Manual, NamesEveryOptionSettingAndWindowKey) {
  const std::string page = manualText();
  const std::string options = section(page, "OPTIONS"), keys = section(page, "KEYS");
  ASSERT_FALSE(options.empty());
  ASSERT_FALSE(keys.empty());
  for (const auto& name : optionNames()) EXPECT_TRUE(holdsWord(options, name)) << name;
  for (const auto& name : settingNames()) EXPECT_TRUE(holdsWord(options, name)) << name;
  WindowKeys defaults;
  std::vector<std::string> windowKeys = {"Alt+Enter"};
  for (const auto* list : {&defaults.pause, &defaults.fastForward, &defaults.help, &defaults.screenshot})
    windowKeys.insert(windowKeys.end(), list->begin(), list->end());
  for (const auto& key : windowKeys) EXPECT_TRUE(holdsWord(keys, key)) << key;
  // Every option is in --help too.
  for (const auto& name : optionNames()) EXPECT_TRUE(holdsWord(optionsUsage(), name)) << name;
}

// One table of statuses: --help's last line, the manual page, the README
// and the headless guide say the same of each.
TEST(Manual, TheExitStatusesReadTheSameEverywhere) {
  const std::string help = optionsUsage();
  std::size_t lastLine = help.rfind('\n', help.size() - 2);
  const std::string last = help.substr(lastLine + 1);
  const std::string statuses = section(manualText(), "EXIT STATUS");
  const std::string readme = readText(RPG_SOURCE_DIR "/README.md");
  const std::string guide = readText(RPG_SOURCE_DIR "/docs/headless.md");
  ASSERT_EQ(last.rfind("Exit status: ", 0), 0u) << last;
  for (const auto& e : exitStatuses) {
    std::string meaning = e.meaning;
    EXPECT_NE(last.find(std::string(e.status) + " " + meaning), std::string::npos) << e.status;
    std::string sentence = meaning;
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    // A sentence of the page, or the bare words where it starts with an option.
    EXPECT_TRUE(statuses.find(".B " + std::string(e.status) + "\n" + sentence + ".\n") != std::string::npos ||
                statuses.find(".B " + std::string(e.status) + "\n" + meaning + ".\n") != std::string::npos)
        << e.status << " in rpg(6)";
    const std::string row = "| " + std::string(e.status) + " | " + meaning + " |";
    EXPECT_NE(readme.find(row), std::string::npos) << e.status << " in the README";
    EXPECT_NE(guide.find(row), std::string::npos) << e.status << " in docs/headless.md";
  }
}

}  // namespace
