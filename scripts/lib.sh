# Shared by the project's scripts: package installation and a private X server.

BLANKWATCH_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The package lists live in files of their own, one name a line and nothing
# else, so that the README's install command can read the same list:
#   build-packages.txt  what the program needs to build, run and be packaged
#   test-packages.txt   what the tests and benchmarks need on top
read_package_list() {
    local name
    while read -r name; do
        [ -n "$name" ] && printf '%s\n' "$name"
    done <"$BLANKWATCH_ROOT/scripts/$1"
}
mapfile -t BUILD_PACKAGES < <(read_package_list build-packages.txt)
mapfile -t TEST_PACKAGES < <(read_package_list test-packages.txt)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "需要 root 权限来安装软件包：请以 root 身份或通过 sudo 运行。" >&2
        return 1
    fi
}

# The project's scripts change this machine's packages one at a time: scripts/test
# runs stages side by side that may each install what they lack, and
# scripts/test-package holds the lock from installing its package until it has
# removed it again, because it compares the installed packages before and after.
PACKAGE_LOCK=/tmp/blankwatch-packages.lock

# Takes the package lock on file descriptor 9 of the calling shell, waiting for
# it at most half an hour.
hold_package_lock() {
    [ -e "$PACKAGE_LOCK" ] || (umask 0 && : >>"$PACKAGE_LOCK") 2>/dev/null
    exec 9<"$PACKAGE_LOCK" || return 1
    flock -w 1800 9 || { echo "半小时内没有等到软件包锁 $PACKAGE_LOCK" >&2; return 1; }
}

missing_packages() {
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            echo "$package"
        fi
    done
}

# Installs those of the named Debian packages that are missing.
ensure_packages() {
    local missing=()
    mapfile -t missing < <(missing_packages "$@")
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    (
        hold_package_lock || exit 1
        # Another stage may have installed them meanwhile.
        mapfile -t missing < <(missing_packages "$@")
        [ "${#missing[@]}" -eq 0 ] && exit 0
        echo "正在安装缺少的软件包: ${missing[*]}"
        # apt waits for another program's apt or dpkg rather than failing.
        as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
            --no-install-recommends "${missing[@]}"
    )
}

# Prints a display number that no X server uses yet, starting from $1.
free_display() {
    local n="${1:-90}"
    while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do
        n=$((n + 1))
    done
    echo "$n"
}

# Waits until the X server on display $1 answers, at most about 10 s.
wait_for_display() {
    local tries=0
    until xdpyinfo -display "$1" >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            return 1
        fi
        sleep 0.1
    done
}

# Waits until a window manager has taken display $1 (it announces itself on the
# root window), at most about 10 s.
wait_for_window_manager() {
    local tries=0
    until xprop -display "$1" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            return 1
        fi
        sleep 0.1
    done
}

# A new, empty Wine prefix at $WINEPREFIX in which a crashing program fails
# at once instead of waiting for someone to close the crash dialog.
new_wine_prefix() {
    rm -rf "$WINEPREFIX"
    wine wineboot -i >/dev/null 2>&1 || { echo "wineboot 失败" >&2; return 1; }
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 ||
        { echo "写入 WineDbg 设置失败" >&2; return 1; }
}

# Runs a function that sets up a fresh Wine prefix, up to three times: on a
# busy machine wineboot sometimes gives up waiting for its own services. The
# prefix's server is stopped between tries so the next one starts clean.
with_wine_retries() {
    local attempt
    for attempt in 1 2 3; do
        if "$@"; then
            return 0
        fi
        echo "Wine 前缀准备失败（第 $attempt 次）" >&2
        wineserver -k >/dev/null 2>&1
        wineserver -w >/dev/null 2>&1
    done
    return 1
}
