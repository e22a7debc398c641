/* A program that ends the ways a C program ends, as the page's build
   compiles it (exit and atexit renamed): "exit" waits a frame and calls
   exit(3) from a helper, "poll" polls the keyboard until the game is gone,
   anything else returns 4 from main. An atexit function answers "Bye" in
   the hand-off file of its current directory, the game directory. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rpgpc.h"

static void answer(void) {
  FILE *f = fopen("temp.loc", "wb");
  if (!f) return;
  fputs("Bye\r\n", f);
  fclose(f);
}

static void leave(int status) {
  rpgpc_wait_retrace_start();
  exit(status);
}

int main(int argc, char **argv) {
  const char *how = argc > 1 ? argv[1] : "";
  char key[2];
  if (rpgpc_attach() != 0) return 2;
  atexit(answer);
  if (strcmp(how, "exit") == 0) leave(3);
  if (strcmp(how, "poll") == 0)
    for (;;) rpgpc_poll_key(key);
  return 4;
}
