#!/usr/bin/env bash
# Every check that no compiler makes, each reported as OK or FAIL.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
report() { if [ "$2" = 0 ]; then echo "OK   $1"; else echo "FAIL $1"; status=1; fi; }

# 1. Formatting (fenced tables excepted by clang-format itself).
files=$(git ls-files '*.h' '*.cpp')
format_log=$(mktemp)
clang-format --dry-run -Werror $files >"$format_log" 2>&1
report "clang-format" $?
[ $status = 0 ] || head -20 "$format_log"
rm -f "$format_log"

# 2. Every test source is built by some CMakeLists.txt.
missing=0
for test in $(git ls-files 'tests/*_test.cpp'); do
  dir=$(dirname "$test"); name=$(basename "$test")
  grep -q "$name" "$dir/CMakeLists.txt" 2>/dev/null || { echo "  not built: $test"; missing=1; }
done
report "test registration" $missing

# 3. Includes go down the floors. Each row names a folder and the folders its
# files may include besides their own; an include of any other folder, a
# folder without a row, or files that include each other in a circle fail.
# Floors: 1 shared, 2 platform (the layer; the qt and headless backends stand
# beside it), 3 resources, 4 session, 5 the subsystems (the line, the
# catalogue and the encoder without windows, their dialogs above them), 6
# application (the shell), 7 app and tools. The window-free rows (session,
# encoding, modem, send/schedule) name neither platform/window nor resources.
layer="platform/window platform/files platform/profile platform/comm platform/shell platform/clock"
low="shared $layer resources resources/images"
floors=(
  "shared:"
  "platform/files: shared"
  "platform/profile: shared platform/files"
  "platform/comm: shared platform/files"
  "platform/clock: shared"
  "platform/shell: shared platform/files"
  "platform/window: shared $layer"
  "platform/headless: shared $layer"
  "platform/qt: shared $layer"
  "resources: $low"
  "resources/images: $low"
  "session: shared platform/files platform/profile platform/clock"
  "encoding: shared session"
  "modem: shared session platform/comm platform/files encoding"
  "encoding/dialogs: $low session encoding"
  "modem/dialogs: $low session encoding modem"
  "phonebook: $low session encoding modem"
  "send/schedule: shared session encoding modem"
  "send: $low session encoding encoding/dialogs modem modem/dialogs send/schedule"
  "composer: $low session encoding encoding/dialogs modem modem/dialogs send phonebook"
  "application: $low session encoding encoding/dialogs modem modem/dialogs send phonebook composer"
  "app: $low session encoding encoding/dialogs modem modem/dialogs send phonebook composer application platform/qt"
  "tools/*: $low session encoding encoding/dialogs modem modem/dialogs send send/schedule phonebook composer"
)
allowed_for() {
  local row name
  for row in "${floors[@]}"; do
    name=${row%%:*}
    # shellcheck disable=SC2053  # the tools row is a pattern
    if [[ $1 == $name ]]; then echo "ok ${row#*:}"; return; fi
  done
}
bad=0
edges=$(mktemp)
for file in $(git ls-files 'src/*.h' 'src/*.cpp' 'tools/*.h' 'tools/*.cpp'); do
  folder=$(dirname "${file#src/}")
  allowed=$(allowed_for "$folder")
  if [ -z "$allowed" ]; then echo "  no floor for folder $folder ($file)"; bad=1; continue; fi
  for include in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
    target=$(dirname "$include")
    [ "$target" = . ] && target=$folder
    [ -f "src/$include" ] && echo "${file#src/} $include" >>"$edges"
    [ "$target" = "$folder" ] && continue
    case " ${allowed#ok} " in
      *" $target "*) ;;
      *) echo "  $file includes $include: $folder may not include $target"; bad=1 ;;
    esac
  done
  # Qt belongs to the Qt backend and the program's main, and to the pager
  # window of beepline-pager, which stands beside app on the top floor (its
  # line and centre are a library without Qt).
  case $folder in
    platform/qt | app | tools/beepline_pager) ;;
    *) if grep -q '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file"; then
         echo "  $file includes Qt"; bad=1
       fi ;;
  esac
done
tsort_log=$(mktemp)
if ! tsort "$edges" >/dev/null 2>"$tsort_log"; then
  echo "  files that include each other in a circle:"; sed 's/^/    /' "$tsort_log"
  bad=1
fi
rm -f "$edges" "$tsort_log"
report "include floors" $bad
exit $status
