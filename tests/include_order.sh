#!/usr/bin/env bash
# The folders of src/ follow the data path and their includes run one way:
# the entry uses the tiles and the printed poster, those use the job manager
# and the solver, and everything uses the platform layer.  A file that
# includes a header of a folder it may not use fails this check.
#   include_order.sh SRC_DIR
set -u
src=$1
declare -A may=(
  [platform]="platform"
  [solver]="solver platform"
  [inclus]="inclus platform"
  [geometry]="geometry platform"
  [tile]="tile geometry solver inclus platform"
  [print]="print geometry inclus platform"
  [frachead]="frachead tile print geometry solver inclus platform"
)
status=0
for folder in "${!may[@]}"; do
  [ -d "$src/$folder" ] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    used=$(sed -n 's/.*#include "\([a-z_]*\)\/.*/\1/p' <<<"$line")
    [ -n "$used" ] || continue
    case " ${may[$folder]} " in
      *" $used "*) ;;
      *) echo "$file includes $used/, which $folder/ may not use"; status=1 ;;
    esac
  done < <(grep -H '#include "[a-z_]*/' "$src/$folder"/*.h "$src/$folder"/*.cpp 2>/dev/null)
done
for folder in "$src"/*/; do
  name=$(basename "$folder")
  [ -n "${may[$name]+set}" ] || { echo "src/$name/ is not in the include order"; status=1; }
done

# Within a folder the modules include each other one way too: no circle of
# any length.  A module is a header with its sources (x.h, x.cpp, and
# x_*.cpp that have no header of their own).  Every include names its
# folder, so that none escapes the check.
module_of() {  # FOLDER FILE
  local base=${2##*/} header stem owner
  base=${base%.*}
  owner=$base
  if [ ! -f "$1/$base.h" ]; then
    for header in "$1"/*.h; do
      stem=${header##*/}
      stem=${stem%.h}
      [[ $base == "$stem"_* && ($owner == "$base" || ${#stem} -gt ${#owner}) ]] && owner=$stem
    done
  fi
  echo "$owner"
}
for folder in "$src"/*/; do
  folder=${folder%/}
  name=${folder##*/}
  edges=""
  for file in "$folder"/*.h "$folder"/*.cpp; do
    [ -f "$file" ] || continue
    if grep -q '#include "[^/"]*"' "$file"; then
      echo "src/${file#"$src"/} includes a header without its folder"
      status=1
    fi
    from=$(module_of "$folder" "$file")
    for to in $(sed -n "s|^#include \"$name/\([a-z0-9_]*\)\.h\".*|\1|p" "$file"); do
      [ "$to" != "$from" ] || continue
      edges+="$from $to"$'\n'
    done
  done
  circle=$(printf '%s' "$edges" | tsort 2>&1 >/dev/null | sed -n 's/^tsort: \([a-z0-9_]*\)$/\1/p' | awk '!seen[$0]++' | tr '\n' ' ')
  if [ -n "$circle" ]; then
    echo "src/$name/: the modules ${circle% } include each other in a circle"
    status=1
  fi
done
exit $status
