#!/bin/sh
# Draws the editor's artwork: the save indicator and the About logo.
# Needs ImageMagick 6 (convert) and the DejaVu fonts. Run it in this folder.
set -e

# A floppy disk, 15 x 15: blue body with a cut corner, metal shutter, white label.
convert -size 15x15 xc:none +antialias \
    -fill '#22488f' -draw 'polygon 0,0 12,0 14,2 14,14 0,14' \
    -fill '#d4d8de' -draw 'rectangle 3,0 10,4' \
    -fill '#22488f' -draw 'rectangle 8,1 9,3' \
    -fill '#ffffff' -draw 'rectangle 2,8 12,14' \
    -fill '#8a96b4' -draw 'line 4,10 10,10' -draw 'line 4,12 10,12' \
    -strip PNG32:floppy.png

# The logo, 200 x 150: a lime page with two fields on a soft gradient, and the name.
convert -size 200x150 gradient:'#f4f8f4-#c8dcc8' \
    -fill '#00000022' -draw 'rectangle 60,17 146,85' \
    -fill '#00ff00' -stroke '#3a7a3a' -strokewidth 1 -draw 'rectangle 56,13 142,81' \
    -stroke none -fill '#ffffff' -draw 'rectangle 64,21 134,35' \
    -fill '#3a3a3a' -draw 'rectangle 68,26 120,29' \
    -fill '#2b5fb3' -draw 'rectangle 64,42 100,73' \
    -fill '#ffd23f' -draw 'circle 91,50 95,50' \
    -fill '#1f4f1f' -draw 'polygon 64,73 78,56 90,73' \
    -fill none -stroke '#ff0000' -strokewidth 1 -draw 'rectangle 62,40 102,75' \
    -stroke none -fill '#ff0000' \
    -draw 'rectangle 60,38 63,41' -draw 'rectangle 101,38 104,41' \
    -draw 'rectangle 60,74 63,77' -draw 'rectangle 101,74 104,77' \
    -font DejaVu-Sans-Bold -pointsize 22 -fill '#1f4f1f' \
    -gravity north -annotate +0+96 'Trelio Cover' \
    -font DejaVu-Sans -pointsize 11 -fill '#4a6a4a' \
    -annotate +0+125 'обложки без хлопот' \
    -strip -quality 92 logo.jpg
