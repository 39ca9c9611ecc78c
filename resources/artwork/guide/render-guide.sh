#!/bin/sh
# Draws the connection guide's pictures (our own artwork): a phone and a computer with the
# step's sign, and two QR-like code pictures. Writes SVG sources here and PNGs into
# resources/images. Needs ImageMagick's convert.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../../images"

picture() { # name sign caption
    cat > "$here/$1.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200" viewBox="0 0 300 200">
  <rect width="300" height="200" rx="12" fill="#f3f6fa"/>
  <rect x="34" y="30" width="78" height="140" rx="12" fill="#ffffff" stroke="#3b5b86" stroke-width="4"/>
  <rect x="64" y="156" width="18" height="5" rx="2.5" fill="#3b5b86"/>
  <rect x="160" y="48" width="110" height="74" rx="6" fill="#ffffff" stroke="#3b5b86" stroke-width="4"/>
  <path d="M150 136 H280 L268 122 H162 Z" fill="#3b5b86"/>
  <path d="M118 100 H152" stroke="#2f9e5b" stroke-width="5" stroke-dasharray="6 5"/>
  $2
  <text x="150" y="192" font-family="DejaVu Sans" font-size="13" text-anchor="middle" fill="#3b5b86">$3</text>
</svg>
SVG
    convert -background none "$here/$1.svg" "$out/$1.png"
}

circle() { echo "<circle cx=\"73\" cy=\"95\" r=\"22\" fill=\"$1\"/><text x=\"73\" y=\"103\" font-family=\"DejaVu Sans\" font-size=\"22\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"#ffffff\">$2</text>"; }

picture aDeviceConnectedMac15x "$(circle '#2f9e5b' '&#x25B6;')" "Read Messages"
picture aDeviceChangeDefaultGoogle115x "$(circle '#1a73e8' 'G')" "Set as default SMS app"
picture aDeviceChangeDefaultSamsung115x "$(circle '#1428a0' 'S')" "Set as default SMS app"
picture aDeviceContactList15x "$(circle '#2f9e5b' '&#x2630;')" "Choose contacts and send"
picture aDeviceRestoreDefault115x "$(circle '#e37400' '&#x21BA;')" "Set back the default SMS app"
picture aDeviceRestoreDefaultGoogle115x "$(circle '#1a73e8' '1')" "Finish setup of Messages"
picture aDeviceRestoreDefaultGoogle215x "$(circle '#1a73e8' '2')" "Finish setup of Messages"
picture aDeviceRestoreDefaultSamsung115x "$(circle '#1428a0' 'OK')" "Confirm"
picture aDeviceRestoreDefaultSamsung215x "$(circle '#1428a0' '2')" "Choose the default SMS app"
picture aDeviceSettingsSamsung15x "$(circle '#5f6368' '&#x2699;')" "Open Settings"
picture aDeviceSettingsSamsungSearchHotspot15x "$(circle '#5f6368' '?')" "Search hotspot"
picture aDeviceSettingsSamsungHotspot115x "$(circle '#e37400' '1')" "Enable Mobile Hotspot"
picture aDeviceSettingsSamsungHotspot215x "$(circle '#e37400' '2')" "Join the hotspot's network"
picture aDeviceWaitingHotspotMac15x "$(circle '#2f9e5b' '#')" "Hotspot Connection Code"
picture aDeviceWaitingMac15x "$(circle '#2f9e5b' '#')" "Connection code on your phone"

qr() { # name colour
    cells=""
    i=0
    for row in 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
        for col in 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
            i=$(( (i * 1103515245 + 12345) % 2147483648 ))
            if [ $(( (i / 65536) % 2 )) -eq 1 ]; then cells="$cells<rect x=\"$((8 + col * 4))\" y=\"$((8 + row * 4))\" width=\"4\" height=\"4\"/>"; fi
        done
    done
    finder() { echo "<rect x=\"$1\" y=\"$2\" width=\"28\" height=\"28\" fill=\"#fff\"/><rect x=\"$1\" y=\"$2\" width=\"28\" height=\"28\" fill=\"none\" stroke=\"$3\" stroke-width=\"4\"/><rect x=\"$(($1 + 8))\" y=\"$(($2 + 8))\" width=\"12\" height=\"12\" fill=\"$3\"/>"; }
    cat > "$here/$1.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
  <rect width="100" height="100" fill="#ffffff"/>
  <g fill="$2">$cells</g>
  $(finder 6 6 "$2") $(finder 66 6 "$2") $(finder 6 66 "$2")
</svg>
SVG
    convert -background none "$here/$1.svg" "$out/$1.png"
}
qr androidapp "#20344f"
qr androidappgalaxy "#1428a0"
