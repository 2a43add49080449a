# in-own-home.sh DIR COMMAND... : runs a test's COMMAND with a home and XDG folders of its own
# under DIR, in the build tree, and a temporary folder of its own, and removes them when it ends,
# so that the tools a test starts (Wine, Chromium, rpm, ...) leave nothing in the user's home or
# temporary folder. The temporary folder is made in the system's, because the path of a Unix
# socket (Chromium makes one there) must stay short; tests that share one, as Wine's share their
# server's, name it in TEST_TMPDIR, and the last of them removes it. The status is the command's.
dir=${1:?in-own-home.sh needs a folder and a command}
shift
own_tmp=
tmp=${TEST_TMPDIR:-}
if [ -z "$tmp" ]; then
    own_tmp=$(mktemp -d) || exit 1
    tmp=$own_tmp
fi
trap 'rm -rf "$dir" ${own_tmp:+"$own_tmp"}' EXIT
rm -rf "$dir"
mkdir -p "$dir"/{home,config,cache,data,state} "$tmp" || exit 1
export HOME=$dir/home XDG_CONFIG_HOME=$dir/config XDG_CACHE_HOME=$dir/cache \
    XDG_DATA_HOME=$dir/data XDG_STATE_HOME=$dir/state TMPDIR=$tmp
"$@"
