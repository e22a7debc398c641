/*
 * Reads a game's TOML files into one Description and gathers what is wrong with them as findings
 * that name file, line and key. readAll drives it: a FileSource supplies each text, readFile
 * checks and parses it, and the matching reader walks the tables through Node, which checks values
 * and remembers the keys taken. References between files are collected in Reading and judged by
 * checkReferences once every file has had its turn. A thrown Fault ends its own file, not the
 * whole reading. The pointers lineEnds and keysAsked are shared by all readings, so two must not
 * run at once.
 */
#include "programs/description.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <toml.hpp>

#include "os/files/fileio.h"
#include "os/files/gamefiles.h"
#include "os/files/optionfiles.h"

// A line of 0 means that no line is known and is left out, as is an empty key.
std::string describeWhere(const Where& w) {
  std::string s = w.file;
  if (w.line > 0) s.append(":").append(std::to_string(w.line));
  if (!w.key.empty()) s.append(": ").append(w.key);
  return s;
}

// For example "items.toml:12: item.sword.price: must be 0 to 99999, not -5".
std::string describeFinding(const Finding& f) {
  std::string s = describeWhere(f.where);
  s.append(": ");
  if (f.warning) s.append("warning: ");
  s.append(f.what);
  return s;
}

bool showableText(const std::string& s) {
  // A byte above 127 fails whether char is signed (it is negative) or not (it is above 126). An
  // empty text passes.
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 32 && c <= 126; });
}

namespace {

// Where recordKeysAsked collects, or nullptr.
std::set<std::string>* keysAsked = nullptr;

// A fault that ends the reading of its file.
struct Fault {
  Where where;
  std::string what;
};

// The ranges are spelled out so that the locale has no say. An empty string is no id.
bool isId(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// A key as an author would write it in a dotted key: quoted unless bare.
std::string keyPart(const std::string& k) {
  // Bare is what TOML lets stand unquoted. A village record named OLD MILL is therefore reported
  // as village."OLD MILL", which can be pasted back into the file.
  bool bare = !k.empty() && std::all_of(k.begin(), k.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  if (bare) return k;
  std::string q = "\"";
  for (char c : k) {
    if (c == '"' || c == '\\') q.push_back('\\');
    q.push_back(c);
  }
  return q.append("\"");
}

std::string joined(const std::string& a, const std::string& b) { return a.empty() ? b : a + "." + b; }

const char* typeName(toml::value_t t) {
  switch (t) {
    case toml::value_t::boolean: return "true or false";
    case toml::value_t::integer: return "an integer";
    case toml::value_t::floating: return "a number";
    case toml::value_t::string: return "a string";
    case toml::value_t::offset_datetime:
    case toml::value_t::local_datetime:
    case toml::value_t::local_date:
    case toml::value_t::local_time: return "a date or time";
    case toml::value_t::array: return "an array";
    case toml::value_t::table: return "a table";
    case toml::value_t::empty: break;
  }
  return "nothing";
}

// The offsets of the line ends of the file being read: toml11 counts a
// value's line from the start of the file each time it is asked, which a
// large file makes quadratic.
const std::vector<std::size_t>* lineEnds = nullptr;

int lineOf(const toml::value& v) {
  const auto* reg = dynamic_cast<const toml::detail::region*>(toml::detail::get_region(v));
  if (!reg || !lineEnds) return 0;
  auto offset = static_cast<std::size_t>(reg->first() - reg->begin());
  return static_cast<int>(std::upper_bound(lineEnds->begin(), lineEnds->end(), offset) - lineEnds->begin()) + 1;
}

// The line of the first byte that is not UTF-8 (TOML's encoding), or 0.
// Checked before the parser, whose own check of a string's bytes reads out
// of bounds.
int notUtf8(const std::string& t) {
  int line = 1;
  for (std::size_t i = 0; i < t.size();) {
    auto b = static_cast<unsigned char>(t[i]);
    if (b == '\n') ++line;
    // n is how many bytes must follow this one, told by its leading bits: none for ASCII, then 1,
    // 2 or 3. The 9 marks a byte that cannot begin a character.
    std::size_t n = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : 9;
    if (n == 9 || (n > 0 && i + n >= t.size())) return line;
    // The mask keeps the lead byte's payload, 5, 4 or 3 bits for n of 1, 2 or 3. The bytes C3 A9
    // give 3 here, and the loop makes it (3 << 6) | 0x29 = 0xE9.
    uint32_t c = n == 0 ? b : b & (0x3F >> n);
    for (std::size_t k = 1; k <= n; ++k) {
      auto x = static_cast<unsigned char>(t[i + k]);
      if ((x >> 6) != 0x2) return line;
      c = (c << 6) | (x & 0x3F);
    }
    static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    // A value that would fit a shorter form is refused: C0 80 decodes to 0, below the 0x80 that
    // two bytes must reach. Surrogates and values past 0x10FFFF are no characters in UTF-8 either.
    if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return line;
    i += n + 1;
  }
  return 0;
}

// Where a text is nested deeper than the parser should follow (its
// recursion would overflow the stack), or a key has too many parts: the
// line, or 0 when it is neither.
constexpr int deepestNesting = 32;
constexpr int mostKeyParts = 16;
// A light scan, not a parser: it follows strings, comments, open brackets and whether a key is
// being read, so that brackets and dots inside strings or comments do not count. Broken syntax is
// left for toml::parse to report.
int tooDeep(const std::string& t, std::string& what) {
  std::vector<char> open;  // '[' and '{' not closed yet
  int line = 1, dots = 0;
  bool inKey = true;
  std::size_t i = 0;
  auto starts = [&](const char* s) { return t.compare(i, std::strlen(s), s) == 0; };
  // Past a string that opened at i, to its last character.
  auto skipString = [&](const char* end, bool escapes, bool multiline) {
    std::size_t n = std::strlen(end);
    for (i += n; i < t.size(); ++i) {
      if (escapes && t[i] == '\\') {
        // An escaped line end is skipped with its backslash, so it has to be counted here or later
        // line numbers would be short.
        if (i + 1 < t.size() && t[i + 1] == '\n') ++line;
        ++i;
      } else if (t.compare(i, n, end) == 0) {
        // Stops on the last closing character, because the main loop's own ++i then steps past it.
        i += n - 1;
        return;
      } else if (t[i] == '\n') {
        if (!multiline) {
          // A one-line string left open ends at its line end. Stepping back lets the main loop
          // meet that line end, count it and begin a new key.
          --i;
          return;
        }
        ++line;
      }
    }
  };
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c == '\n') {
      ++line;
      // Inside an array a new line still belongs to the value, so only a line end outside all
      // brackets begins a key.
      if (open.empty()) inKey = true, dots = 0;
    } else if (c == '#') {
      while (i + 1 < t.size() && t[i + 1] != '\n') ++i;
    } else if (starts("\"\"\"")) {
      // Tested before the single quote, which would otherwise take the first two of the three as
      // an empty string.
      skipString("\"\"\"", true, true);
    } else if (starts("'''")) {
      skipString("'''", false, true);
    } else if (c == '"') {
      skipString("\"", true, false);
    } else if (c == '\'') {
      skipString("'", false, false);
    } else if (c == '[' || c == '{') {
      open.push_back(c);
      // Table headers count as well while they are open: [[foe]] reaches a depth of 2 and returns
      // to 0 at its end.
      if (static_cast<int>(open.size()) > deepestNesting) {
        what = "nested more than " + std::to_string(deepestNesting) + " deep";
        return line;
      }
      // An inline table begins with a key. A '[' leaves inKey alone, so the dots of numbers in an
      // array value are not taken for key parts.
      if (c == '{') inKey = true, dots = 0;
    } else if (c == ']' || c == '}') {
      if (!open.empty()) open.pop_back();
    } else if (c == ',' && !open.empty() && open.back() == '{') {
      inKey = true, dots = 0;
    } else if (c == '=') {
      inKey = false;
    } else if (c == '.' && inKey && ++dots >= mostKeyParts) {
      // Reached at the sixteenth dot, which means a seventeenth part.
      what = "a key of more than " + std::to_string(mostKeyParts) + " parts";
      return line;
    }
  }
  return 0;
}

// A stream prints 0.5 and 1 in their short form, where std::to_string would give 0.500000 and
// 1.000000.
std::string numberText(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// One table being read: each key is taken once by what reads it; a key
// left over (an author's typo) is a fault, except an author's own "x-".
class Node {
 public:
  // Holds a pointer to the parsed value, not a copy, so the toml::value at the top of the file
  // must outlive every Node made from it. In readFile it does.
  Node(const toml::value& v, std::string file, std::string key) : v_(&v), file_(std::move(file)), key_(std::move(key)) {}

  Where where() const { return {file_, lineOf(*v_), key_}; }
  Where whereOf(const std::string& k) const {
    const toml::value* c = peek(k);
    // An absent key has no line of its own, so the line of the table that lacks it is given.
    return {file_, c ? lineOf(*c) : lineOf(*v_), joined(key_, keyPart(k))};
  }
  const std::string& key() const { return key_; }
  // Where element i (from 0) of the array k stands.
  Where elementWhere(const std::string& k, std::size_t i) const {
    const toml::value* c = peek(k);
    Where w = whereOf(k);
    if (c && c->is_array() && i < c->as_array().size()) w.line = lineOf(c->as_array()[i]);
    // Counted from 1 for the reader of the message: element 0 of spells is shown as spells[1].
    w.key.append("[").append(std::to_string(i + 1)).append("]");
    return w;
  }
  // Where the entry name of the table k stands.
  Where entryWhere(const std::string& k, const std::string& name) const {
    const toml::value* c = peek(k);
    Where w = whereOf(k);
    if (c && c->is_table() && c->contains(name)) w.line = lineOf(c->as_table().at(name));
    w.key.append(".").append(keyPart(name));
    return w;
  }
  // A look only. A key that is tested with has but not taken still counts as unknown in finish.
  bool has(const std::string& k) const { return peek(k) != nullptr; }
  [[noreturn]] void fault(const std::string& k, const std::string& what) const { throw Fault{whereOf(k), what}; }

  // The value, marked as read; nullptr when absent.
  const toml::value* take(const std::string& k) {
    const toml::value* c = peek(k);
    // Noted whether or not the key is there, so that the caller of recordKeysAsked also learns of
    // keys the files leave out.
    if (keysAsked) keysAsked->insert(whereOf(k).key);
    if (c) taken_.insert(k);
    return c;
  }
  // The readers often call this just for its fault and then read the key again with its type.
  // Taking a key twice does no harm, since taken_ is a set.
  const toml::value& need(const std::string& k) {
    const toml::value* c = take(k);
    if (!c) throw Fault{{file_, lineOf(*v_), joined(key_, keyPart(k))}, "missing"};
    return *c;
  }

  long long integer(const std::string& k, long long lo, long long hi, long long def) {
    const toml::value* c = take(k);
    // The default is returned as given, without the range check.
    return c ? integerValue(*c, k, lo, hi) : def;
  }
  int integer(const std::string& k, int lo, int hi, int def) {
    // The casts pick the long long overload; with plain int arguments this method would call
    // itself without end.
    return static_cast<int>(integer(k, static_cast<long long>(lo), static_cast<long long>(hi),
                                     static_cast<long long>(def)));
  }
  double number(const std::string& k, double lo, double hi, double def) {
    const toml::value* c = take(k);
    if (!c) return def;
    double v = 0;
    // An integer is welcome where a number is asked, so an author may write flee = 1 instead of
    // 1.0.
    if (c->is_integer()) v = static_cast<double>(c->as_integer());
    else if (c->is_floating()) v = c->as_floating();
    else fault(k, std::string("must be a number, not ") + typeName(c->type()));
    // Written as a negated range so that nan, which TOML allows, is refused too: each comparison
    // with it is false.
    if (!(v >= lo && v <= hi)) fault(k, "must be " + numberText(lo) + " to " + numberText(hi) + ", not " + numberText(v));
    return v;
  }
  bool boolean(const std::string& k, bool def) {
    const toml::value* c = take(k);
    if (!c) return def;
    if (!c->is_boolean()) fault(k, std::string("must be true or false, not ") + typeName(c->type()));
    return c->as_boolean();
  }
  // A string; shown: text the game's font draws, at most most characters.
  std::string text(const std::string& k, const std::string& def, std::size_t most = 0) {
    const toml::value* c = take(k);
    return c ? textValue(*c, whereOf(k), most) : def;
  }
  std::string needText(const std::string& k, std::size_t most = 0) {
    // need makes an absent key "missing"; text would quietly return its default. The string itself
    // may still be empty.
    need(k);
    return text(k, "", most);
  }
  std::string id(const std::string& k, const std::string& def = "") {
    const toml::value* c = take(k);
    return c ? idValue(*c, whereOf(k)) : def;
  }
  // One of words.
  std::string word(const std::string& k, const std::vector<std::string>& words, const std::string& def) {
    const toml::value* c = take(k);
    return c ? wordValue(*c, whereOf(k), words) : def;
  }
  // The elements of an array (a fault when it is something else), each
  // with where it stands.
  std::vector<std::pair<const toml::value*, Where>> elements(const std::string& k) {
    std::vector<std::pair<const toml::value*, Where>> out;
    const toml::value* c = take(k);
    if (!c) return out;
    if (!c->is_array()) fault(k, std::string("must be an array, not ") + typeName(c->type()));
    std::string base = whereOf(k).key;
    int i = 0;
    for (const toml::value& e : c->as_array()) {
      out.push_back({&e, {file_, lineOf(e), base + "[" + std::to_string(++i) + "]"}});
    }
    return out;
  }
  // An array of strings; most: the most elements (0: any), mostChars: the
  // longest shown element (0: not shown text).
  std::vector<std::string> texts(const std::string& k, std::size_t most = 0, std::size_t mostChars = 0) {
    std::vector<std::string> out;
    auto es = elements(k);
    if (most && es.size() > most) fault(k, "at most " + std::to_string(most) + " lines, not " + std::to_string(es.size()));
    for (auto& [e, w] : es) out.push_back(textValue(*e, w, mostChars));
    return out;
  }
  std::vector<std::string> ids(const std::string& k) {
    std::vector<std::string> out;
    for (auto& [e, w] : elements(k)) out.push_back(idValue(*e, w));
    return out;
  }
  std::vector<std::string> words(const std::string& k, const std::vector<std::string>& allowed) {
    std::vector<std::string> out;
    for (auto& [e, w] : elements(k)) {
      std::string v = wordValue(*e, w, allowed);
      // A repeated word is refused rather than dropped, since these lists are menus and displays
      // in which the order is the author's.
      if (std::find(out.begin(), out.end(), v) != out.end()) throw Fault{w, "\"" + v + "\" twice"};
      out.push_back(v);
    }
    return out;
  }
  // A table below this one (a fault when the key holds something else).
  std::optional<Node> table(const std::string& k) {
    const toml::value* c = take(k);
    if (!c) return std::nullopt;
    if (!c->is_table()) fault(k, std::string("must be a table, not ") + typeName(c->type()));
    // The child carries the full key path for its messages. Taking it marks just its own key here,
    // so what is inside must be checked by a finish on the child.
    return Node(*c, file_, whereOf(k).key);
  }
  // An array of tables: [[k]] or k = [ {...}, ... ].
  std::vector<Node> tables(const std::string& k) {
    std::vector<Node> out;
    for (auto& [e, w] : elements(k)) {
      if (!e->is_table()) throw Fault{w, std::string("must be a table, not ") + typeName(e->type())};
      out.emplace_back(*e, file_, w.key);
    }
    return out;
  }
  // The tables below k, [k.NAME], in the order written.
  std::vector<std::pair<std::string, Node>> named(const std::string& k) {
    std::vector<std::pair<std::string, Node>> out;
    std::optional<Node> t = table(k);
    if (!t) return out;
    for (const auto& [name, c] : t->v_->as_table()) {
      if (name.rfind("x-", 0) == 0) continue;
      if (!c.is_table()) t->fault(name, std::string("must be a table, not ") + typeName(c.type()));
      out.emplace_back(name, Node(c, file_, t->whereOf(name).key));
    }
    // The table of toml11 need not keep the written order, so it is restored from the line
    // numbers. Tables on one line fall back to their names, which keeps the result the same from
    // run to run.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
      return lineOf(*a.second.v_) != lineOf(*b.second.v_) ? lineOf(*a.second.v_) < lineOf(*b.second.v_)
                                                          : a.first < b.first;
    });
    return out;
  }
  // id -> count, each count lo..hi.
  std::map<std::string, int> counts(const std::string& k, int lo, int hi) {
    std::map<std::string, int> out;
    std::optional<Node> t = table(k);
    if (!t) return out;
    // Each key is an entry, so there is no finish here and no exception for names beginning with
    // "x-": such a name is read as an id like the others.
    for (const auto& [name, c] : t->v_->as_table()) {
      Where w = t->whereOf(name);
      if (!isId(name)) throw Fault{w, "not an id (lower-case letters, digits, _ and -)"};
      out[name] = static_cast<int>(t->integerValue(c, name, lo, hi));
    }
    return out;
  }
  // [x, y], each 0..63.
  Cell cell(const std::string& k) {
    const toml::value& c = need(k);
    // Exactly two elements are required before they are indexed below.
    if (!c.is_array() || c.as_array().size() != 2)
      fault(k, std::string("must be [x, y], not ") + (c.is_array() ? "an array of " + std::to_string(c.as_array().size()) : typeName(c.type())));
    Cell out;
    out.x = static_cast<int>(integerValue(c.as_array()[0], k, 0, 63));
    out.y = static_cast<int>(integerValue(c.as_array()[1], k, 0, 63));
    return out;
  }

  // Every key not taken is a fault: the first as written.
  void finish() const {
    // To be called after the last take, because a key not yet read would be reported as unknown.
    // The lowest line is searched for, as the table's own order says nothing about the file's.
    const toml::value* worst = nullptr;
    std::string worstKey;
    for (const auto& [name, c] : v_->as_table()) {
      if (taken_.count(name) || name.rfind("x-", 0) == 0) continue;
      if (!worst || lineOf(c) < lineOf(*worst)) {
        worst = &c;
        worstKey = name;
      }
    }
    if (worst) throw Fault{whereOf(worstKey), "unknown key"};
  }

 private:
  const toml::value* peek(const std::string& k) const {
    const auto& t = v_->as_table();
    auto it = t.find(k);
    return it == t.end() ? nullptr : &it->second;
  }
  long long integerValue(const toml::value& c, const std::string& k, long long lo, long long hi) const {
    // The line comes from the value itself, the key from k, so an element of a cell is reported
    // under the cell's key.
    Where w{file_, lineOf(c), joined(key_, keyPart(k))};
    if (!c.is_integer()) throw Fault{w, std::string("must be an integer, not ") + typeName(c.type())};
    long long v = c.as_integer();
    if (v < lo || v > hi)
      throw Fault{w, "must be " + std::to_string(lo) + " to " + std::to_string(hi) + ", not " + std::to_string(v)};
    return v;
  }
  static std::string textValue(const toml::value& c, const Where& w, std::size_t most) {
    if (!c.is_string()) throw Fault{w, std::string("must be a string, not ") + typeName(c.type())};
    const std::string& s = c.as_string().str;
    if (most) {
      // Checked before the length: once the text is known to be ASCII, its bytes and its
      // characters are the same number.
      if (!showableText(s)) throw Fault{w, "the game's font shows printable ASCII only"};
      if (s.size() > most)
        throw Fault{w, "at most " + std::to_string(most) + " characters, not " + std::to_string(s.size())};
    }
    return s;
  }
  static std::string idValue(const toml::value& c, const Where& w) {
    std::string s = textValue(c, w, 0);
    if (!isId(s)) throw Fault{w, "\"" + s + "\" is not an id (lower-case letters, digits, _ and -)"};
    return s;
  }
  static std::string wordValue(const toml::value& c, const Where& w, const std::vector<std::string>& words) {
    std::string s = textValue(c, w, 0);
    if (std::find(words.begin(), words.end(), s) != words.end()) return s;
    std::string list;
    for (const auto& x : words) list.append(list.empty() ? "" : ", ").append(x);
    throw Fault{w, "\"" + s + "\" is none of " + list};
  }

  const toml::value* v_;
  std::string file_, key_;
  std::set<std::string> taken_;
};

// A reference to an id that another part defines.
struct Ref {
  // checkReferences uses the kind as an index into its kindWords, so the two must keep the same
  // order.
  enum Kind { item, foe, spell, village } kind;
  std::string id;
  Where where;
  std::optional<Item::Kind> itemKind;  // the kind the item must be
};

// What one readAll carries from file to file. d and faults belong to the caller and are filled
// directly; the rest is notes for checkReferences, which can judge them only when every file has
// been tried.
struct Reading {
  Description& d;
  std::vector<Finding>& faults;
  std::vector<Ref> refs;
  std::vector<std::pair<std::string, Where>> flagUses;  // in if and unless
  std::set<std::string> flagsSet;
  std::set<int> failedKinds;  // the kinds whose file was not read whole
};

// The longest line of text the programs show, and the longest name.
constexpr std::size_t lineChars = 36;
constexpr std::size_t nameChars = 20;

// A game file's name: printable ASCII, as the game writes it.
std::string pictureName(Node& n, const std::string& k, const std::string& def) {
  std::string p = n.text(k, def, 80);
  if (p.empty()) n.fault(k, "an empty name");
  return p;
}
std::string needPicture(Node& n, const std::string& k) {
  // Without this an absent key would be reported as an empty name instead of as missing.
  n.need(k);
  return pictureName(n, k, "");
}

// A backdrop's NAME of fight\NAME: 1 to 8 letters, digits, _ or -.
std::string backdropName(Node& n, const std::string& k) {
  std::string b = n.needText(k, 8);
  if (b.empty() || !std::all_of(b.begin(), b.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
      }))
    n.fault(k, "\"" + b + "\" is not a backdrop's name (1 to 8 letters, digits, _ or -)");
  return b;
}

// ---- game.toml

void readGame(Node& top, Reading& r) {
  Description& d = r.d;
  if (auto g = top.table("game")) {
    std::string folderName = d.game.name;
    // readAll has already put the folder's name here. It serves as the default, and again when the
    // author writes an empty name.
    d.game.name = g->text("name", folderName, 40);
    if (d.game.name.empty()) d.game.name = folderName;
    d.game.author = g->text("author", "", 80);
    d.game.version = g->text("version", "", 20);
    g->finish();
  }
  if (auto s = top.table("start")) {
    d.start.gold = s->integer("gold", 0, 999999, 0);
    d.start.exp = s->integer("exp", 0, 9999999, 0);
    d.start.items = s->counts("items", 1, 99);
    // The items are read after this file, so the ids cannot be looked up yet and are only noted.
    for (const auto& entry : d.start.items)
      r.refs.push_back({Ref::item, entry.first, s->entryWhere("items", entry.first), std::nullopt});
    if (s->has("weapon")) {
      Where w = s->whereOf("weapon");
      // Read as text rather than as an id because an empty string is allowed and makes no
      // reference; the id check follows for the others.
      d.start.weapon = s->text("weapon", "");
      if (!d.start.weapon.empty()) {
        if (!isId(d.start.weapon)) throw Fault{w, "\"" + d.start.weapon + "\" is not an id"};
        r.refs.push_back({Ref::item, d.start.weapon, w, Item::Kind::weapon});
      }
    }
    if (s->has("armour")) {
      Where w = s->whereOf("armour");
      d.start.armour = s->text("armour", "");
      if (!d.start.armour.empty()) {
        if (!isId(d.start.armour)) throw Fault{w, "\"" + d.start.armour + "\" is not an id"};
        r.refs.push_back({Ref::item, d.start.armour, w, Item::Kind::armour});
      }
    }
    d.start.flags = s->ids("flags");
    // A flag the hero starts with counts as set, so conditions on it bring no warning.
    for (const auto& f : d.start.flags) r.flagsSet.insert(f);
    s->finish();
  }
  if (auto h = top.table("hero")) {
    d.hero.attack = h->integer("attack", 0, 999, 2);
    d.hero.defence = h->integer("defence", 0, 999, 0);
    h->finish();
  }
  if (auto l = top.table("levels")) {
    Levels& lv = d.levels;
    lv.up = l->word("up", {"experience", "stronger-foe"}, "experience") == "experience" ? Levels::Up::experience
                                                                                       : Levels::Up::strongerFoe;
    lv.hp = l->integer("hp", 0, 999, 5);
    lv.mp = l->integer("mp", 0, 999, 2);
    lv.attack = l->number("attack", 0, 99, 1.0);
    lv.defence = l->number("defence", 0, 99, 0.5);
    lv.exp = l->integer("exp", 1, 999999, 10);
    // Read before the entries, whose level it bounds: with max = 20 an entry for level 21 is
    // refused.
    lv.max = l->integer("max", 1, 99, 99);
    std::set<int> seen;
    for (Node& e : l->tables("level")) {
      LevelEntry le;
      le.where = e.where();
      e.need("level");
      le.level = e.integer("level", 1, lv.max, 1);
      // insert reports false for a level already seen, so two entries for one level are a fault
      // and neither silently wins.
      if (!seen.insert(le.level).second) e.fault("level", "level " + std::to_string(le.level) + " has two entries");
      // Read only when written, so that an entry without exp is not turned into one that asks for
      // 0.
      if (e.has("exp")) le.exp = e.integer("exp", 0, 9999999, 0);
      le.hp = e.integer("hp", 0, 999, 0);
      le.mp = e.integer("mp", 0, 999, 0);
      le.attack = e.integer("attack", 0, 999, 0);
      le.defence = e.integer("defence", 0, 999, 0);
      le.spells = e.ids("spells");
      for (std::size_t i = 0; i < le.spells.size(); ++i)
        r.refs.push_back({Ref::spell, le.spells[i], e.elementWhere("spells", i), std::nullopt});
      e.finish();
      lv.entries.push_back(std::move(le));
    }
    l->finish();
  }
  if (auto s = top.table("status")) {
    StatusScreen& st = d.status;
    st.pictureWhere = s->whereOf("picture");
    // The default is kept as StatusScreen has it and does not pass through pictureName, which
    // refuses an empty name.
    st.picture = s->has("picture") ? pictureName(*s, "picture", "") : st.picture;
    if (s->has("show"))
      st.show = s->words("show", {"name", "level", "hp", "mp", "exp", "gold", "attack", "defence", "weapon",
                                  "armour", "map"});
    if (s->has("menu")) {
      Where w = s->whereOf("menu");
      st.menu = s->words("menu", {"resume", "items", "spells", "equip", "save", "quit"});
      for (const char* needed : {"resume", "quit"})
        if (std::find(st.menu.begin(), st.menu.end(), needed) == st.menu.end())
          throw Fault{w, std::string("must hold \"") + needed + "\""};
    }
    s->finish();
  }
  // At the top level too a leftover is a fault, so a table that belongs in another of the files,
  // such as [item] here, is reported.
  top.finish();
}

// ---- battles.toml

void readBattles(Node& top, Reading& r) {
  Battles& b = r.d.battles;
  if (auto t = top.table("battle")) {
    if (t->has("strip")) b.stripWhere = t->whereOf("strip");
    b.strip = pictureName(*t, "strip", b.strip);
    if (t->has("commands")) {
      Where w = t->whereOf("commands");
      b.commands = t->words("commands", {"attack", "magic", "item", "flee"});
      if (std::find(b.commands.begin(), b.commands.end(), "attack") == b.commands.end())
        throw Fault{w, "must hold \"attack\""};
    }
    b.flee = t->number("flee", 0, 1, b.flee);
    b.defeat = t->texts("defeat", 3, lineChars);
    t->finish();
  }
  for (auto& entry : top.named("foe")) {
    const std::string& id = entry.first;
    Node& n = entry.second;
    // named hands out table names as they are written, so each reader that uses them as ids has to
    // check them itself.
    if (!isId(id)) throw Fault{n.where(), "not an id (lower-case letters, digits, _ and -)"};
    Foe f;
    f.id = id;
    f.where = n.where();
    f.name = n.needText("name", nameChars);
    f.frameWhere = n.whereOf("frame");
    f.frame = n.integer("frame", 0, 999, 0);
    f.stripWhere = n.whereOf("strip");
    if (n.has("strip")) f.strip = pictureName(n, "strip", "");
    f.level = n.integer("level", 1, 99, 1);
    // Without this line a foe that does not state its hp would get the default of 1.
    n.need("hp");
    f.hp = n.integer("hp", 1, 9999, 1);
    f.attack = n.integer("attack", 0, 999, 0);
    f.defence = n.integer("defence", 0, 999, 0);
    f.exp = n.integer("exp", 0, 9999999, 0);
    f.gold = n.integer("gold", 0, 999999, 0);
    for (Node& dn : n.tables("drops")) {
      Drop d;
      d.where = dn.where();
      d.item = dn.id("item");
      // An id that is written but empty has already been refused, so an empty one here means that
      // the key is absent, and need reports it.
      if (d.item.empty()) dn.need("item");
      r.refs.push_back({Ref::item, d.item, dn.whereOf("item"), std::nullopt});
      d.chance = dn.number("chance", 0, 1, 1.0);
      dn.finish();
      f.drops.push_back(std::move(d));
    }
    n.finish();
    b.foes.push_back(std::move(f));
  }
  std::set<std::string> backdrops;  // folded
  for (Node& n : top.tables("terrain")) {
    Terrain t;
    t.where = n.where();
    t.backdrop = backdropName(n, "backdrop");
    // Compared in lower case because Description::terrain ignores letter case too: of Forest and
    // FOREST it would find just the first.
    std::string folded = t.backdrop;
    for (char& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (!backdrops.insert(folded).second) n.fault("backdrop", "\"" + t.backdrop + "\" has a terrain already");
    // Points at the key that decided the picture: without one of its own, backdrop = "forest"
    // leads to battles\forest.pic.
    t.pictureWhere = n.whereOf(n.has("picture") ? "picture" : "backdrop");
    t.picture = n.has("picture") ? pictureName(n, "picture", "") : "battles\\" + t.backdrop + ".pic";
    n.need("foes");
    Where fw = n.whereOf("foes");
    for (Node& fn : n.tables("foes")) {
      TerrainFoe tf;
      tf.where = fn.where();
      fn.need("foe");
      tf.foe = fn.id("foe");
      r.refs.push_back({Ref::foe, tf.foe, fn.whereOf("foe"), std::nullopt});
      tf.weight = fn.integer("weight", 1, 9999, 1);
      fn.finish();
      t.foes.push_back(std::move(tf));
    }
    // need is satisfied by foes = [], so the empty list is caught here.
    if (t.foes.empty()) throw Fault{fw, "no foe: a terrain brings at least one"};
    n.finish();
    b.terrains.push_back(std::move(t));
  }
  for (auto& entry : top.named("spell")) {
    const std::string& id = entry.first;
    Node& n = entry.second;
    if (!isId(id)) throw Fault{n.where(), "not an id (lower-case letters, digits, _ and -)"};
    Spell sp;
    sp.id = id;
    sp.where = n.where();
    sp.name = n.needText("name", nameChars);
    sp.mp = n.integer("mp", 0, 999, 0);
    sp.effect = n.word("effect", {"damage", "heal"}, "damage") == "heal" ? Spell::Effect::heal : Spell::Effect::damage;
    sp.power = n.integer("power", 0, 9999, 0);
    sp.perLevel = n.integer("per_level", 0, 999, 0);
    sp.spread = n.integer("spread", 0, 9999, 0);
    sp.battle = n.boolean("battle", true);
    // The default follows the effect, which therefore has to be read first: a healing spell can be
    // used in the field unless the author says no, a damage spell only when the author says yes.
    sp.field = n.boolean("field", sp.effect == Spell::Effect::heal);
    n.finish();
    b.spells.push_back(std::move(sp));
  }
  top.finish();
}

// ---- items.toml

void readItems(Node& top, Reading& r) {
  for (auto& entry : top.named("item")) {
    const std::string& id = entry.first;
    Node& n = entry.second;
    if (!isId(id)) throw Fault{n.where(), "not an id (lower-case letters, digits, _ and -)"};
    Item it;
    it.id = id;
    it.where = n.where();
    it.name = n.needText("name", nameChars);
    // Read before the other keys, since it decides which of them are allowed and what sell
    // defaults to.
    std::string kind = n.word("kind", {"use", "weapon", "armour", "key"}, "use");
    it.kind = kind == "weapon" ? Item::Kind::weapon
              : kind == "armour" ? Item::Kind::armour
              : kind == "key"    ? Item::Kind::key
                                 : Item::Kind::use;
    it.price = n.integer("price", 0, 99999, 0);
    // What each kind has: a key of another kind is a fault, not ignored.
    auto only = [&](const char* k, Item::Kind wanted, const char* words) {
      if (n.has(k) && it.kind != wanted) n.fault(k, std::string("only a ") + words + " has it, not a " + kind + " item");
    };
    if (n.has("sell") && it.kind == Item::Kind::key) n.fault("sell", "a key item cannot be sold");
    // Half the price, rounded down, unless written: a price of 25 gives 12. A key item gets 0.
    it.sell = n.integer("sell", 0, 99999, it.kind == Item::Kind::key ? 0 : it.price / 2);
    only("hp", Item::Kind::use, "use item");
    only("mp", Item::Kind::use, "use item");
    only("battle", Item::Kind::use, "use item");
    only("attack", Item::Kind::weapon, "weapon");
    only("defence", Item::Kind::armour, "armour");
    it.hp = n.integer("hp", 0, 9999, 0);
    it.mp = n.integer("mp", 0, 9999, 0);
    // The default applies to each kind, so battle is true for a weapon or a key as well and has to
    // be read together with kind.
    it.battle = n.boolean("battle", true);
    it.attack = n.integer("attack", 0, 999, 0);
    it.defence = n.integer("defence", 0, 999, 0);
    n.finish();
    r.d.items.push_back(std::move(it));
  }
  top.finish();
}

// ---- villages.toml

// A link record's key: its columns 1-8, trailing blanks removed.
void checkRecord(const std::string& record, const Node& n) {
  // The empty name is tested first, because record[0] and back() need a character to look at.
  if (record.empty() || record.size() > 8 || !showableText(record) || record[0] == ' ' || record.back() == ' ')
    throw Fault{n.where(), "not a link record's name (1 to 8 printable characters, no blank first or last)"};
}

std::vector<std::string> flagList(Node& n, const std::string& k, Reading& r, bool used) {
  std::vector<std::string> flags = n.ids(k);
  for (std::size_t i = 0; i < flags.size(); ++i) {
    // A flag in a condition is kept with its place for a later warning; one that is set just joins
    // the known flags. They are compared after all files, as the setter may stand further down or
    // in another file.
    if (used) r.flagUses.push_back({flags[i], n.elementWhere(k, i)});
    else r.flagsSet.insert(flags[i]);
  }
  return flags;
}

std::map<std::string, int> itemCounts(Node& n, const std::string& k, Reading& r) {
  std::map<std::string, int> c = n.counts(k, 1, 99);
  for (const auto& entry : c) r.refs.push_back({Ref::item, entry.first, n.entryWhere(k, entry.first), std::nullopt});
  return c;
}

Words readWords(Node& n, Reading& r) {
  Words w;
  w.where = n.where();
  w.ifSet = flagList(n, "if", r, true);
  w.unlessSet = flagList(n, "unless", r, true);
  w.has = n.ids("has");
  for (std::size_t i = 0; i < w.has.size(); ++i)
    r.refs.push_back({Ref::item, w.has[i], n.elementWhere("has", i), std::nullopt});
  n.need("lines");
  Where lw = n.whereOf("lines");
  w.lines = n.texts("lines", 3, lineChars);
  // need accepted the key, but it may hold an empty array.
  if (w.lines.empty()) throw Fault{lw, "no line: words say 1 to 3"};
  w.set = flagList(n, "set", r, false);
  w.give = itemCounts(n, "give", r);
  w.take = itemCounts(n, "take", r);
  n.finish();
  return w;
}

void readVillages(Node& top, Reading& r) {
  for (auto& entry : top.named("village")) {
    const std::string& record = entry.first;
    Node& n = entry.second;
    checkRecord(record, n);
    Village v;
    v.record = record;
    v.where = n.where();
    v.name = n.needText("name", nameChars);
    v.pictureWhere = n.whereOf("picture");
    v.picture = needPicture(n, "picture");
    v.exitWhere = n.whereOf("exit");
    v.exit = n.cell("exit");
    if (auto in = n.table("inn")) {
      Inn inn;
      inn.price = in->integer("price", 0, 99999, 0);
      std::string rs = in->word("restores", {"hp", "mp", "all"}, "all");
      inn.restores = rs == "hp" ? Inn::Restores::hp : rs == "mp" ? Inn::Restores::mp : Inn::Restores::all;
      in->finish();
      v.inn = inn;
    }
    if (auto sh = n.table("shop")) {
      Shop shop;
      sh->need("items");
      Where iw = sh->whereOf("items");
      shop.items = sh->ids("items");
      if (shop.items.empty()) throw Fault{iw, "no item: a shop sells at least one"};
      for (std::size_t i = 0; i < shop.items.size(); ++i)
        r.refs.push_back({Ref::item, shop.items[i], sh->elementWhere("items", i), std::nullopt});
      shop.buys = sh->boolean("buys", false);
      sh->finish();
      v.shop = shop;
    }
    for (Node& tn : n.tables("travel")) {
      Travel t;
      t.where = tn.where();
      t.to = tn.needText("to", 8);
      // The destination may be a village further down the file, so it is checked only after the
      // reading.
      r.refs.push_back({Ref::village, t.to, tn.whereOf("to"), std::nullopt});
      t.text = tn.needText("text", lineChars);
      t.price = tn.integer("price", 0, 99999, 0);
      tn.finish();
      v.travel.push_back(std::move(t));
    }
    for (Node& pn : n.tables("person")) {
      Person p;
      p.where = pn.where();
      p.name = pn.needText("name", nameChars);
      pn.need("words");
      for (Node& wn : pn.tables("words")) p.words.push_back(readWords(wn, r));
      pn.finish();
      v.people.push_back(std::move(p));
    }
    n.finish();
    r.d.villages.push_back(std::move(v));
  }
  std::set<std::string> villageRecords;
  // Filled when all villages are in, so a boss is checked against each of them wherever it stands
  // in the file. Villages and bosses are both looked up by link record, and one record cannot mean
  // both.
  for (const auto& v : r.d.villages) villageRecords.insert(v.record);
  for (auto& entry : top.named("boss")) {
    const std::string& record = entry.first;
    Node& n = entry.second;
    checkRecord(record, n);
    if (villageRecords.count(record)) throw Fault{n.where(), "\"" + record + "\" is a village too"};
    Boss b;
    b.record = record;
    b.where = n.where();
    n.need("foe");
    b.foe = n.id("foe");
    r.refs.push_back({Ref::foe, b.foe, n.whereOf("foe"), std::nullopt});
    b.backdropWhere = n.whereOf("backdrop");
    b.backdrop = backdropName(n, "backdrop");
    n.need("flag");
    b.flag = n.id("flag");
    // Counts as set, so words may wait for the boss's fall without a warning.
    r.flagsSet.insert(b.flag);
    b.exitWhere = n.whereOf("exit");
    b.exit = n.cell("exit");
    b.before = n.texts("before", 4, lineChars);
    b.after = n.texts("after", 4, lineChars);
    n.finish();
    r.d.bosses.push_back(std::move(b));
  }
  top.finish();
}

// ---- scenes.toml

void readScenes(Node& top, Reading& r) {
  // The order written matters: runCinema takes scene N as element N - 1.
  for (Node& n : top.tables("scene")) {
    Scene sc;
    sc.where = n.where();
    sc.pictureWhere = n.whereOf("picture");
    sc.picture = needPicture(n, "picture");
    sc.lines = n.texts("lines", 4, lineChars);
    // Seconds become frames at 70 a second, rounded to the nearest: 6 gives 420 and 0.5 gives 35.
    sc.frames = static_cast<int>(std::lround(n.number("seconds", 0, 600, 6.0) * 70));
    n.finish();
    r.d.scenes.push_back(std::move(sc));
  }
  top.finish();
}

using FileReader = void (*)(Node&, Reading&);

// A syntax error of toml11 in one line: its first line without the
// function's name.
std::string syntaxWords(const toml::syntax_error& e) {
  std::string s = e.what();
  // Keeps the first line only, then strips the prefixes: "[error] toml::parse_key: bad key"
  // becomes "bad key".
  s = s.substr(0, s.find('\n'));
  if (s.rfind("[error] ", 0) == 0) s.erase(0, 8);
  if (s.rfind("toml::", 0) == 0) {
    std::size_t colon = s.find(": ");
    if (colon != std::string::npos) s.erase(0, colon + 2);
  }
  return s;
}

// One file: parsed, then read by its reader. A fault ends it.
void readFile(const std::string& name, const std::string& text, FileReader reader, Reading& r) {
  try {
    // Lines count from 1, so 0 can mean that nothing was found. This check and the next come
    // before the parser because they keep from it texts it cannot cope with.
    if (int line = notUtf8(text)) throw Fault{{name, line, ""}, "not UTF-8 text"};
    std::string deep;
    if (int line = tooDeep(text, deep)) throw Fault{{name, line, ""}, deep};
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') ends.push_back(i);
    lineEnds = &ends;
    // ends is local, so the pointer to it must be gone before this block is left, also when a
    // Fault is thrown. The destructor sees to it on each way out.
    struct Forget {
      ~Forget() { lineEnds = nullptr; }
    } forget;
    std::istringstream in(text);
    toml::value top;
    try {
      top = toml::parse(in, name);
    } catch (const toml::syntax_error& e) {
      // The handlers go from the most special type to the most general, as the first match wins.
      // Each turns its error into a Fault, which leaves for the outer handler.
      throw Fault{{name, static_cast<int>(e.location().line()), ""}, syntaxWords(e)};
    } catch (const toml::exception& e) {
      throw Fault{{name, static_cast<int>(e.location().line()), ""}, syntaxWords(toml::syntax_error(e.what(), e.location()))};
    } catch (const std::exception& e) {
      throw Fault{{name, 0, ""}, e.what()};
    }
    Node node(top, name, "");
    reader(node, r);
  } catch (const Fault& f) {
    // What the reader stored before the fault stays in the Description, so a caller must go by the
    // result and not by what is filled in.
    r.faults.push_back({f.where, f.what, false});
    // What this file defines is not known: references to it are not judged.
    if (name == "battles.toml") r.failedKinds.insert({Ref::foe, Ref::spell});
    if (name == "items.toml") r.failedKinds.insert(Ref::item);
    if (name == "villages.toml") r.failedKinds.insert(Ref::village);
  }
}

// How one file is had: its text, or missing, or a fault said.
enum class Got { text, missing, fault };
using FileSource = std::function<Got(const std::string& name, std::string& text, std::string& problem)>;

Got fromGameLookup(const std::string& name, std::string& text, std::string& problem) {
  // Reads one byte past the limit, so that a file of exactly the largest size can be told from one
  // that is larger.
  FileResult res = readGameFile(name, text, largestDescriptionFile + 1);
  if (res.fault == FileFault::fileNotFound) return Got::missing;
  if (!res.ok()) {
    problem = "cannot be read: " + res.reason;
    return Got::fault;
  }
  if (text.size() > largestDescriptionFile) {
    problem = "larger than 1 MiB: refused";
    return Got::fault;
  }
  return Got::text;
}

Got fromFolder(const std::string& folder, const std::string& name, std::string& text, std::string& problem) {
  namespace fs = std::filesystem;
  std::string path = (fs::path(folder) / name).string();
  std::error_code ec;
  // symlink_status looks at the link itself, so a link counts as present even when its target is
  // gone, and reading it then decides.
  if (!fs::exists(fs::symlink_status(path, ec))) {
    // One of another letter case, as the game finds its files.
    path.clear();
    // The error code form does not throw: a folder that cannot be listed ends the loop, and the
    // file counts as missing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (sameFoldedName(it->path().filename().string(), name)) {
        path = it->path().string();
        break;
      }
    if (path.empty()) return Got::missing;
  }
  FileResult res = readOptionFile(path, "the description", largestDescriptionFile, text);
  // The file may have gone between the look and the reading; that is treated as never having been
  // there.
  if (res.fault == FileFault::fileNotFound) return Got::missing;
  if (!res.ok()) {
    problem = res.reason;
    return Got::fault;
  }
  return Got::text;
}

// Runs parallel to descriptionFiles: readers[i] reads descriptionFiles[i], so a change of order or
// number must be made in both.
const FileReader readers[] = {readGame, readBattles, readItems, readVillages, readScenes};

void checkReferences(Reading& r) {
  const Description& d = r.d;
  std::map<std::string, const Item*> items;
  std::set<std::string> foes, spells, villages;
  for (const auto& it : d.items) items[it.id] = &it;
  for (const auto& f : d.battles.foes) foes.insert(f.id);
  for (const auto& sp : d.battles.spells) spells.insert(sp.id);
  for (const auto& v : d.villages) villages.insert(v.record);
  const char* kindWords[] = {"item", "foe", "spell", "village"};
  for (const Ref& ref : r.refs) {
    // Otherwise one syntax error in items.toml would bring a "no item" for each reference to an
    // item and bury the real fault.
    if (r.failedKinds.count(ref.kind)) continue;
    bool known = false;
    switch (ref.kind) {
      case Ref::item: {
        auto found = items.find(ref.id);
        const Item* it = found == items.end() ? nullptr : found->second;
        known = it != nullptr;
        if (it && ref.itemKind && it->kind != *ref.itemKind) {
          r.faults.push_back({ref.where,
                              "\"" + ref.id + "\" is not " + (*ref.itemKind == Item::Kind::weapon ? "a weapon" : "an armour"),
                              false});
          // Goes on to the next reference: the item exists, so the "no item" message below would
          // be wrong.
          continue;
        }
        break;
      }
      case Ref::foe: known = foes.count(ref.id) > 0; break;
      case Ref::spell: known = spells.count(ref.id) > 0; break;
      case Ref::village: known = villages.count(ref.id) > 0; break;
    }
    if (!known) r.faults.push_back({ref.where, std::string("no ") + kindWords[ref.kind] + " \"" + ref.id + "\"", false});
  }
  // The closing true makes these warnings. They do not turn the result of readAll to false.
  for (const auto& [flag, where] : r.flagUses)
    if (!r.flagsSet.count(flag))
      r.faults.push_back({where, "the flag \"" + flag + "\" is never set (by words' set, a boss or the start)", true});
}

bool readAll(const FileSource& source, const std::string& folderName, Description& out,
             std::vector<Finding>& faults) {
  out = Description{};
  out.game.name = folderName;
  // The caller's list may already hold findings, and only those added from here on decide the
  // result.
  std::size_t before = faults.size();
  Reading r{out, faults, {}, {}, {}, {}};
  for (std::size_t i = 0; i < std::size(descriptionFiles); ++i) {
    std::string name = descriptionFiles[i], text, problem;
    Got got = source(name, text, problem);
    // No file is not a fault; its part of the Description keeps the defaults. References to what
    // it might have defined are still judged and reported.
    if (got == Got::missing) continue;
    if (got == Got::fault) {
      faults.push_back({{name, 0, ""}, problem, false});
      continue;
    }
    readFile(name, text, readers[i], r);
  }
  checkReferences(r);
  return std::none_of(faults.begin() + static_cast<std::ptrdiff_t>(before), faults.end(),
                      [](const Finding& f) { return !f.warning; });
}

std::string folderNameOf(const std::string& folder) {
  std::filesystem::path p(folder.empty() ? gameDirectory() : folder);
  std::string name = p.filename().string();
  // A path with a slash at its end has an empty last part: "games/quest/" gives "quest" through
  // its parent.
  if (name.empty() || name == ".") name = p.parent_path().filename().string();
  if (name.empty() || name == "." ) {
    std::error_code ec;
    // A bare "." has no parent to ask, so the path is made absolute first.
    name = std::filesystem::weakly_canonical(p, ec).filename().string();
  }
  return name;
}

bool isRunningGame(const std::string& folder) {
  if (gameDirectory().empty()) return false;
  if (folder.empty()) return true;
  std::error_code ec;
  // Compares the folders themselves, so another spelling of the same path still counts. With the
  // error code, a folder that does not exist gives false instead of an exception.
  return std::filesystem::equivalent(folder, gameDirectory(), ec);
}

FileSource sourceOf(const std::string& folder) {
  if (isRunningGame(folder)) return fromGameLookup;
  // folder is captured by copy, since the returned function outlives this call.
  return [folder](const std::string& name, std::string& text, std::string& problem) {
    return fromFolder(folder, name, text, problem);
  };
}

}  // namespace

// The pointer leads into the Description's own vector, so it is good only while that vector is
// unchanged and alive. This holds for the lookups below as well, and nullptr means that nothing
// has the id.
const Foe* Description::foe(const std::string& id) const {
  for (const auto& f : battles.foes)
    if (f.id == id) return &f;
  return nullptr;
}
const Item* Description::item(const std::string& id) const {
  for (const auto& i : items)
    if (i.id == id) return &i;
  return nullptr;
}
const Spell* Description::spell(const std::string& id) const {
  for (const auto& s : battles.spells)
    if (s.id == id) return &s;
  return nullptr;
}
const Village* Description::village(const std::string& record) const {
  for (const auto& v : villages)
    if (v.record == record) return &v;
  return nullptr;
}
const Boss* Description::boss(const std::string& record) const {
  for (const auto& b : bosses)
    if (b.record == record) return &b;
  return nullptr;
}
const Terrain* Description::terrain(const std::string& backdrop) const {
  for (const auto& t : battles.terrains)
    if (sameFoldedName(t.backdrop, backdrop)) return &t;
  return nullptr;
}

bool readDescription(const std::string& gameFolder, Description& out, std::vector<Finding>& faults) {
  return readAll(sourceOf(gameFolder), folderNameOf(gameFolder), out, faults);
}

// The set must live until this is called again with nullptr, since each take writes into it.
void recordKeysAsked(std::set<std::string>* into) { keysAsked = into; }

bool readDescriptionTexts(const std::map<std::string, std::string>& files, const std::string& folderName,
                          Description& out, std::vector<Finding>& faults) {
  auto fromTexts = [&files](const std::string& name, std::string& text, std::string&) {
    // The names must match exactly here; the search without regard to letter case is done for
    // folders only.
    auto it = files.find(name);
    if (it == files.end()) return Got::missing;
    text = it->second;
    return Got::text;
  };
  return readAll(fromTexts, folderName, out, faults);
}

bool hasDescriptionFiles(const std::string& gameFolder) {
  FileSource source = sourceOf(gameFolder);
  for (const char* name : descriptionFiles) {
    std::string text, problem;
    // A file that is there but cannot be used counts as well, so a faulty description is still
    // taken for one.
    if (source(name, text, problem) != Got::missing) return true;
  }
  return false;
}

GameInfo readGameInfo(const std::string& gameFolder) {
  GameInfo info;
  info.name = folderNameOf(gameFolder);
  std::string text, problem;
  // Whatever goes wrong from here on is not reported: the caller gets the folder's name and those
  // fields that could be read.
  if (sourceOf(gameFolder)("game.toml", text, problem) != Got::text) return info;
  try {
    std::istringstream in(text);
    toml::value top = toml::parse(in, "game.toml");
    if (!top.is_table() || !top.contains("game") || !top.at("game").is_table()) return info;
    const toml::value& g = top.at("game");
    auto field = [&](const char* k, std::string& into) {
      // A value of another type, or one the font cannot show, is passed over and leaves the field
      // as it was.
      if (g.contains(k) && g.at(k).is_string() && showableText(g.at(k).as_string().str)) into = g.at(k).as_string().str;
    };
    field("name", info.name);
    field("author", info.author);
    field("version", info.version);
  } catch (const std::exception&) {
  }
  // An empty string passes the field test and can replace the folder's name, which is put back
  // here.
  if (info.name.empty()) info.name = folderNameOf(gameFolder);
  return info;
}
