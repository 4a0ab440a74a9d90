# SPDX-License-Identifier: MIT
# Draws where each filter parts from the box picture, from the quality tool's pictures at one distance:
# the box picture and each window above, each window's error map (|window - box| per pixel, over the
# pixels wholly on the plane; the others white) below, on one colour scale with its key. Every picture one pixel per pixel: the plot spans
# the canvas with one unit a pixel, and each picture is put at its place in it.
#   gnuplot -e "dir='DATA'; out='PNG'; stem='filtergrid-40'; heading='...'; size=512; n=4;
#               array names[4] = ['point sampling', ...]" tools/maps.gp
gap = 14; left = 14; key = 110; head = 40; label = 24
W = left + (n + 1) * (size + gap) + key
H = head + 2 * (label + size) + 2 * gap
set terminal pngcairo size W, H font "sans,13" background rgb "white"
set output out
unset key; unset tics; unset border
set lmargin at screen 0; set rmargin at screen 1; set tmargin at screen 1; set bmargin at screen 0
set xrange [-0.5:W - 0.5]; set yrange [-0.5:H - 0.5]
# Places from the canvas' top left, as pixels are counted; the plot counts up from the bottom.
px(c) = left + c * (size + gap)
pyTop = head + label
pyLow = head + label + size + gap + label
up(py) = H - py

set label 1 heading at W / 2.0, up(head / 2.0) center font "sans,15"
set label 2 "box picture" at px(0), up(pyTop - 8) left
do for [i = 1:n] {
    set label 2 + i names[i] at px(i), up(pyTop - 8) left
}
set label 20 "where each window parts from it:" at px(0), up(pyLow + size / 2 - 12) left
set label 21 "|window - box|," at px(0), up(pyLow + size / 2 + 10) left
set label 22 "on the 0-255 scale" at px(0), up(pyLow + size / 2 + 32) left
set label 23 "(white: not wholly on the plane)" at px(0), up(pyLow + size / 2 + 54) left font "sans,11"

set palette defined (0 "#000004", 16 "#3b0f70", 48 "#8c2981", 96 "#de4968", 160 "#fe9f6d", 255 "#fcfdbf")
set cbrange [0:255]
set cbtics 0, 32, 255 font "sans,11"
set colorbox user origin screen (px(n + 1) + 8.0) / W, (up(pyLow + size) + 0.5) / H size screen 18.0 / W, size / (H * 1.0)

picture(name) = dir . '/' . stem . '-' . name . '.png'
plot picture('box') binary filetype=png origin=(px(0), up(pyTop + size)) with rgbimage, \
     for [i = 1:n] picture(sprintf('%d-window', i)) binary filetype=png origin=(px(i), up(pyTop + size)) with rgbimage, \
     for [i = 1:n] picture(sprintf('%d-error', i)) binary filetype=png origin=(px(i), up(pyLow + size)) using 1 with image, \
     for [i = 1:n] picture('off') binary filetype=png origin=(px(i), up(pyLow + size)) using 1:2:3:1 with rgbalpha
