#!/bin/sh
# Renders the WhatsApp cell's PNG artwork into resources/images at its own size (name.png)
# and at twice that size (name@2x.png), which the cell draws on paper and at high resolution.
# Usage: resources/artwork/whatsapp/render.sh <build folder>
set -e
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-build}/tools/panels/pavrondel_render_artwork
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for svg in "$here"/*.svg; do
    name=$(basename "$svg" .svg)
    QT_QPA_PLATFORM=offscreen "$tool" "$svg" "$here/../../images/$name.png"
    # The same drawing at twice the width and height (the viewBox is unchanged).
    sed -E '0,/<svg /s/ width="([0-9.]+)" height="([0-9.]+)"/ width="\1X2" height="\2X2"/' "$svg" |
        awk '{ while (match($0, /[0-9.]+X2/)) { v = substr($0, RSTART, RLENGTH - 2); $0 = substr($0, 1, RSTART - 1) (v * 2) substr($0, RSTART + RLENGTH) } print }' \
            > "$tmp/$name.svg"
    QT_QPA_PLATFORM=offscreen "$tool" "$tmp/$name.svg" "$here/../../images/$name@2x.png"
done
