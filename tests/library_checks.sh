# Sourced by the checks of the plug-in's libraries as a host sees them
# (dll_check.sh, so_check.sh): a count of checks passed and failed, the
# exit with the count, and the twelve entry points each library exports.
# shellcheck shell=bash

passed=0
failed=0
check() {  # check <description> <command...>
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
  fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit $?
}

expected_exports='PdPlug_CountIfaces
PdPlug_DlgOptions
PdPlug_Export
PdPlug_GetFileExt
PdPlug_GetIName
PdPlug_GetIType
PdPlug_GetOption
PdPlug_GetPreview
PdPlug_Import
PdPlug_LoadOptions
PdPlug_SetCoreDLL
PdPlug_SetOption'
