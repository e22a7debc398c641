// The clock, the random generator and the conversion of reals to integers.
#pragma once

#include <cstdint>

float clockSeconds();        // seconds since midnight, single precision
void seedRandom(double x);   // the game passes a clock value
float randomUnit();          // [0, 1), a multiple of 2^-24
int16_t toInteger(double x); // nearest, halves to even; "Overflow" outside 16 bits

// A random choice of 0..n, the two ends half as likely.
inline int16_t randomChoice(int n) { return toInteger(static_cast<double>(randomUnit()) * n); }
