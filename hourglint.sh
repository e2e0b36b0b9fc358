#!/usr/bin/env bash
# hourGlint's one entry point for people and CI.
#   ./hourglint.sh run    install what is missing, build, and start hourGlint
#   ./hourglint.sh test   install what is missing, build with the address and undefined-behaviour
#                         checks and run every test, then the threading tests (label tsan) again
#                         in a ThreadSanitizer build
#   ./hourglint.sh deps   only install the Debian packages listed in packages.txt
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

deps() {
    local wanted missing=()
    wanted=$(grep -vE '^\s*(#|$)' "$top/packages.txt")
    for p in $wanted; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
    # Tests run under a decimal-comma locale to show that numbers never follow the locale.
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "note: de_DE.UTF-8 locale not available"
    fi
}

build() {   # build <folder> [cmake options...]
    local dir=$1; shift
    cmake -S "$top" -B "$top/build/$dir" -G Ninja "$@" >/dev/null
    cmake --build "$top/build/$dir" -j "$jobs"
}

build_target() {   # build_target <folder> <target> [cmake options...]: that target and what it needs
    local dir=$1 target=$2; shift 2
    cmake -S "$top" -B "$top/build/$dir" -G Ninja "$@" >/dev/null
    cmake --build "$top/build/$dir" -j "$jobs" --target "$target"
}

run_tests() {   # run_tests <folder> [ctest options...]
    local dir=$1 place; shift
    echo "== tests: $dir"
    # The tests run with a home folder and temporary folders whose names are not ASCII, so that
    # every path they make (settings, logs, databases, exports) holds such characters.
    place=$(mktemp -d "${TMPDIR:-/tmp}/hourglint-tëst-Документы.XXXXXX")
    mkdir -p "$place/home" "$place/tmp"
    (
        export HOME="$place/home" TMPDIR="$place/tmp"
        ctest --test-dir "$top/build/$dir" -j "$jobs" --output-on-failure --no-tests=error "$@"
    ) || { rm -rf "$place"; return 1; }
    rm -rf "$place"
}

case "${1:-}" in
    deps)
        deps
        ;;
    run)
        deps
        build release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHG_BUILD_TESTS=OFF -DHG_BUILD_BENCHMARKS=OFF
        if [ -x "$top/build/release/bin/hourGlint" ]; then
            exec "$top/build/release/bin/hourGlint"
        fi
        echo "hourGlint was not built: see the build output above." >&2
        exit 1
        ;;
    test)
        deps
        # The checks' options and leak suppressions are built into the programs (see
        # cmake/sanitizer_defaults.cpp.in), so a plain ctest in the build folder runs the same.
        export QT_QPA_PLATFORM=offscreen
        # One build runs every test, with the checks on; the benchmarks are built with it so
        # that they keep building.
        build test -DCMAKE_BUILD_TYPE=Debug -DHG_SANITIZE=ON -DHG_BUILD_BENCHMARKS=ON
        run_tests test
        # The tests of the code that runs on threads of its own (label tsan) once more, under
        # ThreadSanitizer: a build of just their programs and the libraries they load.
        build_target tsan tsan_tests -DCMAKE_BUILD_TYPE=Debug -DHG_TSAN=ON -DHG_BUILD_BENCHMARKS=OFF
        run_tests tsan -L tsan
        ;;
    *)
        echo "usage: $0 run|test|deps" >&2
        exit 64
        ;;
esac
