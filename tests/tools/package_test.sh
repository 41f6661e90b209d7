#!/usr/bin/env bash
# The Debian package: `make package` builds it in a build of its own; its
# files, its version and its Depends are checked, and the program extracted
# from it makes a 1 x 1 poster in an empty directory with its own template.
#   package_test.sh SOURCE_DIR WORK_DIR VERSION
set -u
src=$1 work=$2 version=$3
mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }

# The package's build is a make of its own: the test's make, if any, keeps
# its jobs to itself.
env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make -C "$src" package PACKAGE_BUILD="$work/build" NO_INSTALL=1 \
  >"$work/make.log" 2>&1 || { cat "$work/make.log"; fail "make package failed"; }

deb=$work/build/frachead_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb; the build made: $(ls "$work/build"/*.deb 2>/dev/null)"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort | tr '\n' ' ')
want="./usr/bin/frachead ./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/frachead/frachead-pdf.so ./usr/share/doc/frachead/changelog.gz ./usr/share/doc/frachead/copyright ./usr/share/frachead/refhead.bmp ./usr/share/man/man1/frachead.1.gz "
[ "$files" = "$want" ] || fail "the package holds: $files; want: $want"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version), want $version"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqpdf libpng libharfbuzz-subset fonts-liberation; do
  [[ $depends == *"$lib"* ]] || fail "Depends does not name $lib: $depends"
done
# The pages' Group 4 is the program's own: libtiff is only the tests' measure.
[[ $depends != *libtiff* ]] || fail "Depends names libtiff, which the program does not link: $depends"

root=$work/root poster=$work/poster
rm -rf "$root" "$poster"
mkdir -p "$poster"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
zcat "$root/usr/share/man/man1/frachead.1.gz" | grep -q '^\.TH FRACHEAD 1' || fail "the manual page is no frachead(1)"
"$root/usr/bin/frachead" -n 1 -C "$poster" </dev/null >"$work/run.out" 2>"$work/run.err"
status=$?
[ $status = 0 ] || fail "the packaged program ended with $status: $(cat "$work/run.err")"
grep -qF "modèle installé '$root/usr/share/frachead/refhead.bmp'" "$work/run.err" ||
  fail "the packaged program did not take its own template: $(cat "$work/run.err")"
for f in img000.bmp poster.pdf poster.png; do
  [ -s "$poster/$f" ] || fail "the packaged program made no $f"
done
echo "ok: $deb"
