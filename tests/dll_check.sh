#!/bin/bash
# Checks pdgpx.dll as a host's loader sees it, with the binutils of the
# cross toolchain rather than with our own code: a 32-bit i386 PE DLL, which
# imports only from system libraries every Windows has, exports exactly the
# twelve entry points under their plain names, and carries a string table
# whose only string is the plug-in marker, number 11.
#
# Usage: dll_check.sh <pdgpx.dll> [objdump] [windres]
# Prints each failed check, then "N passed, M failed"; exits 1 on failure.
set -u

dll=${1:?usage: dll_check.sh <pdgpx.dll> [objdump] [windres]}
objdump=${2:-i686-w64-mingw32-objdump}
windres=${3:-i686-w64-mingw32-windres}

. "$(dirname "$0")/library_checks.sh"

if [ ! -f "$dll" ]; then
  failed=1
  echo "FAILED: $dll does not exist"
  finish
fi

headers=$("$objdump" -p "$dll" 2>&1) || {
  failed=1
  echo "FAILED: $objdump -p $dll: $headers"
  finish
}
file_header=$("$objdump" -f "$dll" 2>&1)
sections=$("$objdump" -h "$dll" 2>&1)

# ---- image format
check "file format is pei-i386" grep -q 'file format pei-i386' <<<"$headers"
check "architecture is i386" grep -q '^architecture: i386' <<<"$file_header"
check "optional header magic is PE32 (010b)" grep -Eq '^Magic[[:space:]]+010b' <<<"$headers"
check "characteristics mark a DLL" \
  bash -c 'sed -n "/^Characteristics/,/^$/p" | grep -Eq "^[[:space:]]+DLL$"' <<<"$headers"
check "32-bit words" grep -Eq '^[[:space:]]+32 bit words$' <<<"$headers"

# ---- imports: system libraries only; the api-ms-win-* sets do not exist on
# the older systems a host may run on.
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
check "the DLL has imports" test -n "$imports"
while IFS= read -r name; do
  [ -n "$name" ] || continue
  case "${name,,}" in
    kernel32.dll | user32.dll | msvcrt.dll)
      check "import $name is allowed" true ;;
    api-ms-*)
      check "import $name: an API set, not a library every Windows has" false ;;
    *)
      check "import $name is not one of KERNEL32.dll, USER32.dll, msvcrt.dll" false ;;
  esac
done <<<"$imports"
check "imports KERNEL32.dll" grep -qix 'KERNEL32.dll' <<<"$imports"

# ---- exports: exactly the twelve, undecorated, none forwarded
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | LC_ALL=C sort)
check "exported names are exactly the twelve PdPlug_* entry points, undecorated (got: $(tr '\n' ' ' <<<"$exports"))" \
  test "$exports" = "$expected_exports"
check "no exported name carries a decoration (@N)" bash -c '! grep -q "@"' <<<"$exports"
address_count=$(sed -n '/^Number in:/,/^Table Addresses/p' <<<"$headers" |
  sed -n 's/^[[:space:]]*Export Address Table[[:space:]]\+\([0-9a-fA-F]\{8\}\)$/\1/p')
check "the export address table has 12 entries (got 0x${address_count:-none})" \
  test "$((16#${address_count:-0}))" -eq 12
check "no export is forwarded" bash -c '! grep -q "Forwarder RVA"' <<<"$headers"
check "the export directory names the library pdgpx.dll" \
  grep -Eq '^Name[[:space:]]+[0-9a-f]+ pdgpx\.dll$' <<<"$headers"

# ---- resources
check "there is a .rsrc section" grep -Eq '^[[:space:]]+[0-9]+ \.rsrc[[:space:]]' <<<"$sections"
check "the resource directory entry is set" \
  bash -c '! grep -Eq "^Entry 2 00000000 00000000 Resource Directory"' <<<"$headers"

# The string table as windres decompiles it: one block, English (US), with
# string 11 alone.
if rc=$("$windres" -i "$dll" -J coff -O rc 2>&1); then
  tables=$(awk '/^STRINGTABLE/{inside=1; next} inside && /^END/{inside=0} inside && !/^BEGIN/' <<<"$rc")
  check "the string table holds exactly: 11, \"PANDREL_PLUGIN\" (got: $(tr '\n' ' ' <<<"$tables"))" \
    test "$tables" = '  11, "PANDREL_PLUGIN"'
  check "there is one string table block" test "$(grep -c '^STRINGTABLE' <<<"$rc")" -eq 1
  check "the string table is in English (US): LANGUAGE 9, 1" \
    bash -c 'grep -B3 "^STRINGTABLE" | grep -qx "LANGUAGE 9, 1"' <<<"$rc"
  check "there is a version resource" grep -q 'VERSIONINFO' <<<"$rc"
else
  check "$windres decompiles the resources: $rc" false
fi

finish
