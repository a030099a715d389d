#!/bin/sh
# Makes projects and folders in a fresh library folder with nivlet-library, files documents
# into them, moves and deletes them, and checks the tree the projects command prints and the
# sentences of refused changes.
. "$(dirname "$0")/scratch-library.sh"
expect() {  # expect NAME EXPECTED ACTUAL
    [ "$2" = "$3" ] || fail "$1: expected
$2
got
$3"
}
refused() {  # refused SENTENCE COMMAND...
    sentence=$1
    shift
    if out=$(lib "$@" 2>&1); then fail "not refused: $*"; fi
    expect "refused $*" "nivlet-library: $sentence" "$out"
}

# The listing without the ids of projects and folders (ProjectNamesTest checks those).
projects() { lib projects | sed -E 's/^(.*(\)|\/))  [0-9A-F-]{36}$/\1/'; }

printf 'The moon pulls the sea.\n' > "$folder/Tides.txt"
printf 'Waves break on the shore.\n' > "$folder/Waves.txt"
lib import "$folder/Tides.txt" "$folder/Waves.txt" > /dev/null
tides=$(sqlite3 "$folder/lib/library.sqlite" "SELECT id FROM documents WHERE title = 'Tides'")
waves=$(sqlite3 "$folder/lib/library.sqlite" "SELECT id FROM documents WHERE title = 'Waves'")
expect "first listing" "Reading  (2 documents)
  Tides  $tides
  Waves  $waves" "$(projects)"

expect "made" "made project Field notes" "$(lib new-project '  Field notes ')"
lib new-folder "Field notes" "Notes 10" > /dev/null
lib new-folder "Field notes" "notes 9" > /dev/null
lib new-folder "Field notes" Rocks "Notes 10" > /dev/null
lib new-folder "Field notes" Pools "Notes 10 / Rocks" > /dev/null
refused "Folders nest 3 levels" new-folder "Field notes" Deeper "Notes 10 / Rocks / Pools"
refused "Field notes has no folder named Nowhere" new-folder "Field notes" Lost "Nowhere"
refused "no project named Nowhere" new-folder Nowhere Lost
lib file Tides "Field notes" "Notes 10 / Rocks" > /dev/null
expect "nested" "Reading  (1 document)
  Waves  $waves
Field notes  (1 document)
  notes 9/
  Notes 10/
    Rocks/
      Pools/
      Tides  $tides" "$(projects)"

# Moves within the limit and across projects; a folder cannot go inside itself.
refused "Folders nest 3 levels" move-folder "Field notes" "Notes 10" "Field notes" "Notes 10 / Rocks"
refused "Folders nest 3 levels" move-folder "Field notes" "Notes 10" "Field notes" "notes 9"
lib rename-folder "Field notes" "Notes 10 / Rocks" " Stones " > /dev/null
expect "moved" "Reading  (2 documents)
  Stones/
    Pools/
    Tides  $tides
  Waves  $waves
Field notes  (0 documents)
  notes 9/
  Notes 10/" "$(lib move-folder "Field notes" "Notes 10 / Stones" Reading >/dev/null; projects)"

# Deleting a project moves its documents, loose, to the target; its folders go with it.
lib rename-project Reading Shore > /dev/null
expect "deleted" "Field notes  (2 documents)
  notes 9/
  Notes 10/
  Tides  $tides
  Waves  $waves" "$(lib delete-project Shore "Field notes" >/dev/null; projects)"
lib delete-folder "Field notes" "Notes 10" > /dev/null
expect "one folder left" "  notes 9/" "$(projects | grep /)"
lib delete-project "Field notes" > /dev/null
expect "the fallback" "Reading  (2 documents)
  Tides  $tides
  Waves  $waves" "$(projects)"
if lib new-folder 2>/dev/null; then fail "a command without its arguments ran"; fi
echo ok
