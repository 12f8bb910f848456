# The steps the fuzz scripts share (qx_mupdf/fuzz/run-fuzzer.sh, qx_core/fuzz/run-fuzzer.sh); source
# it, then fill BUILD/seeds between the two steps.

# fuzz_build SOURCE BUILD: configures the fuzz project SOURCE with clang 15 into BUILD, builds it
# (QX_FUZZ_BUILD_JOBS jobs, all processors by default) and makes BUILD/seeds, work and crashes.
fuzz_build() {
  CC=clang-15 CXX=clang++-15 cmake -S "$1" -B "$2" -G Ninja >/dev/null
  cmake --build "$2" -j "${QX_FUZZ_BUILD_JOBS:-$(nproc)}"
  mkdir -p "$2/seeds" "$2/work" "$2/crashes"
}

# fuzz_run BUILD BINARY SECONDS JOBS MAX_LEN: runs BUILD/BINARY on BUILD/work and BUILD/seeds in
# place of the shell; crashes land in BUILD/crashes.
fuzz_run() {
  cd "$1"
  exec "./$2" -max_total_time="$3" -timeout=20 -rss_limit_mb=4096 -max_len="$5" \
    -jobs="$4" -workers="$4" -artifact_prefix="$1/crashes/" -print_final_stats=1 \
    work seeds
}
