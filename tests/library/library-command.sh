#!/bin/sh
# Drives nivlet-library on a fresh folder and checks what it reports.
. "$(dirname "$0")/scratch-library.sh"
out=$(lib open)
# The schema version a new library gets; the library's own tests check it is the current one.
version=$(echo "$out" | sed -n 's/^library: version \([1-9][0-9]*\)$/\1/p')
[ -n "$version" ] || fail "open: $out"
echo "$out" | grep -q '^  documents: 0 rows$' || fail "open tables: $out"

out=$(lib backups)
echo "$out" | grep -q '^no backups' || fail "empty list: $out"

out=$(lib backup)
name=$(echo "$out" | sed -n "s/^made \(library-[0-9T]*Z-v$version\.sqlite\) .*/\1/p")
[ -n "$name" ] || fail "backup: $out"
[ -f "$folder/lib/Backups/$name" ] || fail "no file $name"

out=$(lib backups)
echo "$out" | grep -q "^$name " || fail "list: $out"

out=$(lib restore "$name")
echo "$out" | grep -q "^restored $name$" || fail "restore: $out"

if lib restore "library-../../etc.sqlite" 2>/dev/null; then
    fail "restored a name outside the backups"
fi
if lib frobnicate 2>/dev/null; then fail "unknown command accepted"; fi

printf 'not a database' > "$folder/lib/library.sqlite"
rm -f "$folder/lib/library.sqlite-wal" "$folder/lib/library.sqlite-shm"
if err=$(lib open 2>&1); then fail "damaged library opened"; fi
echo "$err" | grep -q "The library cannot be read and is left as it was" || fail "damaged: $err"
[ "$(cat "$folder/lib/library.sqlite")" = "not a database" ] || fail "damaged file changed"

# A library emptied beside its dated copies is refused, and the copies are named.
: > "$folder/lib/library.sqlite"
lib backups | grep -q "^$name " || fail "copy not listed"
if err=$(lib open 2>&1); then fail "emptied library opened"; fi
echo "$err" | grep -q "The library cannot be read and is left as it was" || fail "emptied: $err"
echo "$err" | grep -q "^  $name  version $version$" || fail "copies not named: $err"
[ ! -s "$folder/lib/library.sqlite" ] || fail "emptied library written"

# Plain sentences for what cannot be a library.
mkdir -p "$folder/pipe" "$folder/dir/library.sqlite"
mkfifo "$folder/pipe/library.sqlite"
mkdir "$folder/dangling" && ln -s "$folder/nowhere" "$folder/dangling/library.sqlite"
for case in "pipe:is a named pipe, not a library file" "dir:is a folder, not a library file" \
    "dangling:is a symbolic link; the library is opened only as a plain file, never through a link"; do
    if err=$("$tool" --library "$folder/${case%%:*}" open 2>&1); then fail "${case%%:*} opened"; fi
    echo "$err" | grep -q "library.sqlite ${case#*:}$" || fail "${case%%:*}: $err"
done
if err=$("$tool" --library "" open 2>&1); then fail "an empty --library was taken"; fi
echo "$err" | grep -q "^nivlet-library: --library needs the path of a folder" || fail "empty --library: $err"

# A backup that fails says so on its own line.
mkdir "$folder/nobackups"
"$tool" --library "$folder/nobackups" open >/dev/null
: > "$folder/nobackups/Backups"
if out=$("$tool" --library "$folder/nobackups" backup 2>&1); then fail "backup into a file: $out"; fi
echo "$out" | grep -q "^nivlet-library: " || fail "backup error: $out"
echo "$out" | grep -q "made" && fail "backup error after 'made': $out"

# Titles and names are printed with their control characters escaped.
odd=$(printf 'bell\033[31mred\tline')
printf 'The bell rings red.\n' >"$folder/$odd.txt"
out=$("$tool" --library "$folder/nobackups" import "$folder/$odd.txt")
echo "$out" | grep -q '^imported bell\\x1B\[31mred\\x09line (4 words)$' || fail "escaped title: $out"
if printf '%s' "$out" | grep -q "$(printf '\033')"; then fail "raw escape printed: $out"; fi
echo ok
