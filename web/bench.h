// The page's benchmark of walking (see bench.cpp).
#pragma once

// Walks steps steps and hands the figures to the page; the exit status.
int runBench(int steps);
// The map loop in that world in real time, played by the page's keys.
int runWalk();
