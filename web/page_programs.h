// The programs linked into the page (the build makes page_programs.cpp).
#pragma once

#include "hosts/page/linked_programs.h"

// For the page's hosts, which run them.
LinkedPrograms pagePrograms();
