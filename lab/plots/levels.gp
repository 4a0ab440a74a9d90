# SPDX-License-Identifier: MIT
# Draws which mipmap levels each mipmapped window of a program used, from the quality tool's --levels
# data at one distance: a row a window, holding the level map the window used, the GL rule's and the
# ideal's on one scale with its key, then where the window parts from the rule and the rule from the
# ideal on a diverging scale with its key. A map holds the part of its window that the plane fills,
# shown a whole number of screen pixels a pixel (a small patch far away is enlarged): the plot spans
# the canvas with one unit a pixel, and each map is put at its place in it.
#   gnuplot -e "dir='DATA'; out='PNG'; program='filtergrid'; heading='...'" tools/levels.gp
files = system(sprintf("ls %s/levels-%s-*.dat 2>/dev/null", dir, program))
n = words(files)
if (n == 0) { print sprintf("no level data of %s in %s", program, dir); exit status 1 }
header(f, what) = system(sprintf("sed -n 's/^# %s: //p' %s", what, f))
title(f) = system(sprintf("sed -n '1s/^# \\([^:]*\\):.*/\\1/p' %s", f))
first = word(files, 1)
size = int(system(sprintf("sed -n 's/^# map: \\([0-9]*\\) x .*/\\1/p' %s", first)))
high = int(system(sprintf("sed -n 's/^# map: [0-9]* x \\([0-9]*\\) .*/\\1/p' %s", first)))
top = int(header(first, "top level"))
low = -2  # the biased run's bias: the most a magnified pixel can show
# Each map's pixel as zoom x zoom screen pixels, so that a plane that fills little of its window
# still shows; a place at least as wide as its heading, and a row at least as tall as its keys
# need to keep their labels apart.
zoom = int(320.0 / size < 400.0 / high ? 320.0 / size : 400.0 / high)
zoom = zoom < 1 ? 1 : zoom
cw = size * zoom; ch = high * zoom
cell = cw > 260 ? cw : 260
rowh = ch > 280 ? ch : 280

gap = 14; left = 14; key = 190; head = 50; label = 60
W = left + 5 * (cell + gap) + 2 * key
H = head + n * (label + rowh + gap) + 40
set terminal pngcairo size W, H font "sans,15" background rgb "white"
set output out
unset key; unset tics; unset border
set lmargin at screen 0; set rmargin at screen 1; set tmargin at screen 1; set bmargin at screen 0
set xrange [-0.5:W - 0.5]; set yrange [-0.5:H - 0.5]
# Places from the canvas' top left, as pixels are counted; the plot counts up from the bottom.
px(c) = left + c * (cell + gap) + (c >= 3 ? key : 0)
py(i) = head + (i - 1) * (label + rowh + gap) + label
up(y) = H - y
# Where a map's first (lower left) pixel centre goes, the map in the middle of its place.
ox(c) = px(c) + (cell - cw) / 2 - 0.5 + zoom / 2.0
oy(i) = up(py(i) + ch) - 0.5 + zoom / 2.0
map(i) = dir . '/levels-' . program . sprintf('-%s.map', system(sprintf("basename %s .dat | sed 's/.*-//'", word(files, i))))
nearest(i) = header(word(files, i), "kind") eq "nearest"

set multiplot
# The levels, on one scale: the maps and their key.
set label 1 heading at W / 2.0, up(head / 2.0) center font "sans,18"
do for [i = 1:n] {
    f = word(files, i)
    set label 10 * i sprintf("%s: %s", title(f), nearest(i) ? "the level each pixel took (nearest mipmapping)" \
        : "the level of detail each pixel's blend shows (linear mipmapping)") at px(0), up(py(i) - 34) left \
        font "sans,16"
    set label 10 * i + 1 "the window's" at px(0), up(py(i) - 10) left
    set label 10 * i + 2 "the GL rule's" at px(1), up(py(i) - 10) left
    set label 10 * i + 3 "the ideal's" at px(2), up(py(i) - 10) left
    set label 10 * i + 4 nearest(i) ? "window - the rule's level" : "window - rule" at px(3), up(py(i) - 10) left
    set label 10 * i + 5 "rule - ideal" at px(4), up(py(i) - 10) left
}
# The keys' words clear of their end labels.
set label 2 "level" at px(3) - key + 8, up(py(1) - 26) left font "sans,13"
set label 3 "below 0: magnified" at px(3) - key + 8, up(py(1) + rowh + 22) left font "sans,13"
# A colour a level or so, dark to light and round the hues, so that each level stands out.
set palette defined (0 "#30123b", 1 "#4145ab", 2 "#4675ed", 3 "#39a2fc", 4 "#1bcfd4", 5 "#24eca6", 6 "#61fc6c", \
                     7 "#a4fc3b", 8 "#d1e834", 9 "#f3c63a", 10 "#fe9b2d", 11 "#f36315", 12 "#d93806", 13 "#7a0403")
set cbrange [low:top]
set cbtics low, 1, top font "sans,12"
set colorbox user origin screen (px(3) - key + 8.0) / W, (up(py(1) + rowh) + 0.5) / H size screen 18.0 / W, rowh / (H * 1.0)
plot for [i = 1:n] map(i) binary array=(size, high) dx=zoom dy=zoom format='%float%float%float%float%float' flipy \
         origin=(ox(0), oy(i)) using 1 with image, \
     for [i = 1:n] map(i) binary array=(size, high) dx=zoom dy=zoom format='%float%float%float%float%float' flipy \
         origin=(ox(1), oy(i)) using 2 with image, \
     for [i = 1:n] map(i) binary array=(size, high) dx=zoom dy=zoom format='%float%float%float%float%float' flipy \
         origin=(ox(2), oy(i)) using 3 with image

# The differences, on a diverging scale: above 0 coarser (blurs), below finer (aliases).
unset label
set label 2 "+ coarser: blurs" at px(5) + 8, up(py(1) - 26) left font "sans,13"
set label 3 "- finer: aliases" at px(5) + 8, up(py(1) + rowh + 22) left font "sans,13"
set label 4 "(in levels)" at px(5) + 8, up(py(1) + rowh + 42) left font "sans,13"
# Steeper near 0, so that a few hundredths of a level show as well as a whole one.
set palette defined (-1 "#053061", -0.5 "#2166ac", -0.15 "#4393c3", -0.05 "#92c5de", 0 "#f7f7f7", \
                     0.05 "#f4a582", 0.15 "#d6604d", 0.5 "#b2182b", 1 "#67001f")
set cbrange [-1:1]
set cbtics ("-1" -1, "-0.5" -0.5, "-0.15" -0.15, "0" 0, "+0.15" 0.15, "+0.5" 0.5, "+1" 1) font "sans,12"
set mcbtics 1
set colorbox user origin screen (px(5) + 8.0) / W, (up(py(1) + rowh) + 0.5) / H size screen 18.0 / W, rowh / (H * 1.0)
clamp(d) = d < -1 ? -1 : d > 1 ? 1 : d
plot for [i = 1:n] map(i) binary array=(size, high) dx=zoom dy=zoom format='%float%float%float%float%float' flipy \
         origin=(ox(3), oy(i)) using (clamp($4)) with image, \
     for [i = 1:n] map(i) binary array=(size, high) dx=zoom dy=zoom format='%float%float%float%float%float' flipy \
         origin=(ox(4), oy(i)) using (clamp($5)) with image
unset multiplot
