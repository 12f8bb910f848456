# Shared by the run-fuzzer.sh scripts; source it, then call fuzz_build and fuzz_run.
#
# fuzz_build PROJECT_DIR BUILD_DIR [seconds=600] [jobs=1] [max_len=65536]: configures and builds the
# clang project of PROJECT_DIR in BUILD_DIR ($QX_FUZZ_BUILD_DIR when set; BUILD_JOBS compile jobs)
# and sets fuzz_dir, fuzz_seconds, fuzz_jobs, fuzz_max_len, fuzz_seeds (an empty-or-kept folder for
# the caller's seeds).
fuzz_build() {
  local project=$1
  fuzz_dir=${QX_FUZZ_BUILD_DIR:-$2}
  fuzz_seconds=${3:-600}
  fuzz_jobs=${4:-1}
  fuzz_max_len=${5:-65536}
  CC=clang-15 CXX=clang++-15 cmake -S "$project" -B "$fuzz_dir" -G Ninja >/dev/null
  cmake --build "$fuzz_dir" -j "${BUILD_JOBS:-$(nproc)}"
  fuzz_seeds="$fuzz_dir/seeds"
  mkdir -p "$fuzz_seeds" "$fuzz_dir/work" "$fuzz_dir/crashes"
}

# fuzz_run BINARY: runs the built fuzzer on the seeds; crashes land in the build's crashes/.
fuzz_run() {
  cd "$fuzz_dir"
  exec "./$1" -max_total_time="$fuzz_seconds" -timeout=20 -rss_limit_mb=4096 -max_len="$fuzz_max_len" \
    -jobs="$fuzz_jobs" -workers="$fuzz_jobs" -artifact_prefix="$fuzz_dir/crashes/" -print_final_stats=1 \
    work seeds
}
