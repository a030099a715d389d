#!/bin/sh
# Drives nivlet-library on a fresh folder and checks what it reports.
set -eu
tool=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

out=$("$tool" --library "$folder/lib" open)
echo "$out" | grep -q '^library: version 29$' || fail "open: $out"
echo "$out" | grep -q '^  documents: 0 rows$' || fail "open tables: $out"

out=$("$tool" --library "$folder/lib" backups)
echo "$out" | grep -q '^no backups' || fail "empty list: $out"

out=$("$tool" --library "$folder/lib" backup)
name=$(echo "$out" | sed -n 's/^made \(library-[0-9T]*Z-v29\.sqlite\) .*/\1/p')
[ -n "$name" ] || fail "backup: $out"
[ -f "$folder/lib/Backups/$name" ] || fail "no file $name"

out=$("$tool" --library "$folder/lib" backups)
echo "$out" | grep -q "^$name " || fail "list: $out"

out=$("$tool" --library "$folder/lib" restore "$name")
echo "$out" | grep -q "^restored $name$" || fail "restore: $out"

if "$tool" --library "$folder/lib" restore "library-../../etc.sqlite" 2>/dev/null; then
    fail "restored a name outside the backups"
fi
if "$tool" --library "$folder/lib" frobnicate 2>/dev/null; then fail "unknown command accepted"; fi

printf 'not a database' > "$folder/lib/library.sqlite"
rm -f "$folder/lib/library.sqlite-wal" "$folder/lib/library.sqlite-shm"
if err=$("$tool" --library "$folder/lib" open 2>&1); then fail "damaged library opened"; fi
echo "$err" | grep -q "The library cannot be read and is left as it was" || fail "damaged: $err"
[ "$(cat "$folder/lib/library.sqlite")" = "not a database" ] || fail "damaged file changed"
echo ok
