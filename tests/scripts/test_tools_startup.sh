#!/usr/bin/env bash
# The real vandrel_tools program starts in Ukrainian and in English from a
# working directory of its own, stays up, and leaves its settings file byte
# for byte as it was while it runs.
set -u
exe="$VAND_BUILD_DIR/tools/vandrel_tools"
if [ ! -x "$exe" ]; then
  echo "vandrel_tools is not built"
  exit 77
fi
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
    cp "$VAND_SOURCE_DIR/tools/vandrel_tools.ini" vandrel_tools.ini
  else
    printf 'lang:ua\r\ncurrentTab:2\r\npath:C:/d\351p\r\ngpsport1:COM7\r\ninterpolate:1\r\npathRinfill:\r\n' > vandrel_tools.ini
  fi
  cp vandrel_tools.ini expected.ini
  QT_QPA_PLATFORM=offscreen "$exe" > out.txt 2>&1 &
  pid=$!
  sleep 3
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL ($variant): vandrel_tools ended at start-up:"
    cat out.txt
    status=1
  elif ! cmp -s vandrel_tools.ini expected.ini; then
    echo "FAIL ($variant): start-up changed the settings file"
    status=1
  else
    echo "ok ($variant)"
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
done
exit $status
