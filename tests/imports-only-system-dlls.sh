# The Windows .exe runs on a clean Windows with nothing beside it: every DLL it imports is part
# of the system, none is a compiler runtime that would have to be shipped with it.
. "$(dirname "$0")/lib.sh"
objdump=${OBJDUMP:?OBJDUMP must name the objdump for the .exe}
require "$objdump"

imports_only_system_dlls() {
    "$objdump" -p "$program" | sed -n 's/^\tDLL Name: //p' >imports
    [ -s imports ] || {
        echo "no imports found; is this a Windows executable?"
        return 1
    }
    # The imports that are not system DLLs (matched without regard to case, as Windows does);
    # advapi32 is where the stack protector's libssp gets the canary's random value.
    grep -viE '^(kernel32|msvcrt|ucrtbase|advapi32|api-ms-win-[a-z0-9-]+)\.dll$' imports >foreign
    expect_empty foreign
}

check "the .exe imports only system DLLs" imports_only_system_dlls

finish
