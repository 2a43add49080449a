# The source tarball holds exactly the files that git tracks, under early-exit-1.0.0/, written
# like every other archive; and unpacked into an empty folder, outside any git checkout, it
# builds the release preset and passes its tests.
. "$(dirname "$0")/lib.sh"
require git tar gzip
cmake=${CMAKE_COMMAND:?CMAKE_COMMAND must name cmake}
cpack=${CPACK_COMMAND:?CPACK_COMMAND must name cpack}
ctest=$(dirname "$cmake")/ctest
build_dir=${BUILD_DIR:?BUILD_DIR must name the build tree}
source_dir=$(cd "$tests_dir/.." && pwd)
# The tarball is made from a git checkout. (A build from the tarball itself is none, so this
# test skips there rather than make and build a tarball of its own, and so on.)
[ "$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null)" = "$source_dir" ] || {
    echo "SKIPPED: $source_dir is not a git checkout"
    exit 77
}
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct)}
export cmake ctest source_dir epoch

"$cpack" --config "$build_dir/CPackSourceConfig.cmake" -B "$scratch/packages" \
    >"$scratch/cpack.log" 2>&1
export tarball=$scratch/packages/early-exit-1.0.0.tar.gz

holds_what_git_tracks() {
    tar -tzf "$tarball" >entries || {
        cat "$scratch/cpack.log"
        return 1
    }
    grep -v '^early-exit-1\.0\.0/' entries >outside
    expect_empty outside || return 1
    grep -v '/$' entries | sed 's,^early-exit-1\.0\.0/,,' | LC_ALL=C sort >files
    { git -C "$source_dir" -c core.quotePath=off ls-files && echo source-date-epoch; } |
        LC_ALL=C sort >expected-files
    expect_bytes expected-files files
}

# Every entry owned by root and dated SOURCE_DATE_EPOCH; each folder's entries in name order;
# and a gzip header that carries no file name and no time.
is_written_like_every_archive() {
    TZ=UTC tar --numeric-owner --full-time -tvzf "$tarball" >listing || return 1
    local date
    date=$(TZ=UTC date -d "@$epoch" '+%F %T')
    awk -v date="$date" '$2 != "0/0" || $4 " " $5 != date' listing >odd-entries
    expect_empty odd-entries || return 1
    tar -tzf "$tarball" | LC_ALL=C awk '
        { path = $0; sub("/$", "", path); parent = path; sub("/[^/]*$", "", parent)
          if (parent == path) parent = ""
          if (parent in last && path <= last[parent]) print "out of order: " $0
          last[parent] = path }' >out-of-order
    expect_empty out-of-order || return 1
    # Bytes 4 to 8 of a gzip header: its flags (8 would mean a file name follows) and its time.
    od -An -tx1 -j3 -N5 "$tarball" | tr -d ' \n' >header
    [ "$(cat header)" = 0000000000 ] || {
        echo "gzip header flags and time: $(cat header), expected 00 00000000 (gzip -n)"
        return 1
    }
}

# With SOURCE_DATE_EPOCH unset, the build takes its date from the tarball's source-date-epoch.
builds_and_passes_outside_git() {
    mkdir empty && tar -xzf "$tarball" -C empty || return 1
    cd empty/early-exit-1.0.0 || return 1
    ! git rev-parse --git-dir 2>/dev/null || {
        echo "$PWD is inside a git checkout"
        return 1
    }
    unset SOURCE_DATE_EPOCH
    "$cmake" --workflow --preset release >workflow.log 2>&1 || {
        cat workflow.log
        return 1
    }
    grep -q "set(ENV{SOURCE_DATE_EPOCH} $epoch)" build/release/cpack-date.cmake || {
        echo "the build from the tarball does not date its archives $epoch:"
        cat build/release/cpack-date.cmake
        return 1
    }
    "$ctest" --preset release
}

check "it holds exactly the files git tracks, and source-date-epoch, under early-exit-1.0.0/" \
    holds_what_git_tracks
check "its entries are root's, dated SOURCE_DATE_EPOCH, in name order, and gzip -n wrote it" \
    is_written_like_every_archive
check "unpacked outside any git checkout, it builds the release preset and passes its tests" \
    builds_and_passes_outside_git

finish
