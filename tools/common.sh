# Shared by tools/run and tools/test: the build folders and the compiler cache.
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/qvclient-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Paths below the checkout's parent are hashed relative to the build folder, so
# several checkouts of the tree share one cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$top")}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
jobs="${QV_JOBS:-$(nproc)}"

# configure <build-dir> <cmake args...>
configure() {
  local dir="$1"; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$top" -B "$dir" -G Ninja "$@"
  fi
}
