#!/bin/sh
# Fuzzes with libFuzzer, AddressSanitizer and UBSan:
#   adapter  the Oracle adapter and the SQL functions (the default)
#   filter   the filter's condition builder, judged by SQLite's parser
#
#   scripts/fuzz.sh [TARGET] [SECONDS] [libFuzzer options...]
#
# Needs Debian's clang-16 and libclang-rt-16-dev (apt-get install clang-16 libclang-rt-16-dev).
# The corpus lives in fuzz/corpus/TARGET and grows with what the run finds interesting; a
# finding is written to build/fuzz/ as crash-*, timeout-* or oom-* and stops the run.
set -eu
cd "$(dirname "$0")/.."
target=adapter
case "${1:-}" in
    adapter|filter) target=$1; shift ;;
esac
seconds=${1:-1800}
[ $# -gt 0 ] && shift
out=build/fuzz
mkdir -p "$out"
CXX=${CXX:-clang++-16}
flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
qt=$(pkg-config --cflags --libs Qt6Core)
engine=platform/engine
extra=
[ "$target" = filter ] && extra="-Iframework framework/U_CriterioFiltro.cpp"
# shellcheck disable=SC2086
$CXX $flags -fPIC \
    -I$engine/include -I$engine/src -I$engine/src/sql \
    fuzz/${target}_fuzz.cpp $extra $engine/src/sql/*.cpp \
    $engine/src/sqlite/adapter_functions.cpp $engine/src/sqlite/oracle_functions.cpp \
    $engine/src/sqlite/function_support.cpp $engine/src/sqlite/functions_*.cpp \
    $engine/src/sqlite/decimal.cpp $engine/src/datetext.cpp \
    $qt -lsqlite3 -o "$out/${target}_fuzz"
mkdir -p "fuzz/corpus/$target"
# An input that takes longer than ten seconds (the machine may be shared), a process past 2 GB
# of memory or a single allocation past 256 MB (what a unary chain of 4,000 signs once took in
# pieces) is a finding.
exec "$out/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb=256 -max_len=4096 \
    -artifact_prefix="$out/" -dict="fuzz/$target.dict" "$@" "fuzz/corpus/$target"
