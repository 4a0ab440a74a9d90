# SPDX-License-Identifier: MIT
# Plots one program's walk from the quality tool's data (walk-PROGRAM.dat): each window's error
# against the box picture at every step, and its shimmer between steps, one line per window.
#   gnuplot -e "program='filtergrid'; dir='DATA'; out='PNG'; renderer='...'" tools/walk.gp
set terminal pngcairo size 900,720 font "sans,11"
set output out
file = sprintf("%s/walk-%s.dat", dir, program)
windows = int(system(sprintf("grep -c '^# window ' %s", file)))
title(i) = system(sprintf("sed -n 's/^# window %d: //p' %s", i, file))
# Nearest mipmapping is point sampling until its levels turn grey: dashed, so both lines show.
dash(i) = strstrt(title(i), "nearest") ? 2 : 1
set multiplot layout 2,1 title sprintf("%s over the walk away, step by step (%s)", program, renderer)
set key outside right top
set grid
set xrange [0:98]
set yrange [0:*]
set ylabel "mean absolute error, 0-255"
set format x ""
plot for [i = 1:windows] file using 1:(column(1 + 2 * i)) with lines linewidth 2 dashtype dash(i) title title(i)
set format x "%g"
set xlabel "Down steps from the start (each 0.1 farther)"
set ylabel "shimmer: |change - exact change|"
plot for [i = 1:windows] file using 1:(column(2 + 2 * i)) every ::1 with lines linewidth 2 dashtype dash(i) \
    title title(i)
unset multiplot
