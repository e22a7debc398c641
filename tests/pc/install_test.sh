#!/bin/sh
# Installs rpgpc into a fresh prefix and builds the example program against
# it through pkg-config, as an author of a sibling program would; the
# library shows only its rpgpc_ functions, and its version is the header's.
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
# The soname stays 1; the version is the header's.
objdump -p "$libdir/librpgpc.so" | grep -q 'SONAME *librpgpc\.so\.1$'
header=$(sed -n 's/^#define RPGPC_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
  "$prefix/include/rpgpc.h" | paste -sd.)
test "$(pkg-config --modversion rpgpc)" = "$header"
# Only rpgpc_ symbols are exported, rpgpc_attach among them.
nm -D --defined-only "$libdir/librpgpc.so" | awk '{print $3}' > "$output.symbols"
grep -qx rpgpc_attach "$output.symbols"
if grep -v '^rpgpc_' "$output.symbols"; then
  echo "exported beside the rpgpc_ functions: the lines above" >&2
  exit 1
fi
# Each of them one the installed header marks; what the library keeps for
# itself and its tests (the link, the lookup) is not among them.
sed -n 's/^RPGPC_API [^(]*[ *]\(rpgpc_[a-z0-9_]*\)(.*/\1/p' "$prefix/include/rpgpc.h" > "$output.marked"
if grep -vxFf "$output.marked" "$output.symbols"; then
  echo "exported without RPGPC_API in rpgpc.h: the lines above" >&2
  exit 1
fi
# The Python module, with the way to the library.
test -f "$(find "$prefix" -path '*/rpgpc/__init__.py')"
# Shared, found at run time through its folder; and static.
# shellcheck disable=SC2046,SC2086
cc -Wall -Wextra -Werror $extra "$source" $(pkg-config --cflags --libs rpgpc) \
  -Wl,-rpath,"$libdir" -o "$output"
# shellcheck disable=SC2046,SC2086
cc -Wall -Wextra -Werror $extra "$source" $(pkg-config --cflags rpgpc) "$libdir/librpgpc.a" \
  -o "$output-static"
