// The window's console: text on the PC's screen as the video BIOS writes it
// in mode 13h, 40 columns and 25 rows of the 8 x 8 ROM font in colour 15 on
// 0, scrolling up at the bottom. The fatal error's message and details are
// shown so, over whatever picture was there. No SDL here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Machine;

class TextConsole {
 public:
  // At the cursor: CR goes to the line's start, LF one line down, and a
  // full line goes on in the next. Registers 0 and 15 are made black and
  // white first, so that the text can be read whatever the palette was.
  void write(Machine& pc, std::string_view text);
  // Details wrapped at blanks to the console's width, each line on its own.
  void writeDetail(Machine& pc, std::string_view detail);

 private:
  void put(Machine& pc, uint8_t c);
  int column_ = 0, row_ = 0;
};

// Text cut into lines of at most width characters at blanks; a word longer
// than a line is cut where the line ends.
std::vector<std::string> wrapWords(std::string_view text, std::size_t width);
