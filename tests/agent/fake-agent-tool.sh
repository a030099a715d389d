#!/bin/sh
# Stands in for the `claude` and `codex` tools in the registration tests. Every run appends
# its arguments, joined by "|", to ./log beside this script. Registrations are files in
# ./entries holding the add arguments, one a line. By default an add under a name that exists fails
# (as claude does); with a file ./replaces it replaces the entry (as codex does).
# A file ./fail-<verb>-<name> makes that run fail: its first line is the exit status, the
# rest goes to standard error (to standard output with a file ./fail-to-stdout).
# With a file ./get-to-stderr, `mcp get` prints the entry on standard error. `mcp list` prints
# "name: last argument" for each entry, as claude does.
dir=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir/entries"
(IFS='|'; printf '%s\n' "$*") >> "$dir/log"
[ "$1" = "--version" ] && { echo "1.0.0 (fake)"; exit 0; }
[ "$1" = "mcp" ] || exit 64
verb=$2; shift 2
[ "$1" = "--scope" ] && shift 2
name=$1

if [ -f "$dir/fail-$verb-$name" ]; then
    status=$(head -n 1 "$dir/fail-$verb-$name")
    if [ -f "$dir/fail-to-stdout" ]; then tail -n +2 "$dir/fail-$verb-$name"; else tail -n +2 "$dir/fail-$verb-$name" >&2; fi
    exit "$status"
fi

entry="$dir/entries/$name"
case $verb in
get)
    [ -f "$entry" ] || { echo "No MCP server named \"$name\"." >&2; exit 1; }
    if [ -f "$dir/get-to-stderr" ]; then { echo "$name:"; cat "$entry"; } >&2; else echo "$name:"; cat "$entry"; fi ;;
add)
    if [ -f "$entry" ] && [ ! -f "$dir/replaces" ]; then echo "MCP server $name already exists" >&2; exit 1; fi
    printf '  %s\n' "$@" > "$entry"
    echo "Added $name" ;;
list)
    for file in "$dir"/entries/*; do
        [ -f "$file" ] && printf '%s: %s\n' "$(basename "$file")" "$(tail -n 1 "$file" | sed 's/^ *//')"
    done ;;
remove)
    [ -f "$entry" ] || { echo "No MCP server named \"$name\"" >&2; exit 1; }
    rm "$entry"; echo "Removed $name" ;;
*) exit 64 ;;
esac
