# Time against n for every method of the benchmarks, one panel per number of
# updates, from the file that `kernel_benchmarks --timings_out=FILE` writes.
# Usage: gnuplot -c bench/timings.gp FILE bench/timings.png
data = ARG1
set terminal pngcairo size 1200,900 font ",10"
set output ARG2
set logscale xy
set xrange [48:2800]
set xtics (64, 256, 512, 1024, 2048)
set format y "10^{%L}"
set xlabel "n"
set ylabel "median time (ms)"
set key top left
set grid
methods = "MaponiA3 Dense Reinversion RankOne Woodbury Copy"
labels = "MaponiA3 dense dgetrf+dgetri dgemv+dger Woodbury copy"
select(method, m) = sprintf("< awk '$1 == \"%s\" && $3 == %d {print $2, $4}' %s", method, m, data)
set multiplot layout 2,2 title "MaponiA3 and the alternatives, one thread"
do for [m in "1 4 16 64"] {
  set title sprintf("m = %s", m)
  plot for [i = 1:words(methods)] select(word(methods, i), m + 0) using 1:2 \
       with linespoints lw 2 pt 7 title word(labels, i)
}
unset multiplot
