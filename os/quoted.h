// Text from outside (an option's value, a line of a settings file or a
// script) as a message shows it, so that a message is one line of plain
// text whatever the bytes were.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// In double quotes; a quote and a backslash after a backslash, every byte
// outside printable ASCII as \xHH (as the trace writes them); cut after
// limit bytes with "..." and the whole length.
std::string quoted(std::string_view text, std::size_t limit = 80);
