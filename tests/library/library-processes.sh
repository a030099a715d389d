#!/bin/sh
# Two and then three processes on one library file at once: imports, saves, searches and
# backups side by side. Afterwards the file must pass SQLite's and the full-text indexes'
# integrity checks, and every save that reported success must be in it.
. "$(dirname "$0")/scratch-library.sh"
worker=$2
lib=$folder/lib

# Starts the worker in the background and waits until it prints WORD: worker COMMAND ARGUMENT WORD.
start_worker() {
    "$worker" "$1" "$lib" "$2" >"$folder/$1.out" &
    started=$!
    while ! grep -q "$3" "$folder/$1.out"; do
        kill -0 "$started" 2>/dev/null || fail "the worker did not get to $3"
        sleep 0.1
    done
}

mkdir "$folder/md" "$folder/txt"
for i in $(seq 1 150); do
    printf '# Alpha %s\n\nThe river alpha passes stone %s on its way to the sea.\n' "$i" "$i" >"$folder/md/alpha-$i.md"
    printf 'Beta %s\n\nThe river beta passes stone %s on its way to the sea.\n' "$i" "$i" >"$folder/txt/beta-$i.txt"
done
lib open >/dev/null

# Two processes: an import beside a stream of searches.
lib import "$folder"/md/*.md >"$folder/md.out" 2>"$folder/md.err" &
importer=$!
searches=0
while kill -0 "$importer" 2>/dev/null; do
    lib search river stone >/dev/null || fail "search beside an import"
    searches=$((searches + 1))
done
wait "$importer" || fail "import beside searches: $(cat "$folder/md.err")"

# Three writers: an import, a worker saving, and backups, with searches between them.
lib import "$folder"/txt/*.txt >"$folder/txt.out" 2>"$folder/txt.err" &
importer=$!
"$worker" save "$lib" gamma 150 >"$folder/gamma.out" 2>"$folder/gamma.err" &
saver=$!
while kill -0 "$importer" 2>/dev/null || kill -0 "$saver" 2>/dev/null; do
    lib backup >/dev/null || fail "backup beside two writers"
    lib search river >/dev/null || fail "search beside two writers"
done
wait "$importer" || fail "import beside a worker: $(cat "$folder/txt.err")"
wait "$saver" || fail "worker beside an import: $(cat "$folder/gamma.err")"

out=$("$worker" check "$lib") || fail "checks: $out"
[ "$out" = ok ] || fail "checks: $out"
"$worker" titles "$lib" | sort >"$folder/titles"
{
    sed -n 's/^imported \(.*\) ([0-9]* words)$/\1/p' "$folder/md.out" "$folder/txt.out"
    sed -n 's/^saved //p' "$folder/gamma.out"
} | sort >"$folder/saved"
[ "$(wc -l <"$folder/saved")" -eq 450 ] || fail "$(wc -l <"$folder/saved") saves reported, not 450"
missing=$(comm -23 "$folder/saved" "$folder/titles")
[ -z "$missing" ] || fail "saved but missing: $missing"

# A save behind another process's long write gives up after the busy wait; the command
# says so and tries once more, which succeeds once the write is over.
start_worker write "$folder/release" writing
writer=$started
printf '# Delta\n\nThe river delta waits its turn.\n' >"$folder/delta.md"
lib import "$folder/delta.md" >"$folder/delta.out" 2>&1 &
importer=$!
while ! grep -q "the library is busy with another program's work; trying once more" "$folder/delta.out"; do
    kill -0 "$importer" 2>/dev/null || fail "no retry: $(cat "$folder/delta.out")"
    sleep 0.1
done
touch "$folder/release"
wait "$importer" || fail "import behind a long write: $(cat "$folder/delta.out")"
grep -q "^imported Delta " "$folder/delta.out" || fail "not imported after the retry: $(cat "$folder/delta.out")"
wait "$writer" || fail "the long write failed"

# A restore is refused while another process has the library open, and nothing moves.
name=$(basename "$(ls "$lib"/Backups/library-*.sqlite | head -n 1)")
[ "$name" != "library-*.sqlite" ] || fail "no backup was made"
start_worker hold 30 holding
holder=$started
if err=$(lib restore "$name" 2>&1); then fail "restored while another process held it"; fi
echo "$err" | grep -q "The library is open in another program, so it was not restored" || fail "refusal: $err"
[ -z "$(ls -A "$lib"/Backups | grep '^replaced-' || true)" ] || fail "files moved by a refused restore"
kill "$holder"
wait "$holder" || true
out=$(lib restore "$name") || fail "restore once the library was free: $out"
out=$("$worker" check "$lib") || fail "checks after the restore: $out"
echo ok
