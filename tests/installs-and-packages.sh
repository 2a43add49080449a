# The build installs like any other command, and packs into a .tar.gz and a .deb that hold the
# same files, the .deb in the form Debian's policy asks for.
. "$(dirname "$0")/lib.sh"
require lintian dpkg-deb dpkg-shlibdeps dpkg-query
cmake=${CMAKE_COMMAND:?CMAKE_COMMAND must name cmake}
cpack=${CPACK_COMMAND:?CPACK_COMMAND must name cpack}
readelf=${READELF:?READELF must name readelf}
compiler=${CXX_COMPILER:?CXX_COMPILER must name the compiler of the build under test}
build_dir=${BUILD_DIR:?BUILD_DIR must name the build tree}
source_dir=$(cd "$tests_dir/.." && pwd)
export readelf compiler source_dir

# Installs once, for the cases that look at what it put in place.
"$cmake" --install "$build_dir" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1
export prefix=$scratch/prefix doc=$scratch/prefix/share/doc/early-exit

installs_in_place() {
    local file
    for file in bin/early-exit share/man/man1/early-exit.1 share/doc/early-exit/README.md; do
        [ -f "$prefix/$file" ] || {
            echo "cmake --install put no $file in place"
            cat "$scratch/install.log"
            return 1
        }
    done
    program=$prefix/bin/early-exit run_program >out
    expect_status 0 $? && expect_bytes "$expected_output" out
}

# The installed README is read where it is installed: each of its links must lead somewhere there.
readme_links_lead_somewhere() {
    grep -o '](\([^)]*\))' "$doc/README.md" | sed 's/^](//; s/)$//' | grep -v '^[a-z]*:' >links
    [ -s links ] || {
        echo "the installed README links to no file at all"
        return 1
    }
    local link
    while read -r link; do
        [ -e "$doc/$link" ] || {
            echo "the installed README links to $link, which is not installed beside it"
            return 1
        }
    done <links
}

# The compilers and the linker note their names in a .comment section, which no one who runs
# the program needs.
installed_program_has_no_comment() {
    "$readelf" -SW "$prefix/bin/early-exit" >sections || return 1
    ! grep -F '.comment' sections
}

# Makes the packages once, for the cases that look inside them.
"$cpack" --config "$build_dir/CPackConfig.cmake" -G 'TGZ;DEB' -B "$scratch/packages" \
    >"$scratch/cpack.log" 2>&1
export packages=$scratch/packages

packs_tarball_and_deb() {
    ls "$packages"/*.tar.gz "$packages"/*.deb || {
        cat "$scratch/cpack.log"
        return 1
    }
    dpkg-deb --contents "$packages"/*.deb | awk '{ print $6 }' >deb-files
    expect_line deb-files ./usr/bin/early-exit &&
        expect_line deb-files ./usr/share/man/man1/early-exit.1.gz
}

# lintian as a packager would run it, pedantic tags and all; as root it warns that it is root,
# which is not a finding.
deb_passes_lintian() {
    lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$packages"/*.deb \
        >findings 2>&1
    local status=$?
    grep -v 'running with root privileges' findings >real-findings
    expect_status 0 $status && expect_empty real-findings
}

# Built-Using names the source, at its exact version, of each package whose static library the
# compiler linked into the program.
source_of_library() { # LIBRARY
    local path owner
    path=$(realpath "$("$compiler" -print-file-name="$1")") || return 1
    owner=$(dpkg-query --search "$path") || return 1
    dpkg-query --show --showformat='${source:Package} (= ${source:Version})\n' "${owner%%: *}"
}

deb_names_the_sources_it_carries() {
    dpkg-deb --field "$packages"/*.deb Built-Using | tr ',' '\n' | sed 's/^ *//' >built-using
    # A dynamically linked build carries no library's code: its Depends name the libraries.
    if "$readelf" -lW "$program" | grep -q INTERP; then
        expect_empty built-using
        return
    fi
    local library source
    for library in libc.a libstdc++.a; do
        source=$(source_of_library "$library") || return 1
        expect_line built-using "$source" || return 1
    done
}

# The copyright file in Debian's machine-readable format: a header that names the format, one
# Files: * paragraph with the copyright line, and the licence's own text under License: Expat.
copyright_is_machine_readable() {
    dpkg-deb --fsys-tarfile "$packages"/*.deb | tar -xO ./usr/share/doc/early-exit/copyright \
        >copyright || return 1
    expect_line copyright 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' &&
        expect_line copyright 'Files: *' &&
        expect_line copyright "$(grep '^Copyright (c) ' "$source_dir/LICENSE" | sed 's/^Copyright (c)/Copyright:/')" &&
        expect_line copyright 'License: Expat' || return 1
    # The licence's text after its copyright line, as the format holds it: each line indented by
    # one space, and " ." for each empty line between paragraphs.
    sed -n '/^License: Expat$/,/^$/ { /^License:/d; /^$/d; p }' copyright >licence
    sed '1,/^Copyright (c) /d' "$source_dir/LICENSE" | sed '1{/^$/d}' | sed 's/^$/./; s/^/ /' \
        >expected-licence
    expect_bytes expected-licence licence
}

check "cmake --install puts the program, its man page and README in place" installs_in_place
check "cpack makes a .tar.gz and a .deb holding the program and its man page" packs_tarball_and_deb
check "every link in the installed README leads to a file installed beside it" \
    readme_links_lead_somewhere
check "the installed program carries no .comment section" installed_program_has_no_comment
check "lintian --pedantic finds nothing in the .deb" deb_passes_lintian
check "a static build's .deb names in Built-Using the sources of libc.a and libstdc++.a" \
    deb_names_the_sources_it_carries
check "the .deb's copyright file is in Debian's machine-readable format, License: Expat" \
    copyright_is_machine_readable

finish
