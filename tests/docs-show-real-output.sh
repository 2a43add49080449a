# The README, the man page and the web page show the program's real output, so that none can drift
# from it.
. "$(dirname "$0")/lib.sh"

source_dir=$(cd "$tests_dir/.." && pwd)
export source_dir

# shows_real_output FILE AWK-PROGRAM-THAT-PRINTS-THE-SHOWN-OUTPUT
shows_real_output() {
    run_program | tr -d '\r' >real || return 1
    awk "$2" "$source_dir/$1" >shown
    [ -s shown ] || {
        echo "found no output shown in $1"
        return 1
    }
    expect_bytes real shown
}

# The README's first text block; the man page's first no-fill block, in its OUTPUT section; the
# block that the web page shows when scripts are off.
check "the README's block of output is the program's output" \
    shows_real_output README.md '/^```text$/ { p = 1; next } p && /^```$/ { exit } p'
check "the man page's OUTPUT section shows the program's output" \
    shows_real_output man/early-exit.1 '/^\.SH OUTPUT/ { s = 1 } s && /^\.nf/ { p = 1; next } p && /^\.fi/ { exit } p'
check "the web page, with scripts off, shows the program's output" \
    shows_real_output web/page/index.html.in '/<noscript>/ { s = 1 } s && /<pre/ { p = 1; next } p && /<\/pre>/ { exit } p'

# Each variant has a part of its own in variants/README.md, headed with its name, which shows the
# lines its patch changes and what it prints, as its files hold them; the README names each.
variants_doc=$source_dir/variants/README.md
variant_block() { # VARIANT-NAME BLOCK-LANGUAGE
    awk -v heading="## \`$1\`" -v fence="\`\`\`$2" '
        index($0, heading) == 1 { found = 1; next }
        found && /^## / { exit }
        found && $0 == fence { p = 1; next }
        p && /^```$/ { exit }
        p
        END { if (!p) { print "variants/README.md shows no " fence " block under " heading >"/dev/stderr"; exit 1 } }
    ' "$variants_doc"
}
changed_lines() { awk '/^@@/ { hunks = 1; next } hunks && /^[-+]/' "$@"; }

docs_show_variant() { # VARIANT-NAME
    grep -qF "## \`$1\`" "$variants_doc" || {
        echo "variants/README.md has no part headed ## \`$1\`"
        return 1
    }
    grep -qF "[\`$1\`](variants/README.md#" "$source_dir/README.md" || {
        echo "the README does not link to the part of variants/README.md on $1"
        return 1
    }
    variant_block "$1" diff >shown-change && variant_block "$1" text >shown-output || return 1
    changed_lines "$source_dir/variants/$1.patch" >change
    expect_bytes change shown-change && expect_bytes "$source_dir/variants/$1.txt" shown-output
}

for patch in "$source_dir"/variants/*.patch; do
    [ -e "$patch" ] || continue
    variant=$(basename "$patch" .patch)
    check "variants/README.md shows what $variant changes and prints" docs_show_variant "$variant"
done

finish
