# SPDX-License-Identifier: MIT
# Plots the trade each filter makes, at a glance, from the quality tool's lens over the walk
# (lens-walk-PROGRAM.dat, index 1): each window's aliasing against its blur (100 - kept, in per
# cent), a point per depth band, named by it and joined near to far; the box picture dashed.
# Bands where the grid holds no fundamental (so nothing is kept or blurred) are left out.
#   gnuplot -e "program='filtergrid'; dir='DATA'; out='PNG'; renderer='...'" lab/plots/tradeoff.gp
set terminal pngcairo size 900,600 font "sans,11"
set output out
file = sprintf("%s/lens-walk-%s.dat", dir, program)
windows = int(system(sprintf("grep -c '^# window ' %s", file)))
title(i) = system(sprintf("sed -n 's/^# window %d: //p' %s", i, file))
box(i) = i == windows
dash(i) = box(i) ? 2 : strstrt(title(i), "nearest") ? 3 : 1
colour(i) = box(i) ? "black" : word("#1b9e77 #d95f02 #7570b3 #e7298a", i)
# Per window three columns from the fourth on: pixels, blur (1 - kept), aliasing.
blur(i) = column(2 + 3 * i) == column(2 + 3 * i) ? 100 * column(2 + 3 * i) : NaN
aliasing(i) = column(3 + 3 * i)
band = "sprintf('%g-%g', column(2), column(3))"
set title sprintf("%s over the walk: what each filter trades, band by band (%s)", program, renderer)
set xlabel "blur: 100 - kept, % of the stripes' fundamental lost"
set ylabel "aliasing, rms on the 0-255 scale"
set key outside right top
set grid
set xrange [-2:*]
set yrange [0:*]
plot for [i = 1:windows] file index 1 using (blur(i)):(aliasing(i)) with linespoints pointtype 7 pointsize 1.2 \
         linewidth 1.5 dashtype dash(i) linecolor rgb colour(i) title title(i), \
     for [i = 1:windows] file index 1 using (blur(i)):(aliasing(i)):(@band) with labels offset 1.2, 0.6 left \
         font "sans,8" textcolor rgb colour(i) notitle
