# The shipped binary carries the hardening that distributions expect, as its ELF headers and
# machine code show. The checks read what GNU binutils and LLVM's tools print alike, for x86-64
# and Arm.
. "$(dirname "$0")/lib.sh"
readelf=${READELF:?READELF must name readelf}
objdump=${OBJDUMP:?OBJDUMP must name objdump}
require "$readelf" "$objdump"

"$readelf" -hlndW "$program" >"$scratch/headers"
"$objdump" -d --no-show-raw-insn "$program" >"$scratch/disassembly"
machine=$(sed -n 's/^ *Machine: *//p' "$scratch/headers")
export headers=$scratch/headers disassembly=$scratch/disassembly machine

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

# binutils prints "(FLAGS_1) Flags: NOW PIE", LLVM "(FLAGS_1) NOW PIE".
position_independent() { has_header 'Type: +DYN' && has_header '\(FLAGS_1\) .*PIE'; }
full_relro() { has_header '^ +GNU_RELRO ' && has_header '\(FLAGS\) +BIND_NOW'; }
non_executable_stack() { has_header '^ +GNU_STACK( +[^ ]+){5} +RW +'; }

# The title call keeps a buffer on its stack (in the function that writes the sequence, unless
# it was inlined), so -fstack-protector-strong guards it with a canary, checked before it returns:
# a call to __stack_chk_fail is there for when the canary has changed.
stack_protected() {
    disassembly_of _Z16SetConsoleTitleAPKc >code
    disassembly_of _ZN12_GLOBAL__N_120write_title_sequenceEiPKc >>code
    grep -qE '<__stack_chk_fail(_local)?>' code || {
        echo "the title call checks no stack canary"
        return 1
    }
}

# On x86-64, -fcf-protection starts each function that may be called indirectly with endbr64. On
# Arm, -mbranch-protection=standard starts it with paciasp, which signs the return address and is
# a branch target too, or with bti c where nothing is signed; LLVM prints both as hints.
control_flow_protected() {
    local landing
    case $machine in
    *X86-64*) landing='endbr64' ;;
    AArch64) landing='paciasp|bti[[:space:]]+c|hint[[:space:]]+#(25|34)' ;;
    *)
        echo "no check of control-flow protection for a $machine binary"
        return 1
        ;;
    esac
    disassembly_of main >code
    head -n 1 code | grep -qE "[[:space:]]($landing)([[:space:]]|\$)" || {
        echo "main does not start with $landing:"
        head -n 1 code
        return 1
    }
}

check "it is a position-independent executable" position_independent
check "its relocations are read-only after start-up, bound at once (full RELRO)" full_relro
check "its stack is not executable" non_executable_stack
check "its functions with buffers are stack-protected" stack_protected
check "its functions carry control-flow protection" control_flow_protected

finish
