# Speed-up of the batched entry over its own one-thread throughput against
# the number of threads, one line per (n, m), with the ideal and the 0.7 T
# of the target; from the file that `batch_benchmarks --batch_out=FILE`
# writes.
# Usage: gnuplot -c bench/batch_speedup.gp FILE bench/batch_speedup.png
data = ARG1
set terminal pngcairo size 900,650 font ",10"
set output ARG2
set xlabel "threads"
set ylabel "speed-up over one thread"
set key top left noenhanced
set grid
set xrange [0:16]
set yrange [0:16]
select(method, n, m) = sprintf("< awk '$1 == \"%s\" && $2 == %d && $3 == %d {print $4, $6}' %s | sort -n", method, n, m, data)
set title "SM_updateBatch: matrices per second over the one-thread figure" noenhanced
plot x with lines dt 2 lc "gray" title "ideal", \
     0.7 * x with lines dt 3 lc "black" title "0.7 T (target at n = 256, m = 16)", \
     for [n in "64 256 1024"] for [m in "1 16"] select("SM_updateBatch", n + 0, m + 0) using 1:2 \
       with linespoints lw 2 pt 7 title sprintf("n = %s, m = %s", n, m)
