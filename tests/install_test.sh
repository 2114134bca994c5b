#!/bin/sh
# Installs the build into a scratch prefix and builds the default gear with the installed command:
# bin/spurgear must find lib/libspurwork.so and its own libraries without the build tree.
# Usage: install_test.sh CMAKE BUILD_DIR. The prefix goes under TMPDIR and is removed, pass or fail.
set -u
cmake=$1
build=$2

prefix=$(mktemp -d "${TMPDIR:-/tmp}/spurgear_install_XXXXXX") || exit 1
trap 'rm -rf "$prefix"' EXIT
trap 'exit 1' HUP INT TERM

fail() {
    echo "install test: $*" >&2
    exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1 || { cat "$prefix/install.log" >&2; fail "cmake --install failed"; }
for file in bin/spurgear lib/libspurwork.so; do
    [ -f "$prefix/$file" ] || fail "$file was not installed"
done

# The installed command's own libraries come from the prefix, not the build tree.
ldd "$prefix/bin/spurgear" >"$prefix/ldd.txt" 2>&1 || fail "ldd failed: $(cat "$prefix/ldd.txt")"
if grep 'libspurgear_' "$prefix/ldd.txt" | grep -v -F -e "=> $prefix/bin/../lib/" -e "=> $prefix/lib/" >&2; then
    fail "libraries above resolve outside the prefix"
fi

mkdir "$prefix/out"
"$prefix/bin/spurgear" --system 2 -o "$prefix/out/g.step" </dev/null >"$prefix/out.txt" 2>"$prefix/err.txt"
status=$?
[ "$status" -eq 0 ] || fail "spurgear exited $status: $(cat "$prefix/err.txt")"
[ "$(head -c 13 "$prefix/out/g.step")" = "ISO-10303-21;" ] || fail "no STEP written at $prefix/out/g.step"
[ -s "$prefix/out/g.json" ] || fail "no summary written beside the STEP"

# Without the installed plug-in the command has nothing else to fall back on.
rm "$prefix/lib/libspurwork.so"
"$prefix/bin/spurgear" --system 2 -o "$prefix/out/h.step" </dev/null >"$prefix/out.txt" 2>"$prefix/err.txt"
status=$?
[ "$status" -eq 3 ] || fail "without lib/libspurwork.so spurgear exited $status, not 3"
[ ! -e "$prefix/out/h.step" ] || fail "a STEP was written without the plug-in"
exit 0
