# The build installs like any other command, and packs into a .tar.gz and a .deb that hold the
# same files, the .deb in the form Debian's policy asks for.
. "$(dirname "$0")/lib.sh"
require lintian dpkg-deb dpkg-shlibdeps
cmake=${CMAKE_COMMAND:?CMAKE_COMMAND must name cmake}
cpack=${CPACK_COMMAND:?CPACK_COMMAND must name cpack}
build_dir=${BUILD_DIR:?BUILD_DIR must name the build tree}

installs_in_place() {
    "$cmake" --install "$build_dir" --prefix "$PWD/prefix" >install.log || return 1
    local file
    for file in bin/early-exit share/man/man1/early-exit.1 share/doc/early-exit/README.md; do
        [ -f "prefix/$file" ] || {
            echo "cmake --install put no $file in place"
            return 1
        }
    done
    program=$PWD/prefix/bin/early-exit run_program >out
    expect_status 0 $? && expect_bytes "$expected_output" out
}

# Makes the packages once, for the cases that look inside them.
"$cpack" --config "$build_dir/CPackConfig.cmake" -B "$scratch/packages" >"$scratch/cpack.log" 2>&1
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

# lintian as a packager would run it; as root it warns that it is root, which is not a finding.
deb_passes_lintian() {
    lintian --fail-on error,warning "$packages"/*.deb >findings 2>&1
    local status=$?
    grep -v 'running with root privileges' findings >real-findings
    expect_status 0 $status && expect_empty real-findings
}

check "cmake --install puts the program, its man page and README in place" installs_in_place
check "cpack makes a .tar.gz and a .deb holding the program and its man page" packs_tarball_and_deb
check "lintian finds no error and no warning in the .deb" deb_passes_lintian

finish
