// The guide's reference of the description against its reader: the
// reference's example files read without a fault, and the keys the reader
// asks for, reading them, are the keys the reference's tables hold, no
// more and no fewer.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "programs/description.h"

namespace {

const char guide[] = RPG_SOURCE_DIR "/docs/authoring.md";
const char section[] = "## The description: every key";

struct Reference {
  std::map<std::string, std::string> files;  // "game.toml" -> its example
  std::set<std::string> keys;                // as the tables write them
  std::vector<std::string> faults;           // of the tables themselves
};

std::vector<std::string> lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The cells of a table row "| a | b |", trimmed.
std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> out;
  std::stringstream s(row.substr(1));
  for (std::string cell; std::getline(s, cell, '|');) {
    std::size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
    out.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
  }
  return out;
}

Reference readReference() {
  Reference r;
  std::vector<std::string> text = lines(guide);
  std::size_t i = 0;
  while (i < text.size() && text[i] != section) ++i;
  const std::string mark = "<!-- example file=reference/", markEnd = " -->";
  bool inTable = false;
  for (++i; i < text.size() && text[i].rfind("## ", 0) != 0; ++i) {
    const std::string& line = text[i];
    if (line.rfind(mark, 0) == 0 && line.size() > mark.size() + markEnd.size()) {
      std::string file = line.substr(mark.size(), line.size() - mark.size() - markEnd.size());
      std::string body;
      std::size_t j = i + 2;  // past the fence
      for (; j < text.size() && text[j].rfind("```", 0) != 0; ++j) body += text[j] + "\n";
      r.files[file] = body;
      i = j;
    } else if (line.rfind("| key | default | example |", 0) == 0) {
      inTable = true;
      ++i;  // the rule under the header
    } else if (inTable && line.rfind("| `", 0) == 0) {
      std::vector<std::string> c = cells(line);
      std::string key = c[0].substr(1, c[0].size() - 2);
      if (c.size() < 4 || c[1].empty() || c[2].empty() || c[3].empty())
        r.faults.push_back(key + ": a row without its default, example and meaning");
      if (!r.keys.insert(key).second) r.faults.push_back(key + ": twice");
    } else {
      inTable = false;
    }
  }
  return r;
}

// A key as the reference writes it: an element's index as [], a named
// table's name as ID (a foe's, a spell's, an item's) or RECORD.
std::string generalKey(const std::string& key) {
  std::string k;
  for (std::size_t i = 0; i < key.size(); ++i) {
    k += key[i];
    if (key[i] == '[') {
      while (i + 1 < key.size() && key[i + 1] >= '0' && key[i + 1] <= '9') ++i;
    }
  }
  std::size_t dot = k.find('.');
  std::string kind = k.substr(0, dot);
  if (dot == std::string::npos || (kind != "foe" && kind != "spell" && kind != "item" && kind != "village" &&
                                   kind != "boss"))
    return k;
  // The name: a bare key, or a quoted one.
  std::size_t end = k[dot + 1] == '"' ? k.find('"', dot + 2) + 1 : k.find_first_of(".[", dot + 1);
  if (end == std::string::npos) end = k.size();
  return kind + "." + (kind == "village" || kind == "boss" ? "RECORD" : "ID") + k.substr(end);
}

// Without the tables that hold other keys: a table is described by its keys.
std::set<std::string> leaves(const std::set<std::string>& keys) {
  std::set<std::string> out;
  for (const std::string& k : keys) {
    bool holds = false;
    for (const std::string& other : keys)
      holds = holds || (other.size() > k.size() && other.compare(0, k.size(), k) == 0 &&
                        (other[k.size()] == '.' || other[k.size()] == '['));
    if (!holds) out.insert(k);
  }
  return out;
}

std::string listed(const std::set<std::string>& keys) {
  std::string s;
  for (const auto& k : keys) s.append("  ").append(k).append("\n");
  return s;
}

TEST(DescriptionReference, HoldsEveryFileWithAnExampleAndEveryRowWhole) {
  Reference r = readReference();
  for (const char* file : {"game.toml", "battles.toml", "items.toml", "villages.toml", "scenes.toml"})
    EXPECT_EQ(r.files.count(file), 1u) << file << " has no example file in " << guide;
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_FALSE(r.keys.empty());
}

TEST(DescriptionReference, ItsExamplesReadWithoutAFault) {
  Reference r = readReference();
  Description d;
  std::vector<Finding> faults;
  EXPECT_TRUE(readDescriptionTexts(r.files, "reference", d, faults));
  for (const Finding& f : faults) ADD_FAILURE() << describeFinding(f);
  // What they hold was read, not passed over.
  EXPECT_EQ(d.game.name, "Isle of Dawn");
  EXPECT_FALSE(d.battles.foes.empty());
  EXPECT_FALSE(d.villages.empty());
  EXPECT_FALSE(d.scenes.empty());
}

TEST(DescriptionReference, NamesEveryKeyTheReaderAsksForAndNoOther) {
  Reference r = readReference();
  std::set<std::string> asked;
  recordKeysAsked(&asked);
  Description d;
  std::vector<Finding> faults;
  readDescriptionTexts(r.files, "reference", d, faults);
  recordKeysAsked(nullptr);
  std::set<std::string> read;
  for (const std::string& k : asked) read.insert(generalKey(k));
  read = leaves(read);
  std::set<std::string> documented = leaves(r.keys), missing, extra;
  for (const auto& k : read)
    if (!documented.count(k)) missing.insert(k);
  for (const auto& k : documented)
    if (!read.count(k)) extra.insert(k);
  EXPECT_TRUE(missing.empty()) << "asked for by the reader, not in the reference:\n" << listed(missing);
  EXPECT_TRUE(extra.empty()) << "in the reference, never asked for by the reader:\n" << listed(extra);
}

// The comparison itself, on keys as the reader names them.
TEST(DescriptionReference, GeneralKeysAreTheReferencesForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"foe.slime.hp", "foe.ID.hp"},
      {"terrain[2].foes[1].weight", "terrain[].foes[].weight"},
      {"village.village1.person[1].words[3].if", "village.RECORD.person[].words[].if"},
      {"boss.\"old mill\".exit", "boss.RECORD.exit"},
      {"levels.level[1].exp", "levels.level[].exp"},
      {"start.items", "start.items"},
  };
  for (const auto& [from, to] : cases) EXPECT_EQ(generalKey(from), to) << from;
  EXPECT_EQ(leaves({"terrain", "terrain[].foes", "terrain[].foes[].foe", "start.items", "start.itemsx"}),
            (std::set<std::string>{"terrain[].foes[].foe", "start.items", "start.itemsx"}));
}

}  // namespace
