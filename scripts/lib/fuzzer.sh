# The steps the fuzz scripts share (scripts/build-fuzzers.sh and the run-fuzzer.sh scripts); source
# it after setting root (the repository). Every fuzz target is one project (fuzz/), built into one
# tree, so that the instrumented PDF library is compiled once for all of them.

# fuzz_build BUILD: configures the fuzz project with clang 15 into BUILD and builds every target
# (QX_FUZZ_BUILD_JOBS jobs, all processors by default).
fuzz_build() {
  CC=clang-15 CXX=clang++-15 cmake -S "$root/fuzz" -B "$1" -G Ninja >/dev/null
  cmake --build "$1" -j "${QX_FUZZ_BUILD_JOBS:-$(nproc)}"
}

# fuzz_dirs BUILD TARGET: makes TARGET's own seeds, work and crashes folders under BUILD/TARGET-run
# (each target its own, so that several can run at once) and prints that folder.
fuzz_dirs() {
  mkdir -p "$1/$2-run/seeds" "$1/$2-run/work" "$1/$2-run/crashes"
  echo "$1/$2-run"
}

# fuzz_run BUILD TARGET SECONDS JOBS MAX_LEN: runs BUILD/TARGET on its work and seeds folders in
# place of the shell; crashes land in BUILD/TARGET-run/crashes.
fuzz_run() {
  local dir="$1/$2-run"
  cd "$dir"
  exec "$1/$2" -max_total_time="$3" -timeout=20 -rss_limit_mb=4096 -max_len="$5" \
    -jobs="$4" -workers="$4" -artifact_prefix="$dir/crashes/" -print_final_stats=1 \
    work seeds
}
