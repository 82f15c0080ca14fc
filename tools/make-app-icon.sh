#!/bin/sh
# Draws the player's icon with ImageMagick: a red rounded square with a white radio mast
# sending waves to both sides. Writes assets/app_icon.ico in the sizes desktops ask for.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One wave: an arc around the mast's tip, drawn as short round-capped segments (a stroked
# open path comes out filled in ImageMagick 6). Arguments: radius, half angle, side (1 right, -1 left).
wave() {
  awk -v r="$1" -v half="$2" -v side="$3" 'BEGIN {
    steps = 24
    for (i = 0; i < steps; i++) {
      a0 = (-half + 2 * half * i / steps) * 3.14159265 / 180
      a1 = (-half + 2 * half * (i + 1) / steps) * 3.14159265 / 180
      printf "line %.2f,%.2f %.2f,%.2f ", 128 + side * r * cos(a0), 112 + r * sin(a0), 128 + side * r * cos(a1), 112 + r * sin(a1)
    }
  }'
}

convert -size 256x256 xc:none \
  -fill '#D60036' -stroke none -draw 'roundrectangle 8,8 247,247 52,52' \
  -fill white -draw 'circle 128,112 128,131' \
  -stroke white -strokewidth 14 \
  -draw "stroke-linecap round $(wave 48 40 1) $(wave 48 40 -1) $(wave 84 35 1) $(wave 84 35 -1)" \
  -draw 'stroke-linecap round line 128,136 128,212 line 100,212 156,212' \
  "$work/app_icon.png"

convert "$work/app_icon.png" -depth 8 -define icon:auto-resize=256,64,48,32,24,16 "$root/assets/app_icon.ico"
