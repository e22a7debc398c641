// The small text operations that the record formats are built from. Texts
// are byte strings of up to 32767 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Stores a text into a fixed-width field: cut or padded with blanks.
std::string fixedWidth(const std::string& text, std::size_t width = 12);

std::string substring(const std::string& text, int column, int count);
double parseNumber(const std::string& text);
std::string numberText(int16_t n);
std::string upperCase(const std::string& text);
