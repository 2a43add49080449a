# The build packs into an .rpm for the RPM systems: it holds the program, its manual page and its
# notes, with the licence marked as such, says what the .deb says, passes rpmlint, and installs
# into a root of its own, from where the program runs.
. "$(dirname "$0")/lib.sh"
require rpm rpmbuild rpmlint dpkg-deb
cpack=${CPACK_COMMAND:?CPACK_COMMAND must name cpack}
build_dir=${BUILD_DIR:?BUILD_DIR must name the build tree}
source_dir=$(cd "$tests_dir/.." && pwd)
export source_dir

# The .deb too, to compare with.
"$cpack" --config "$build_dir/CPackConfig.cmake" -G 'RPM;DEB' -B "$scratch/packages" \
    >"$scratch/cpack.log" 2>&1
export packages=$scratch/packages
rpm_file=$(ls "$packages"/*.rpm 2>/dev/null)
export rpm_file

packs_an_rpm() {
    [ -f "$rpm_file" ] || {
        echo "cpack made no .rpm:"
        cat "$scratch/cpack.log"
        return 1
    }
    case $(basename "$rpm_file") in
    early-exit-1.0.0-1.x86_64.rpm | early-exit-1.0.0-1.aarch64.rpm) ;;
    *)
        echo "the .rpm is named $(basename "$rpm_file"), not early-exit-1.0.0-1.ARCH.rpm"
        return 1
        ;;
    esac
}

# rpm -qd lists the documentation, rpm -qL the licence files.
holds_program_manual_and_licence() {
    rpm -qpl "$rpm_file" >files && rpm -qpd "$rpm_file" >docs && rpm -qpL "$rpm_file" >licences ||
        return 1
    expect_line files /usr/bin/early-exit &&
        expect_line docs /usr/share/man/man1/early-exit.1.gz &&
        expect_line docs /usr/share/doc/early-exit/README.md &&
        expect_line licences /usr/share/doc/early-exit/LICENSE
}

# The same summary and description as the .deb: the .deb's Description is the summary, then the
# description's lines, each indented by a space.
says_what_the_deb_says() {
    rpm -qp --queryformat '%{SUMMARY}\n%{DESCRIPTION}\n' "$rpm_file" >said || return 1
    dpkg-deb --field "$packages"/*.deb Description | sed 's/^ //; s/^\.$//' >expected
    [ -s expected ] || return 1
    expect_bytes expected said
}

# Each finding that stays is explained in packaging/rpmlint.toml.
passes_rpmlint() {
    rpmlint -c "$source_dir/packaging/rpmlint.toml" "$rpm_file" >findings 2>&1
    local status=$?
    expect_status 0 $status || {
        cat findings
        return 1
    }
    grep -q ' 0 errors, 0 warnings' findings || {
        cat findings
        return 1
    }
}

# Installed into a scratch root, as an RPM system would install it, the program runs from there.
# A package for another machine is installed all the same, and run under the emulator.
installs_into_a_root_and_runs() {
    rpm --root "$PWD/root" --nodeps --ignorearch -i "$rpm_file" || return 1
    program=$PWD/root/usr/bin/early-exit run_program >out
    expect_status 0 $? && expect_bytes "$expected_output" out
}

check "cpack makes early-exit-1.0.0-1.ARCH.rpm" packs_an_rpm
check "the .rpm holds the program, its manual page and notes, the licence marked as one" \
    holds_program_manual_and_licence
check "the .rpm's summary and description are the .deb's" says_what_the_deb_says
check "rpmlint finds nothing that packaging/rpmlint.toml does not explain" passes_rpmlint
check "installed into a root of its own, the program runs from there" installs_into_a_root_and_runs

finish
