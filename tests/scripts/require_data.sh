# Sourced by the script tests that read the shared samples:
#   . "$VAND_SOURCE_DIR/tests/scripts/require_data.sh"
#   require_data rinex/07590920.05o
# A missing sample skips the test (exit 77), or fails it (exit 1) when the
# data are required (VAND_REQUIRE_DATA=1, as .ci/run sets it).
require_data() {
  local path="$VAND_DATA_DIR/$1"
  [ -e "$path" ] && return 0
  if [ "${VAND_REQUIRE_DATA:-}" = 1 ]; then
    echo "FAIL: real data sample missing (VAND_REQUIRE_DATA=1): $path"
    exit 1
  fi
  echo "real data sample missing: $path"
  exit 77
}
