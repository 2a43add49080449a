# The shipped binary carries the hardening that distributions expect, as its ELF headers and
# machine code show.
. "$(dirname "$0")/lib.sh"
readelf=${READELF:?READELF must name readelf}
objdump=${OBJDUMP:?OBJDUMP must name objdump}
require "$readelf" "$objdump"

"$readelf" -hlndW "$program" >"$scratch/headers"
"$objdump" -d --no-show-raw-insn "$program" >"$scratch/disassembly"
export headers=$scratch/headers disassembly=$scratch/disassembly

has_header() { # EXTENDED-REGEX
    grep -qE "$1" "$headers" || {
        echo "no line in the ELF headers matches: $1"
        return 1
    }
}

# The machine code of one function, found by its (mangled) name.
disassembly_of() {
    awk -v name="<$1>:" '$2 == name { p = 1; next } p && /^$/ { exit } p' "$disassembly"
}

position_independent() { has_header 'Type: +DYN' && has_header 'Flags: .*PIE'; }
full_relro() { has_header '^ +GNU_RELRO ' && has_header '\(FLAGS\) +BIND_NOW'; }
non_executable_stack() { has_header '^ +GNU_STACK( +[^ ]+){5} +RW +'; }

# The title call keeps a buffer on its stack (in the function that writes the sequence, unless
# it was inlined), so -fstack-protector-strong guards it with a canary read from %fs:0x28.
stack_protected() {
    disassembly_of _Z16SetConsoleTitleAPKc >code
    disassembly_of _ZN12_GLOBAL__N_120write_title_sequenceEiPKc >>code
    grep -q '%fs:0x28' code || {
        echo "the title call reads no stack canary"
        return 1
    }
}

# -fcf-protection starts each function that may be called indirectly with endbr64.
control_flow_protected() {
    [ "$(uname -m)" = x86_64 ] || return 0
    disassembly_of main >code
    head -n 1 code | grep -q endbr64 || {
        echo "main does not start with endbr64"
        return 1
    }
}

check "it is a position-independent executable" position_independent
check "its relocations are read-only after start-up, bound at once (full RELRO)" full_relro
check "its stack is not executable" non_executable_stack
check "its functions with buffers are stack-protected" stack_protected
check "its functions carry control-flow protection" control_flow_protected

finish
