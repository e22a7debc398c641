/*
 * Draws text as pixels into the PC's screen and cuts long text into lines that fit. Details go
 * through wrapWords and then write, which sets the colours and hands the bytes one by one to put.
 * The cursor is kept between calls, so each message goes on where the last one stopped.
 */
#include "hosts/window/textconsole.h"

#include <algorithm>

#include "pc/machine.h"
#include "pc/romfont.h"

namespace {
constexpr int columns = 40, rows = 25;
}

void TextConsole::put(Machine& pc, uint8_t c) {
  if (c == '\r') {
    column_ = 0;
    return;
  }
  uint8_t* s = pc.screen();
  // The wrap waits for the next character: after 40 characters column_ is 40 and row_ unchanged,
  // so a full bottom row does not scroll until more comes. A line feed alone keeps the column.
  if (c == '\n' || column_ >= columns) {
    if (c != '\n') column_ = 0;
    if (++row_ == rows) {
      std::copy(s + screenWidth * 8, s + pageBytes, s);
      std::fill(s + pageBytes - screenWidth * 8, s + pageBytes, 0);
      row_ = rows - 1;
    }
    if (c == '\n') return;
  }
  // Codes from 128 up take the glyph 128 places lower: 0xC1 is drawn as 0x41.
  const uint8_t* glyph = romFont8x8 + 8 * (c & 127);
  for (int j = 0; j < 8; ++j)
    for (int b = 0; b < 8; ++b)
      s[(row_ * 8 + j) * screenWidth + column_ * 8 + b] = (glyph[j] & (0x80 >> b)) ? 15 : 0;
  ++column_;
  pc.noteDrawn();
}

void TextConsole::write(Machine& pc, std::string_view text) {
  pc.dacWriteIndex(0);
  for (int i = 0; i < 3; ++i) pc.dacWrite(0);
  pc.dacWriteIndex(15);
  for (int i = 0; i < 3; ++i) pc.dacWrite(63);
  for (char c : text) put(pc, static_cast<uint8_t>(c));
}

void TextConsole::writeDetail(Machine& pc, std::string_view detail) {
  std::string text;
  // A line of the full width moves the cursor on by itself.
  for (const auto& line : wrapWords(detail, columns))
    text += line + (line.size() < static_cast<std::size_t>(columns) ? "\r\n" : "");
  write(pc, text);
}

std::vector<std::string> wrapWords(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string current;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(i, end - i);
    i = end;
    while (!word.empty()) {
      std::size_t used = current.empty() ? 0 : current.size() + 1;
      // used counts the joining blank: at width 40, a current line of 38 leaves room for 1
      // character, a full one for 0.
      std::size_t room = used >= width ? 0 : width - used;
      if (word.size() <= room) {
        if (!current.empty()) current += ' ';
        current += word;
        word = {};
      } else if (current.empty()) {
        lines.emplace_back(word.substr(0, width));
        word.remove_prefix(width);
      } else {
        lines.push_back(current);
        current.clear();
      }
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}
