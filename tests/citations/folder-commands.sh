#!/bin/sh
# nivlet-folder over a fake repository: the walk lists the files in order and what it left
# out, the check links it and refuses a key folder, the shelf finds and reads lines.
#   folder-commands.sh NIVLET-FOLDER
set -eu
tool=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

repo=$folder/home/repo
mkdir -p "$repo/.git" "$repo/src" "$repo/build" "$folder/home/.ssh"
printf 'build/\n*.log\n' > "$repo/.gitignore"
printf '[core]\n' > "$repo/.git/config"
printf 'TOKEN=abc\n' > "$repo/.env"
printf 'int main() {\n    return tide_height();\n}\n' > "$repo/src/main.c"
printf 'The tide tables\nlist each high water.\n' > "$repo/README.md"
printf 'old\n' > "$repo/run.log"
printf 'x\n' > "$repo/build/out.o"
printf 'Host x\n' > "$folder/home/.ssh/config"
ln -s /etc/passwd "$repo/passwd"
export HOME="$folder/home"

walk=$("$tool" walk "$repo")
expected=$(printf '.gitignore\t13\nREADME.md\t38\nsrc/main.c\t41\ndenied\t.env\nfiles 3, denied 1, ignored 2, links 1, packages 0, large 0, unreadable 0')
[ "$walk" = "$expected" ] || fail "walk printed:
$walk"

[ "$("$tool" check "~/repo")" = "$(printf '%s\t3 files' "$repo")" ] || fail "check of the repository"
if out=$("$tool" check "~/.ssh"); then fail "a key folder was linked"; fi
[ "$out" = "Keys and sign-ins are never shared. Choose another folder" ] || fail "check of ~/.ssh printed: $out"
[ "$("$tool" status "$repo")" = "3 files (mostly code)" ] || fail "status"

search=$("$tool" search "tide height" "$repo")
printf '%s\n' "$search" | head -n 1 | grep -qx '== src/main.c:1-3' || fail "search printed:
$search"
read=$("$tool" read --from 2 --to 2 README.md "$repo")
[ "$read" = "$(printf '== README.md:2-2\n2\tlist each high water.')" ] || fail "read printed:
$read"
if "$tool" read passwd "$repo" >/dev/null; then fail "a link was read"; fi

# A citation of the repository's lines: checked, then shown back with its quote marked.
cite=$("$tool" cite "$repo" ./src//main.c 2 2 "return tide_height();")
[ "$cite" = "$(printf 'passed (Code)\tsrc/main.c')" ] || fail "cite printed: $cite"
[ "$("$tool" cite "$repo" src/main.c 1 1 "return tide_height();")" = "Quote is at line 2, not these" ] || fail "cite of moved lines"
[ "$("$tool" cite "$repo" passwd 1 1 "root:x:0:0")" = "Path is outside the folder" ] || fail "cite through a link"
lines=$("$tool" lines "$repo" src/main.c 2 2 "tide_height()")
[ "$lines" = "$(printf '1  \tint main() {\n2 >\t    return [tide_height()];\n3  \t}')" ] || fail "lines printed:
$lines"
printf 'int main() {\n    // the height of the tide\n    return tide_height();\n}\n' > "$repo/src/main.c"
[ "$("$tool" lines "$repo" src/main.c 2 2 "tide_height()" | grep '>')" = "$(printf '3 >\t    return [tide_height()];')" ] \
    || fail "the shown lines did not follow the quote"
echo ok
