#!/usr/bin/env bash
# Draws ns per value against n for random input from the sort benchmark's
# table: mergesort, std::stable_sort and std::sort.
#
#   build/release/bench/sort-bench --table=TABLE ...
#   bench/plot.sh TABLE OUT.png
set -euo pipefail
table=$1
out=$2
data=$(mktemp)
trap 'rm -f "$data"' EXIT
awk '$1 == "random" { print $2, $3, $4, $5 }' "$table" > "$data"
gnuplot <<GP
set terminal pngcairo size 800,500 font "sans,10"
set output "$out"
set title "Sorting random 32-bit values"
set xlabel "n (values)"
set ylabel "ns per value"
set logscale x 2
set format x "2^{%L}"
set yrange [0:*]
set key top left
set grid
plot "$data" using 1:2 with linespoints lw 2 title "mergesort", \
     "$data" using 1:3 with linespoints lw 2 title "std::stable\\\\_sort", \
     "$data" using 1:4 with linespoints lw 2 title "std::sort"
GP
