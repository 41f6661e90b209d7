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
exit $status
