#!/usr/bin/env bash
# Keeps the include arrows between the stub's modules running one way:
#
#   start-up (main, Stub) -> window (StubWin) -> flows (StubSetup, StubExtract,
#   StubAU, StubInformDlg) -> state (StubGlob) -> rules (RunMode, Switches,
#   SetupRules, AgentRules, Version)
#
# A module may include modules of its own layer and of the layers below it.
# Prints every include that reaches up, and every module that has no layer
# yet, and fails then.
#
#   check-stub-layers.sh [STUB_FOLDER]     (default: the stub folder of this tree)
set -u
folder=${1:-$(dirname "$0")/../stub}
names=(rules state flows window start-up)

layer() {
  case $1 in
    main | Stub) echo 4 ;;
    StubWin) echo 3 ;;
    StubSetup | StubExtract | StubAU | StubInformDlg) echo 2 ;;
    StubGlob) echo 1 ;;
    RunMode | Switches | SetupRules | AgentRules | Version) echo 0 ;;
    *) echo none ;;
  esac
}

# The stub module an include line names ("stub/X.h", or "X.h" beside the
# including file), or nothing for headers of other folders.
included_module() {
  local path
  path=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' <<<"$1")
  path=${path#stub/}
  case $path in
    */* | "") ;;
    *) [ -e "$folder/$path" ] && echo "${path%.*}" ;;
  esac
}

status=0
files=0
includes=0
for file in "$folder"/*.h "$folder"/*.cpp; do
  [ -e "$file" ] || continue
  files=$((files + 1))
  module=$(basename "${file%.*}")
  from=$(layer "$module")
  if [ "$from" = none ]; then
    echo "stub/$(basename "$file"): module $module has no layer in $0"
    status=1
    continue
  fi
  while IFS= read -r found; do
    number=${found%%:*}
    line=${found#*:}
    target=$(included_module "$line")
    [ -n "$target" ] || continue
    includes=$((includes + 1))
    to=$(layer "$target")
    # A target without a layer is reported as a module of its own.
    if [ "$to" != none ] && [ "$to" -gt "$from" ]; then
      echo "stub/$(basename "$file"):$number: $line"
      echo "    $module (${names[$from]}) may not include $target (${names[$to]})"
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
done

if [ "$files" -eq 0 ]; then
  echo "no stub modules found in $folder"
  exit 1
fi
[ "$status" -eq 0 ] && echo "$includes includes of stub modules in $files files run one way"
exit "$status"
