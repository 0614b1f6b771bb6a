# Shared by tools/run and tools/test: the build folders and the compiler cache.
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/qvclient-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Paths below the checkout's parent are hashed relative to the build folder, so
# several checkouts of the tree share one cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$top")}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# The tests' precompiled headers (cmake/QvTargets.cmake) carry no time stamp;
# these let the cache store the sources compiled with them.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
jobs="${QV_JOBS:-$(nproc)}"

# Precompiled headers and the unity batches (QV_UNITY_BUILD,
# cmake/QvTargets.cmake) each speed up a cold build, but a precompiled header
# and a batch's generated source both name the checkout's paths, so the cache
# shares nothing compiled with them between checkouts. QV_SHARE_CACHE=1 builds
# without them: then every checkout configured so, at whatever path (see
# CCACHE_BASEDIR and the build's -ffile-prefix-map), finds what any other one
# compiled. It takes effect when a build folder is first configured.
pch=()
if [ "${QV_SHARE_CACHE:-0}" = 1 ]; then
  pch=(-DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DQV_UNITY_BUILD=OFF)
fi

# configure <build-dir> <cmake args...>
configure() {
  local dir="$1"; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$top" -B "$dir" -G Ninja "$@" "${pch[@]}"
  fi
}
