#!/usr/bin/env bash
# The real vandrel_tools program starts in Ukrainian and in English from a
# working directory of its own, stays up, shows its texts in the language of
# its settings file, and leaves that file byte for byte as it was while it
# runs. The texts are read from the running program by a small library
# preloaded into it (tests/tools/ui_texts_probe.cpp).
set -u
exe="$VAND_BUILD_DIR/tools/vandrel_tools"
probe="$VAND_BUILD_DIR/tests/tools/vand_ui_texts_probe.so"
if [ ! -x "$exe" ]; then
  echo "vandrel_tools is not built"
  exit 77
fi
if [ ! -f "$probe" ]; then
  echo "FAIL: the text probe $probe is not built"
  exit 1
fi
# A program built with the address sanitizer needs its runtime first in the
# list of preloaded libraries.
preload="$probe"
asan=$(ldd "$exe" | awk '/libasan/ {print $3}')
[ -n "$asan" ] && preload="$asan:$probe"

# Texts of the tabs, buttons and the language box, in each language; a start
# in one language shows all of its own and none of the other's.
ua_texts=("Конвертація в RINEX" "GPS-асистент" "Сервіс" "Інтерполювати" "Очистити все" "Українська")
en_texts=("convert to RINEX" "GPS Assistant" "Service" "Interpolate" "Clear All" "Ukrainian")
check_texts() { # variant, file, wanted texts name, unwanted texts name
  local variant=$1 file=$2 ok=0 t
  local -n want=$3 avoid=$4
  for t in "${want[@]}"; do
    grep -Fxq -- "$t" "$file" || { echo "FAIL ($variant): the window does not show \"$t\""; ok=1; }
  done
  for t in "${avoid[@]}"; do
    grep -Fxq -- "$t" "$file" && { echo "FAIL ($variant): the window shows \"$t\""; ok=1; }
  done
  return $ok
}
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp "$VAND_BUILD_DIR/tools/vandrel_tools_ua.qm" "$VAND_BUILD_DIR/tools/vandrel_tools_en.qm" \
   "$VAND_BUILD_DIR/tools/vandrel_tools_app.ico" "$work/"
cd "$work"
status=0
for variant in shipped ua-crlf; do
  if [ "$variant" = shipped ]; then
    # The shipped settings start in English.
    cp "$VAND_SOURCE_DIR/tools/vandrel_tools.ini" vandrel_tools.ini
  else
    printf 'lang:ua\r\ncurrentTab:2\r\npath:C:/d\351p\r\ngpsport1:COM7\r\ninterpolate:1\r\npathRinfill:\r\n' > vandrel_tools.ini
  fi
  cp vandrel_tools.ini expected.ini
  rm -f texts.txt
  VAND_UI_TEXTS="$work/texts.txt" LD_PRELOAD="$preload" QT_QPA_PLATFORM=offscreen "$exe" > out.txt 2>&1 &
  pid=$!
  sleep 3
  for _ in $(seq 20); do [ -f texts.txt ] && break; sleep 0.5; done
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL ($variant): vandrel_tools ended at start-up:"
    cat out.txt
    status=1
  elif ! cmp -s vandrel_tools.ini expected.ini; then
    echo "FAIL ($variant): start-up changed the settings file"
    status=1
  elif [ ! -s texts.txt ]; then
    echo "FAIL ($variant): no texts read from the window"
    cat out.txt
    status=1
  elif [ "$variant" = shipped ] && ! check_texts "$variant" texts.txt en_texts ua_texts; then
    status=1
  elif [ "$variant" = shipped ] && LC_ALL=C grep -qa $'[\xd0\xd1]' texts.txt; then
    # Cyrillic letters are the UTF-8 sequences led by 0xD0 and 0xD1.
    echo "FAIL ($variant): Ukrainian text in the English window:"
    LC_ALL=C grep -a $'[\xd0\xd1]' texts.txt
    status=1
  elif [ "$variant" != shipped ] && ! check_texts "$variant" texts.txt ua_texts en_texts; then
    status=1
  else
    echo "ok ($variant)"
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
done
exit $status
