#!/bin/sh
# Installs rpgpc into a fresh prefix and builds the example program against
# it through pkg-config, as an author of a sibling program would.
# Arguments: BUILD_DIR PREFIX EXAMPLE_SOURCE OUTPUT [EXTRA_CFLAGS]
set -eu
build=$1 prefix=$2 source=$3 output=$4 extra=${5:-}
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" --component rpgpc >/dev/null
test -f "$prefix/include/rpgpc.h"
pc=$(find "$prefix" -name rpgpc.pc)
test -n "$pc"
PKG_CONFIG_PATH=$(dirname "$pc")
export PKG_CONFIG_PATH
libdir=$(pkg-config --variable=libdir rpgpc)
test -f "$libdir/librpgpc.a"
test -f "$libdir/librpgpc.so"
# Shared, found at run time through its folder; and static.
# shellcheck disable=SC2046,SC2086
cc -Wall -Wextra -Werror $extra "$source" $(pkg-config --cflags --libs rpgpc) \
  -Wl,-rpath,"$libdir" -o "$output"
# shellcheck disable=SC2046,SC2086
cc -Wall -Wextra -Werror $extra "$source" $(pkg-config --cflags rpgpc) "$libdir/librpgpc.a" \
  -o "$output-static"
