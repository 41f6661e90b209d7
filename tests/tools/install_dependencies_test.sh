#!/usr/bin/env bash
# tools/install-dependencies decides, with stubs in place of id, sudo,
# apt-get and the probes' commands, and a probe root of its own: what it
# installs, how, and when it refuses.  No real apt-get runs.
#   install_dependencies_test.sh SOURCE_DIR
set -u
src=$1
script=$src/tools/install-dependencies
bash=$(command -v bash)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Two groups sharing a package; probes of both kinds, a glob among them.
cat >"$work/list" <<'LIST'
# group package probe
one    pkg-alpha   command alpha
one    pkg-shared  path lib/*/shared.pc
two    pkg-shared  path lib/*/shared.pc
two    pkg-beta    command beta gamma
two    pkg-header  path include/header.h include/other/header.h
LIST

# A stub that logs its name, its arguments and DEBIAN_FRONTEND, then exits
# with the status $STUB_<NAME>_STATUS (0 by default).
stub() {
  local name=$1 dir=$2
  cat >"$dir/$name" <<STUB
#!$bash
echo "$name \$* [\${DEBIAN_FRONTEND:-}]" >>"$work/log"
status_var=STUB_\$(echo $name | tr -c 'a-z\n' _)_STATUS
exit \${!status_var:-0}
STUB
  chmod +x "$dir/$name"
}

# One case: a name, the uid, whether sudo is there ("none", "password",
# "free"), apt-get ("yes", "no", "offline"), the commands present, the files
# present, the environment, the groups; then the expected status, the whole
# output and the expected log.
check() {
  local name=$1 uid=$2 sudo=$3 apt=$4 commands=$5 files=$6 envs=$7 groups=$8
  local want_status=$9 want_out=${10} want_log=${11}
  local bin=$work/bin root=$work/root
  rm -rf "$bin" "$root" "$work/log"
  mkdir -p "$bin" "$root"
  : >"$work/log"
  printf '#!%s\necho %s\n' "$bash" "$uid" >"$bin/id"
  chmod +x "$bin/id"
  for c in $commands; do stub "$c" "$bin"; done
  for f in $files; do mkdir -p "$root/${f%/*}" && : >"$root/$f"; done
  ln -s "$(command -v env)" "$bin/env"
  ln -s "$(command -v tr)" "$bin/tr"
  case $sudo in
    free) printf '#!%s\necho "sudo $*" >>"%s/log"\n[ "$1" = -n ] && shift\n[ "$1" = true ] && exit 0\nexec "$@"\n' "$bash" "$work" >"$bin/sudo" ;;
    password) printf '#!%s\necho "sudo: a password is required" >&2\nexit 1\n' "$bash" >"$bin/sudo" ;;
  esac
  [ -f "$bin/sudo" ] && chmod +x "$bin/sudo"
  case $apt in
    yes) stub apt-get "$bin" ;;
    offline) stub apt-get "$bin"; envs="$envs STUB_apt_get_STATUS=100" ;;
  esac
  local out status
  # shellcheck disable=SC2086
  out=$(env -i PATH="$bin" FRACHEAD_PROBE_ROOT="$root" FRACHEAD_DEPENDENCIES="$work/list" $envs \
        "$bash" "$script" $groups 2>&1)
  status=$?
  local log
  log=$(grep -v '^sudo -n true' "$work/log")
  local ok=1
  [ "$status" = "$want_status" ] || ok=0
  [ "$out" = "$want_out" ] || ok=0
  [ "$log" = "$want_log" ] || ok=0
  if [ $ok = 1 ]; then
    echo "ok   $name"
  else
    echo "FAIL $name: status $status (want $want_status)"
    echo "     output: $out"
    echo "     want:   $want_out"
    echo "     log:    ${log//$'\n'/ | }"
    echo "     want:   ${want_log//$'\n'/ | }"
    failures=$((failures + 1))
  fi
}

all_commands="alpha beta gamma"
all_files="lib/x86_64/shared.pc include/other/header.h"
update='apt-get update -qq [noninteractive]'
check "all present: silent, nothing run" 0 none yes "$all_commands" "$all_files" "" "one two" \
  0 "" ""
check "root: exactly the missing ones, one update" 0 none yes "alpha beta" "" "" "one two" \
  0 "Installing the missing Debian packages: pkg-shared pkg-beta pkg-header" \
  "$update"$'\n''apt-get install -y -qq pkg-shared pkg-beta pkg-header [noninteractive]'
check "only the groups asked for" 0 none yes "" "$all_files" "" "one" \
  0 "Installing the missing Debian packages: pkg-alpha" \
  "$update"$'\n''apt-get install -y -qq pkg-alpha [noninteractive]'
check "a command probe needs every command" 0 none yes "alpha beta" "$all_files" "" "two" \
  0 "Installing the missing Debian packages: pkg-beta" "$update"$'\n''apt-get install -y -qq pkg-beta [noninteractive]'
check "not root: through sudo -n" 1000 free yes "$all_commands" "include/header.h" "" "one two" \
  0 "Installing the missing Debian packages: pkg-shared" \
  "sudo -n env DEBIAN_FRONTEND=noninteractive apt-get update -qq"$'\n'"$update"$'\n'"sudo -n env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq pkg-shared"$'\n''apt-get install -y -qq pkg-shared [noninteractive]'
check "not root, sudo wants a password: refused" 1000 password yes "" "$all_files" "" "one" \
  1 "Missing Debian packages: pkg-alpha (neither root nor a sudo that needs no password); install them with: sudo apt-get install pkg-alpha" ""
check "not root, no sudo: refused" 1000 none yes "" "$all_files" "" "one" \
  1 "Missing Debian packages: pkg-alpha (neither root nor a sudo that needs no password); install them with: sudo apt-get install pkg-alpha" ""
check "NO_INSTALL=1: refused" 0 none yes "" "$all_files" "NO_INSTALL=1" "one" \
  1 "Missing Debian packages: pkg-alpha (NO_INSTALL=1 is set); install them with: apt-get install pkg-alpha" ""
check "NO_INSTALL=1 with nothing missing: silent" 0 none yes "$all_commands" "$all_files" "NO_INSTALL=1" "one two" \
  0 "" ""
check "no apt-get: refused" 0 none no "" "$all_files" "" "one" \
  1 "Missing Debian packages: pkg-alpha (apt-get is not on this system); install them with: apt-get install pkg-alpha" ""
check "offline: refused when the install fails" 0 none offline "" "$all_files" "" "one" \
  1 "Installing the missing Debian packages: pkg-alpha"$'\n'"Missing Debian packages: pkg-alpha (apt-get install failed); install them with: apt-get install pkg-alpha" \
  "apt-get update -qq [noninteractive]"$'\n''apt-get install -y -qq pkg-alpha [noninteractive]'
check "an unknown group: usage" 0 none yes "$all_commands" "$all_files" "" "one three" \
  64 "tools/install-dependencies: no group 'three' in $work/list" ""

# The real list: every group the Makefile names is in it, and on a machine
# with nothing every package is named.
groups=$(sed -n 's/^DEPS_[a-z-]* *:= *//p' "$src/Makefile" | tr ' ' '\n' | grep -v '^$' | sort -u | tr '\n' ' ')
packages=$(grep -v '^\s*\(#\|$\)' "$src/tools/dependencies" | awk '{print $2}' | awk '!seen[$0]++' | tr '\n' ' ')
mkdir -p "$work/empty"
# shellcheck disable=SC2086
out=$(env -i PATH="$work/empty" FRACHEAD_PROBE_ROOT="$work/empty" NO_INSTALL=1 "$bash" "$script" $groups 2>&1)
status=$?
if [ $status = 1 ] && [[ $out == "Missing Debian packages: ${packages% } (NO_INSTALL=1 is set)"* ]]; then
  echo "ok   the real list holds every group of the Makefile ($groups)"
else
  echo "FAIL the real list: status $status, output: $out (want the packages: $packages)"
  failures=$((failures + 1))
fi

# The README's table of groups names the list's packages, group by group.
for group in $groups; do
  listed=$(awk -v g="$group" '$1 == g {print $2}' "$src/tools/dependencies" | tr '\n' ' ')
  row=$(grep "^| $group | " "$src/README.md" | head -n 1)
  documented=$(sed 's/^| [a-z]* | \([^(|]*\).*/\1/' <<<"$row" | tr -s ' ')
  if [ "${documented% }" = "${listed% }" ]; then
    echo "ok   the README lists the $group group"
  else
    echo "FAIL the README's $group row lists '${documented% }', the list '${listed% }'"
    failures=$((failures + 1))
  fi
done

[ $failures = 0 ]
