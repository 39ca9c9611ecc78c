# Shared by scripts/run and scripts/test: install what is missing, then configure and build.
set -euo pipefail

PAVRONDEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PAVRONDEL_BUILD="${PAVRONDEL_BUILD:-$PAVRONDEL_ROOT/build}"

pavrondel_install_packages() {
    local missing=()
    local pkg
    while read -r pkg; do
        pkg="${pkg%%#*}"
        pkg="$(echo "$pkg" | tr -d '[:space:]')"
        [ -n "$pkg" ] || continue
        dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
    done < "$PAVRONDEL_ROOT/scripts/packages.txt"
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -q
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
}

pavrondel_build() {
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
        # Paths relative to the checkout, so that clones in other folders share the cache.
        export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PAVRONDEL_ROOT}"
        export CCACHE_NOHASHDIR=1
    fi
    # Optimised without debug information: debug information costs about a third of the
    # build time, and the two commands share one build folder.
    cmake -S "$PAVRONDEL_ROOT" -B "$PAVRONDEL_BUILD" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
        -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" "${launcher[@]}" "$@"
    cmake --build "$PAVRONDEL_BUILD" -j "$(nproc)"
}
