# BUILDING.md's steps for checking a download work as written: in a clone of this commit, on a
# branch, they build the commit with packaging/make-release, find the download's checksum in
# dist/SHA256SUMS, and come back to the branch. The download is a .deb from a release build of
# the same commit in another clone, at another path.
. "$(dirname "$0")/lib.sh"
require git sha256sum
cmake=${CMAKE_COMMAND:?CMAKE_COMMAND must name cmake}
source_dir=$(cd "$tests_dir/.." && pwd)
[ "$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null)" = "$source_dir" ] || {
    echo "SKIPPED: $source_dir is not a git checkout"
    exit 77
}
export cmake source_dir
cpack=$(dirname "$cmake")/cpack

# The steps, as BUILDING.md gives them: its first sh block after "A download of the program".
awk '/^A download of the program/ { found = 1 } found && /^```sh$/ { p = 1; next } p && /^```$/ { exit } p' \
    "$source_dir/BUILDING.md" >"$scratch/steps"
export steps=$scratch/steps

# The publisher's release build, and the download it publishes.
git clone -q "$source_dir" "$scratch/publisher" &&
    (cd "$scratch/publisher" && "$cmake" --preset release -DBUILD_TESTING=OFF &&
        "$cmake" --build --preset release && "$cpack" --preset release -G DEB) \
        >"$scratch/publisher.log" 2>&1
mkdir -p "$scratch/home/Downloads"
cp "$scratch"/publisher/build/release/*.deb "$scratch/home/Downloads/" 2>/dev/null
export scratch

steps_check_the_download() {
    [ -s "$steps" ] || {
        echo "BUILDING.md shows no steps after 'A download of the program'"
        return 1
    }
    ls "$scratch"/home/Downloads/early-exit_1.0.0_amd64.deb || {
        cat "$scratch/publisher.log"
        return 1
    }
    git clone -q "$source_dir" checker && cd checker || return 1
    local branch commit
    branch=$(git symbolic-ref --short HEAD) && commit=$(git rev-parse HEAD) || return 1
    # COMMIT is the one the download was built from; ~ is the user's home, with the download in
    # its Downloads folder.
    sed "s/COMMIT/$commit/g" "$steps" >steps.sh
    HOME=$scratch/home bash -e steps.sh >out 2>&1
    expect_status 0 $? || {
        cat out
        return 1
    }
    expect_line out './early-exit_1.0.0_amd64.deb: OK' || return 1
    [ "$(git symbolic-ref --short HEAD 2>/dev/null)" = "$branch" ] || {
        echo "the steps left the clone on $(git rev-parse --abbrev-ref HEAD), not on $branch"
        return 1
    }
}

check "BUILDING.md's steps build the commit, check the download against SHA256SUMS, and return" \
    steps_check_the_download

finish
