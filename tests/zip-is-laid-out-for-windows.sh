# The Windows .zip holds one folder, early-exit-1.0.0-win64, with the program at its top, the
# README and LICENSE.txt beside it, and the two files the README shows; every text file in it has
# CRLF line ends; and the program runs from there.
. "$(dirname "$0")/lib.sh"
require unzip
cpack=${CPACK_COMMAND:?CPACK_COMMAND must name cpack}
build_dir=${BUILD_DIR:?BUILD_DIR must name the build tree}

"$cpack" --config "$build_dir/CPackConfig.cmake" -G ZIP -B "$scratch/packages" \
    >"$scratch/cpack.log" 2>&1
export zip_file=$scratch/packages/early-exit-1.0.0-win64.zip
export top=early-exit-1.0.0-win64

holds_the_folder_as_windows_users_expect() {
    [ -f "$zip_file" ] || {
        echo "cpack made no early-exit-1.0.0-win64.zip:"
        ls "$scratch/packages"
        cat "$scratch/cpack.log"
        return 1
    }
    unzip -Z1 "$zip_file" | grep -v '/$' | LC_ALL=C sort >files
    printf "$top/%s\n" LICENSE.txt README.md docs/page.png early-exit.exe src/main.cpp |
        LC_ALL=C sort >expected-files
    expect_bytes expected-files files
}

# Every line of each text file ends with CR LF: no LF stands alone.
text_files_have_crlf_line_ends() {
    unzip -q "$zip_file" || return 1
    local file
    for file in README.md LICENSE.txt src/main.cpp; do
        [ -s "$top/$file" ] || return 1
        if grep -c $'[^\r]$\|^$' "$top/$file" >/dev/null; then
            echo "$file has lines that do not end with CR LF:"
            grep -n $'[^\r]$\|^$' "$top/$file" | head -3
            return 1
        fi
    done
}

runs_from_the_unpacked_folder() {
    unzip -q "$zip_file" || return 1
    program=$PWD/$top/early-exit.exe run_program >out
    expect_status 0 $? && expect_bytes "$expected_output" out
}

check "it holds early-exit-1.0.0-win64/ with early-exit.exe, README.md and LICENSE.txt on top" \
    holds_the_folder_as_windows_users_expect
check "its text files have CRLF line ends" text_files_have_crlf_line_ends
check "the program runs from the unpacked folder" runs_from_the_unpacked_folder

finish
