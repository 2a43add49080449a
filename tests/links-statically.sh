# The shipped binary is one static executable: it names no dynamic loader and no shared library,
# so that starting it loads nothing else.
. "$(dirname "$0")/lib.sh"
readelf=${READELF:?READELF must name readelf}
require "$readelf"

loads_nothing_else() {
    "$readelf" -ldW "$program" >headers || return 1
    # What the binary asks for is read from its program headers, so there must be some to read.
    grep -qE '^ +LOAD ' headers || {
        echo "$readelf showed no program headers to load:"
        cat headers
        return 1
    }
    ! grep -E 'INTERP|\(NEEDED\)' headers || {
        echo "the binary asks for the lines above"
        return 1
    }
}

check "it needs no loader and no shared library" loads_nothing_else

finish
