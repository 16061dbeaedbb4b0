#!/bin/sh
# Draws the installer's logo (140 x 52, shown on the white top bar) with ImageMagick.
# Run from this folder: ./make-logo.sh
set -e
convert -size 140x52 xc:white \
    -fill '#1f7a33' -draw 'roundrectangle 6,5 38,47 3,3' \
    -fill '#00ff00' -draw 'rectangle 10,9 34,43' \
    -fill '#1f7a33' -draw 'rectangle 14,14 30,17' -draw 'rectangle 14,21 27,23' \
    -fill white -draw 'rectangle 14,28 30,39' \
    -fill '#1f7a33' -draw 'polygon 15,38 20,31 24,36 26,33 29,38' \
    -font DejaVu-Sans-Bold -pointsize 19 -fill '#333333' -annotate +46+25 'Trelio' \
    -font DejaVu-Sans -pointsize 15 -fill '#1f7a33' -annotate +47+43 'Cover' \
    -strip -quality 92 logo.jpg
