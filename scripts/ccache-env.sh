# Sourced by the build scripts: ccache shares its cache between clones in any folder
# (paths below the clone are hashed relative to it) and keeps room for every build kind.
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
  export CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-25G}"
fi
