/* The channel's round trip: draws one row and waits for the retrace, as
   many times as its argument says. */
#include <stdlib.h>
#include <string.h>

#include "rpgpc.h"

int main(int argc, char **argv) {
  long n = argc > 1 ? strtol(argv[1], NULL, 10) : 10000, i;
  if (rpgpc_attach() != 0) return 1;
  for (i = 0; i < n; ++i) {
    memset(rpgpc_screen() + (i % 200) * 320, (int)(i & 255), 320);
    rpgpc_drawn();
    rpgpc_wait_in_retrace();
  }
  return 0;
}
