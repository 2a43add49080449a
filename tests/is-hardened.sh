# The shipped binary carries the hardening that its system expects, as its headers and machine
# code show; and a probe built the same way shows each protection at work on the kinds of code
# that the program itself does not have. The checks read what GNU binutils and LLVM's tools print
# alike, for x86-64 and Arm, and for Windows' .exe.
. "$(dirname "$0")/lib.sh"
objdump=${OBJDUMP:?OBJDUMP must name objdump}
probe=${HARDENING_PROBE:?HARDENING_PROBE must name the hardening probe}
if [ "$target_system" = Windows ]; then
    require "$objdump"
else
    readelf=${READELF:?READELF must name readelf}
    require "$readelf" "$objdump"
fi

"$objdump" -d --no-show-raw-insn "$program" >"$scratch/disassembly"
"$objdump" -d --no-show-raw-insn "$probe" >"$scratch/probe-disassembly"
export disassembly=$scratch/disassembly probe_disassembly=$scratch/probe-disassembly

# The machine code of one function, found by its (mangled) name, in the program or the probe.
disassembly_of() { # NAME [DISASSEMBLY]
    awk -v name="<$1>:" '$2 == name { p = 1; next } p && /^$/ { exit } p' "${2:-$disassembly}"
}

# probe_calls FUNCTION CALLEE-REGEX WHAT-IT-SHOWS : the probe's FUNCTION calls a function whose
# name matches.
probe_calls() {
    disassembly_of "$1" "$probe_disassembly" >code
    grep -qE "<($2)(@plt)?>" code || {
        echo "$1 in the probe makes no call to $2, so it has no $3:"
        cat code
        return 1
    }
}

# The checked copy that _FORTIFY_SOURCE puts in place of strcpy (which GCC may turn into stpcpy).
checked_copy='__(strcpy|stpcpy)_chk'

# A copy into a buffer of a size the compiler knows is checked, at every level of
# _FORTIFY_SOURCE, and the buffer is guarded by a canary.
fortified() { probe_calls copy_into_fixed_buffer "$checked_copy" _FORTIFY_SOURCE; }
canary_in_the_probe() {
    probe_calls copy_into_fixed_buffer '__stack_chk_fail(_local)?' 'stack canary'
}

if [ "$target_system" = Windows ]; then
    "$objdump" -p "$program" >"$scratch/headers"
    export headers=$scratch/headers

    # objdump lists each flag of DllCharacteristics on a line of its own, below its value.
    has_dll_characteristic() { # FLAG
        awk '/^DllCharacteristics/ { p = 1; next } p && /^[^[:space:]]/ { exit } p' "$headers" |
            grep -qxE "[[:space:]]+$1" || {
            echo "DllCharacteristics lacks $1:"
            grep -A 8 '^DllCharacteristics' "$headers"
            return 1
        }
    }
    address_space_randomised() {
        has_dll_characteristic DYNAMIC_BASE && has_dll_characteristic HIGH_ENTROPY_VA
    }
    data_execution_prevented() { has_dll_characteristic NX_COMPAT; }

    # GCC probes every page of a stack allocation on Windows, as the system requires.
    stack_probed() { probe_calls grow_stack '_+chkstk(_ms)?' 'stack probe'; }

    check "it may be loaded anywhere, at high addresses too (ASLR)" address_space_randomised
    check "its data is not executable (DEP)" data_execution_prevented
    check "a function with a buffer is stack-protected" canary_in_the_probe
    check "a copy into a buffer of known size is checked (_FORTIFY_SOURCE)" fortified
    check "a stack allocation of a size known only at run time is probed page by page" stack_probed
    finish
    exit
fi

"$readelf" -hlndW "$program" >"$scratch/headers"
"$readelf" -lW "$probe" >"$scratch/probe-headers"
machine=$(sed -n 's/^ *Machine: *//p' "$scratch/headers")
export headers=$scratch/headers probe_headers=$scratch/probe-headers machine

has_header() { # EXTENDED-REGEX [HEADERS]
    grep -qE "$1" "${2:-$headers}" || {
        echo "no line in the ELF headers matches: $1"
        return 1
    }
}

# binutils prints "(FLAGS_1) Flags: NOW PIE", LLVM "(FLAGS_1) NOW PIE".
position_independent() { has_header 'Type: +DYN' && has_header '\(FLAGS_1\) .*PIE'; }
full_relro() { has_header '^ +GNU_RELRO ' && has_header '\(FLAGS\) +BIND_NOW'; }

# PT_GNU_STACK's flags are read and write, without execute; the probe holds an object that asks
# for an executable stack, which the link must refuse.
non_executable_stack() { # [HEADERS]
    has_header '^ +GNU_STACK( +[^ ]+){5} +RW +' "${1:-$headers}" || {
        grep -E '^ +GNU_STACK' "${1:-$headers}"
        return 1
    }
}
probe_stack_not_executable() { non_executable_stack "$probe_headers"; }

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

# -fstack-clash-protection touches each page that a growing stack takes, with a store that
# changes nothing: on x86-64 an or, an exclusive or or a move of 0 at the stack pointer (GCC's,
# Clang's), on Arm a store of the zero register.
stack_clash_protected() {
    local touch
    case $machine in
    *X86-64*) touch='(x?or|mov)q?[[:space:]]+\$0(x0)?,[[:space:]]*(-?(0x)?[0-9a-f]+)?\(%rsp' ;;
    AArch64) touch='str[[:space:]]+xzr,[[:space:]]*\[sp' ;;
    *)
        echo "no check of stack-clash protection for a $machine binary"
        return 1
        ;;
    esac
    disassembly_of grow_stack "$probe_disassembly" >code
    grep -qE "$touch" code || {
        echo "grow_stack in the probe never touches the stack it takes:"
        cat code
        return 1
    }
}

# _FORTIFY_SOURCE=3 knows the size of a buffer from malloc's argument, where level 2 knows none.
fortified_at_level_3() {
    probe_calls copy_into_allocated_buffer "$checked_copy" '_FORTIFY_SOURCE=3'
}

check "it is a position-independent executable" position_independent
check "its relocations are read-only after start-up, bound at once (full RELRO)" full_relro
check "its stack is not executable" non_executable_stack
check "its stack is not executable even where an object asks for one" probe_stack_not_executable
check "its functions with buffers are stack-protected" stack_protected
check "its functions carry control-flow protection" control_flow_protected
check "a stack allocation of a size known only at run time is probed page by page" \
    stack_clash_protected
check "a copy into a buffer of known size is checked (_FORTIFY_SOURCE)" fortified
check "a copy into a buffer of a size known only at run time is checked (_FORTIFY_SOURCE=3)" \
    fortified_at_level_3

finish
