# Each variant in variants/ is a patch to src/main.cpp and the output it claims: applied to a copy
# of the tree, built as the program under test was built, and run, it prints exactly that.
. "$(dirname "$0")/lib.sh"
require git
cmake=${CMAKE_COMMAND:?CMAKE_COMMAND must name cmake}
settings=${BUILD_SETTINGS:?BUILD_SETTINGS must name the settings of the build under test}
source_dir=$(cd "$tests_dir/.." && pwd)

# One copy of the tree, configured once with the settings of the build under test; each case
# patches its src/main.cpp afresh and rebuilds, as a learner trying the variants one by one would.
tree=$scratch/tree
mkdir "$tree"
tar -C "$source_dir" --exclude=./build --exclude=./.git --exclude=./node_modules -cf - . |
    tar -C "$tree" -xf -
cp "$tree/src/main.cpp" "$scratch/main.cpp"
# git applies the patches to the copy alone, even where the scratch folder lies inside a clone.
export GIT_CEILING_DIRECTORIES=$scratch
"$cmake" -C "$settings" -S "$tree" -B "$tree/build" >"$scratch/configure.log" 2>&1
configured=$?
export cmake tree scratch configured

prints_what_it_claims() { # VARIANT-NAME
    [ "$configured" = 0 ] || {
        cat "$scratch/configure.log"
        return 1
    }
    cp "$scratch/main.cpp" "$tree/src/main.cpp"
    (cd "$tree" && git apply --numstat "variants/$1.patch" | cut -f 3) >changed || return 1
    echo src/main.cpp >only-main
    expect_bytes only-main changed || {
        echo "the patch must change src/main.cpp and nothing else"
        return 1
    }
    (cd "$tree" && git apply "variants/$1.patch") || return 1
    "$cmake" --build "$tree/build" --target early-exit >build.log 2>&1 || {
        cat build.log
        return 1
    }
    program=$tree/build/${program##*/} run_program >out 2>err
    expect_status 0 $? || return 1
    # The claim as a terminal shows it; Windows writes each line end as CR LF.
    if [ "$target_system" = Windows ]; then
        sed 's/$/\r/' "$tree/variants/$1.txt" >expected
    else
        cp "$tree/variants/$1.txt" expected
    fi
    expect_bytes expected out && expect_empty err
}

variants=()
for patch in "$source_dir"/variants/*.patch; do
    [ -e "$patch" ] && variants+=("$(basename "$patch" .patch)")
done
there_are_variants() {
    [ "${#variants[@]}" -gt 0 ] || {
        echo "no variants/*.patch to try"
        return 1
    }
}

check "there are variants to try" there_are_variants
for variant in "${variants[@]}"; do
    check "$variant prints what $variant.txt claims" prints_what_it_claims "$variant"
done

finish
