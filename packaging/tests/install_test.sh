#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what lands there: the programs, the
# desktop entries and metainfo (validated), icons, MIME type, manual pages and the example; then
# runs the installed programs from there, without LD_LIBRARY_PATH, and checks that the MIME
# definition recognises a database without an extension by its first bytes.
#   install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { printf 'install_test: %s\n' "$*" >&2; exit 1; }

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
root="$work/root/usr"

expected=(
    bin/tessel bin/brevcons bin/dorvel
    share/applications/org.ostrel.Tessel.desktop share/applications/org.ostrel.Dorvel.desktop
    share/metainfo/org.ostrel.Tessel.metainfo.xml share/metainfo/org.ostrel.Dorvel.metainfo.xml
    share/mime/packages/org.ostrel.sqlite.xml
    share/man/man1/tessel.1.gz share/man/man1/brevcons.1.gz share/man/man1/dorvel.1.gz
    share/tessel/examples/Lua/Tessel.lua share/tessel/examples/app/invoices.db
    share/tessel/examples/app/report.lua share/tessel/doc/lua-forms.md share/tessel/doc/html/index.html
)
for icon in ostrel-tessel ostrel-dorvel ostrel-brevcons; do
    expected+=("share/icons/hicolor/scalable/apps/$icon.svg")
    for size in 16 24 32 48 64 128 256; do
        expected+=("share/icons/hicolor/${size}x${size}/apps/$icon.png")
    done
done
for file in "${expected[@]}"; do
    [ -s "$root/$file" ] || fail "missing or empty: $file"
done
for program in tessel brevcons dorvel; do
    [ -x "$root/bin/$program" ] || fail "not executable: bin/$program"
    if readelf -d "$root/bin/$program" | grep -Eq 'R(UN)?PATH'; then
        fail "bin/$program keeps a library search path into the build"
    fi
done

# The Dorvel entry's icon is the name the file type registration writes too.
grep -qx 'Icon=ostrel-dorvel' "$root/share/applications/org.ostrel.Dorvel.desktop" || fail "Dorvel's icon name"
desktop-file-validate "$root"/share/applications/*.desktop || fail "desktop entries do not validate"
appstreamcli validate --no-net "$root"/share/metainfo/*.metainfo.xml >/dev/null || fail "metainfo does not validate"

for page in tessel brevcons dorvel; do
    upper="$(printf '%s' "$page" | tr '[:lower:]' '[:upper:]')"
    zcat "$root/share/man/man1/$page.1.gz" | grep -q "^\.TH \"\?$upper\"\? \"\?1" || fail "manual page $page(1) has no title line"
done

# The installed programs run on their own.
cd "$work"
env -u LD_LIBRARY_PATH "$root/bin/tessel" --version | grep -q '^Tessel ' || fail "tessel --version"
env -u LD_LIBRARY_PATH "$root/bin/brevcons" --version >/dev/null || fail "brevcons --version"
printf 'print(string.format("sum %%d", 40 + 2))\n' > script.lua
[ "$(env -u LD_LIBRARY_PATH "$root/bin/tessel" --run script.lua)" = "sum 42" ] || fail "tessel --run"
printf 'create table t(a); insert into t values (41); select a + 1 from t;\n' > script.sql
output="$(env -u LD_LIBRARY_PATH HOME="$work" XDG_DATA_HOME="$work/data" "$root/bin/dorvel" --run script.sql new.db --create 2>/dev/null)"
grep -q '42' <<<"$output" || fail "dorvel --run printed: $output"

# The MIME definition alone recognises a database by its magic, and a text by nothing.
if command -v update-mime-database >/dev/null && command -v gio >/dev/null; then
    mkdir -p mime/share/mime/packages
    cp "$root/share/mime/packages/org.ostrel.sqlite.xml" mime/share/mime/packages/
    update-mime-database mime/share/mime >/dev/null 2>&1
    cp "$root/share/tessel/examples/app/invoices.db" database
    printf 'just text\n' > text
    type_of() { XDG_DATA_DIRS="$work/mime/share" XDG_DATA_HOME="$work/none" gio info -a standard::content-type "$1" | sed -n 's/.*content-type: //p'; }
    [ "$(type_of database)" = application/vnd.sqlite3 ] || fail "a database without extension reads as $(type_of database)"
    [ "$(type_of text)" != application/vnd.sqlite3 ] || fail "a text reads as a database"
else
    grep -q 'value="SQLite format 3\\0"' "$root/share/mime/packages/org.ostrel.sqlite.xml" || fail "no magic in the MIME definition"
fi
echo "install tree checked"
