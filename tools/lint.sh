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
# folder without a row, an include without its folder in tools/, a Qt header
# outside the rows that show windows, or files that include each other in a
# circle fail. A header and its source are one node of the circle check: a
# foo.cpp that includes bar.h while bar.cpp includes foo.h is a circle too.
# Floors: 1 shared, 2 platform (the layer; the qt and headless backends stand
# beside it), 3 resources, 4 session, 5 the subsystems (the line, the
# catalogue, the encoder, the send's schedule and page, the queue without
# windows; their dialogs above them), 6 application (the shell), 7 app and
# the tools. The window-free rows (session, encoding, modem, send/schedule,
# send/page, queue) name neither platform/window nor resources.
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
  "send/page: shared session encoding modem send/schedule platform/comm platform/files platform/profile platform/clock"
  "queue: shared session send/schedule send/page platform/files platform/profile platform/clock"
  "queue_pg: shared session send/schedule send/page queue platform/files platform/profile platform/clock"
  "gateway: shared session encoding modem send/schedule send/page queue platform/files platform/profile platform/comm platform/clock"
  "send: $low session encoding encoding/dialogs modem modem/dialogs send/schedule send/page queue"
  "composer: $low session encoding encoding/dialogs modem modem/dialogs send phonebook queue"
  "application: $low session encoding encoding/dialogs modem modem/dialogs send phonebook composer queue"
  "app: $low session encoding encoding/dialogs modem modem/dialogs send phonebook composer application platform/qt"
  "tools/beepline_send: shared session encoding modem send/schedule send/page queue queue_pg resources platform/files platform/profile platform/comm"
  "tools/beepline_gateway: shared session encoding modem send/schedule send/page queue gateway platform/files platform/profile platform/comm platform/clock"
  "tools/beepline_pager: shared session encoding platform/files platform/profile platform/comm"
  "tools/beepline_encode: shared session encoding platform/files platform/profile"
)
# The rows whose files may include Qt: the Qt backend, the program's main,
# and the pager window of beepline-pager, which stands beside app on the top
# floor (its line and centre are a library without Qt).
qt_rows=" platform/qt app tools/beepline_pager "

# check_includes ROOT: the include check on the files git knows under ROOT
# (the repository, or the self-test's own small tree); prints each fault and
# returns 1 when there is one.
check_includes() (
  cd "$1" || exit 1
  bad=0
  edges=$(mktemp)
  for file in $(git ls-files 'src/*.h' 'src/*.cpp' 'tools/*.h' 'tools/*.cpp'); do
    folder=$(dirname "${file#src/}")
    allowed=
    for row in "${floors[@]}"; do
      [ "${row%%:*}" = "$folder" ] && allowed="ok ${row#*:}"
    done
    if [ -z "$allowed" ]; then echo "  no floor for folder $folder ($file)"; bad=1; continue; fi
    for include in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
      target=$(dirname "$include")
      if [ "$target" = . ]; then
        # Beside its file: the window program's own folders may do so; the
        # tools write every include with its folder, so the floors see them.
        case $file in
          tools/*) echo "  $file includes $include without its folder"; bad=1; continue ;;
        esac
        target=$folder
        include="$folder/$include"
      fi
      for node in "src/$include" "$include"; do
        [ -f "$node" ] && echo "${file%.*} ${node%.*}" >>"$edges"
      done
      [ "$target" = "$folder" ] && continue
      case " ${allowed#ok} " in
        *" $target "*) ;;
        *) echo "  $file includes $include: $folder may not include $target"; bad=1 ;;
      esac
    done
    case $qt_rows in
      *" $folder "*) ;;
      *) if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(Q|q[a-z]*\.h>)' "$file"; then
           echo "  $file includes Qt"; bad=1
         fi ;;
    esac
  done
  tsort_log=$(mktemp)
  # A file's own header is no circle.
  awk '$1 != $2' "$edges" >"$edges.nodes"
  if ! tsort "$edges.nodes" >/dev/null 2>"$tsort_log"; then
    echo "  files that include each other in a circle (a header and its source as one):"
    sed 's/^/    /' "$tsort_log"
    bad=1
  fi
  rm -f "$edges" "$edges.nodes" "$tsort_log"
  exit $bad
)
check_includes . 
report "include floors" $?

# 4. The include check finds what it is for: a small tree of its own with a
# bare include in a tool and a circle of two header-source pairs must fail,
# and the same tree mended must pass.
self_test() (
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' EXIT
  cd "$tree" && git init -q . || exit 1
  mkdir -p src/shared tools/beepline_send
  printf '#pragma once\n' >src/shared/a.h
  printf '#include "shared/b.h"\n' >src/shared/a.cpp
  printf '#pragma once\n' >src/shared/b.h
  printf '#include "shared/a.h"\n' >src/shared/b.cpp
  printf '#pragma once\n' >tools/beepline_send/x.h
  printf '#include "x.h"\n' >tools/beepline_send/main.cpp
  git add -A
  out=$(check_includes "$tree")
  echo "$out" | grep -q 'main.cpp includes x.h without its folder' || { echo "  bare include not found"; exit 1; }
  echo "$out" | grep -q 'in a circle' || { echo "  circle of header-source pairs not found"; exit 1; }
  printf '#include "tools/beepline_send/x.h"\n' >tools/beepline_send/main.cpp
  printf '\n' >src/shared/b.cpp
  git add -A
  out=$(check_includes "$tree") || { echo "  the mended tree fails:"; echo "$out"; exit 1; }
)
self_test
report "include check self-test" $?
exit $status
