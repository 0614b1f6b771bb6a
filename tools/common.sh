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

# configure <build-dir> <cmake args...>
configure() {
  local dir="$1"; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$top" -B "$dir" -G Ninja "$@"
  fi
}
