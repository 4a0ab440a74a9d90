# SPDX-License-Identifier: MIT
# Plots each filter's measured response, from the quality tool's lens over the walk
# (lens-walk-PROGRAM.dat, index 0): what each window kept of the stripes' fundamental and how much
# it aliased, against the stripes' frequency in cycles per pixel, one line per window and a dashed
# one for the box picture. Bins with few pixels are left out. Given the data of a walk with
# anisotropic filtering (`aniso`, its folder, and `degree`), its mipmapped windows are drawn too.
#   gnuplot -e "program='filtergrid'; dir='DATA'; out='PNG'; renderer='...'[; aniso='DATA2'; degree=16]" \
#       lab/plots/lens.gp
set terminal pngcairo size 900,760 font "sans,11"
set output out
file = sprintf("%s/lens-walk-%s.dat", dir, program)
windows = int(system(sprintf("grep -c '^# window ' %s", file)))
title(i) = system(sprintf("sed -n 's/^# window %d: //p' %s", i, file))
# The last is the box picture: dashed and black, a yardstick among the filters.
box(i) = i == windows
dash(i) = box(i) ? 2 : strstrt(title(i), "nearest") ? 3 : 1
colour(i) = box(i) ? "black" : word("#1b9e77 #d95f02 #7570b3 #e7298a", i)
fewest = 300
anisoFile = exists("aniso") ? sprintf("%s/lens-walk-%s.dat", aniso, program) : file
anisoWindows = exists("aniso") ? windows - 1 : 0
anisoTitle(i) = strstrt(title(i), "mipmap") ? sprintf("%s, anisotropic %d", title(i), degree) : ""
anisoOnly(i, v) = strstrt(title(i), "mipmap") ? v : NaN
# Per window three columns from the fourth on: pixels, kept, aliasing.
pixels(i) = column(1 + 3 * i)
kept(i) = pixels(i) >= fewest ? 100 * column(2 + 3 * i) : NaN
aliasing(i) = pixels(i) >= fewest ? column(3 + 3 * i) : NaN
set multiplot layout 2,1 title sprintf("%s through the lens over the walk: each filter's response (%s)", program, renderer)
set key inside left bottom
set grid
set logscale x
set xrange [0.05:2.5]
set xtics (0.05, 0.1, 0.2, 0.25, 0.5, 1, 2)
set arrow 1 from 0.5, graph 0 to 0.5, graph 1 nohead dashtype 3 linecolor rgb "grey50"
set label 1 "beyond half a cycle a pixel" at 0.53, graph 0.5 left font "sans,9" textcolor rgb "grey30"
set label 2 "the grid holds none of the stripes" at 0.53, graph 0.44 left font "sans,9" textcolor rgb "grey30"
set ylabel "kept, % of the stripes' fundamental"
set yrange [0:105]
set format x ""
plot for [i = 1:windows] file index 0 using 3:(kept(i)) with linespoints pointtype 7 pointsize 0.4 linewidth 2 \
         dashtype dash(i) linecolor rgb colour(i) title title(i), \
     for [i = 1:anisoWindows] anisoFile index 0 using 3:(anisoOnly(i, kept(i))) with linespoints pointtype 6 \
         pointsize 0.6 linewidth 1.5 dashtype 4 linecolor rgb colour(i) title anisoTitle(i)
unset label
set key off
set format x "%g"
set xlabel "the stripes' frequency along the row, cycles per pixel"
set ylabel "aliasing, rms on the 0-255 scale"
set yrange [0:*]
plot for [i = 1:windows] file index 0 using 3:(aliasing(i)) with linespoints pointtype 7 pointsize 0.4 linewidth 2 \
         dashtype dash(i) linecolor rgb colour(i) title title(i), \
     for [i = 1:anisoWindows] anisoFile index 0 using 3:(anisoOnly(i, aliasing(i))) with linespoints pointtype 6 \
         pointsize 0.6 linewidth 1.5 dashtype 4 linecolor rgb colour(i) title anisoTitle(i)
unset multiplot
