# SPDX-License-Identifier: MIT
# Plots one program's error against depth, one line per window, from the quality tool's data:
#   gnuplot -e "program='filtergrid'; dir='DATA'; out='PNG'; renderer='...'; far=100" tools/quality.gp
set terminal pngcairo size 900,520 font "sans,11"
set output out
set title sprintf("%s: distance from the box picture, by depth (%s)", program, renderer)
set xlabel "depth of the pixel row (distance from the eye along the view axis)"
set ylabel "mean absolute error, 0-255 scale"
# The long plane spans two decades of depth, the short one a third of one.
if (far > 10) set logscale x
set xrange [1:far]
set yrange [0:*]
set key top left
set grid
files = system(sprintf("ls %s/quality-%s-*.dat 2>/dev/null", dir, program))
title(f) = system(sprintf("head -n1 %s | sed -e 's/^# //' -e 's/:.*//'", f))
# Nearest mipmapping is point sampling until its levels turn grey: dashed, so both lines show.
dash(f) = strstrt(title(f), "nearest") ? 2 : 1
plot for [f in files] f using 1:2 with lines linewidth 2 dashtype dash(f) title title(f)
