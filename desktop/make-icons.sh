#!/bin/sh
# Renders the icon's PNG sizes from treliocover.svg into icons/. Needs rsvg-convert
# (Debian package librsvg2-bin). Run it in this folder after changing the drawing.
set -e
for Size in 16 24 32 48 64 128 256; do
    rsvg-convert --width "$Size" --height "$Size" --format png \
        --output "icons/treliocover-$Size.png" treliocover.svg
done
