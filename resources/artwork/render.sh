#!/bin/sh
# Renders the artwork sources into resources/images with the build's render tool.
# Usage: resources/artwork/render.sh <build folder>
set -e
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-build}/tools/panels/pavrondel_render_artwork
for svg in "$here"/*.svg; do
    name=$(basename "$svg" .svg)
    case "$name" in
        copy*) out="$here/../images/$name.png" ;;
        *_ios7) out="$here/../images/$name.bmp" ;;
        *) out="$here/../images/$name.png" ;;
    esac
    QT_QPA_PLATFORM=offscreen "$tool" "$svg" "$out"
done
