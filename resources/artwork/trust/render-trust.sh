#!/bin/sh
# Draws the trust guide's pictures (our own artwork): the three steps of connecting an
# iPhone, the passcode entry before a backup, and the program's icon "pkrv" (ICNS). Writes the
# SVG sources here and renders them into resources/images with the build's render tool.
# Usage: resources/artwork/trust/render-trust.sh <build folder>
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../../images"
tool=${1:-build}/tools/panels/pavrondel_render_artwork

ink="#3b5b86"
green="#2f9e5b"

# picture name caption body
picture() {
    cat > "$here/$1.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="360" height="240" viewBox="0 0 360 240">
  <rect width="360" height="240" rx="14" fill="#f3f6fa"/>
  <rect x="40" y="18" width="104" height="192" rx="16" fill="#ffffff" stroke="$ink" stroke-width="4"/>
  <rect x="50" y="34" width="84" height="158" rx="4" fill="#e8eef6"/>
  <rect x="80" y="24" width="24" height="4" rx="2" fill="$ink"/>
  $3
  <text x="180" y="232" font-family="DejaVu Sans" font-size="13" text-anchor="middle" fill="$ink">$2</text>
</svg>
SVG
    QT_QPA_PLATFORM=offscreen "$tool" "$here/$1.svg" "$out/$1.png"
}

laptop() {
    echo "<rect x=\"212\" y=\"70\" width=\"118\" height=\"80\" rx=\"6\" fill=\"#ffffff\" stroke=\"$ink\" stroke-width=\"4\"/>
  <path d=\"M200 164 H342 L330 150 H212 Z\" fill=\"$ink\"/>"
}

# Step 1: the cable, apart and plugged in.
picture iDeviceWaiting1 "Plug the iPhone into the computer" "$(laptop)
  <path d=\"M92 210 C92 232 150 226 178 200\" fill=\"none\" stroke=\"#7a8ca6\" stroke-width=\"5\"/>
  <rect x=\"176\" y=\"190\" width=\"16\" height=\"10\" rx=\"2\" fill=\"#7a8ca6\"/>
  <text x=\"92\" y=\"120\" font-family=\"DejaVu Sans\" font-size=\"34\" text-anchor=\"middle\" fill=\"$ink\">?</text>"
picture iDeviceWaiting2 "Plug the iPhone into the computer" "$(laptop)
  <path d=\"M92 210 C92 236 210 236 212 160\" fill=\"none\" stroke=\"$green\" stroke-width=\"5\"/>
  <circle cx=\"92\" cy=\"112\" r=\"22\" fill=\"$green\"/>
  <path d=\"M81 112 L89 121 L104 103\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"5\"/>"

# Step 2: the lock screen, a finger swiping up, then the padlock open.
n=3
for y in 176 156 136 116 96; do
    picture "iDeviceWaiting$n" "Unlock your iPhone" "<rect x=\"82\" y=\"58\" width=\"20\" height=\"16\" rx=\"3\" fill=\"$ink\"/>
  <path d=\"M86 58 V52 A6 6 0 0 1 98 52 V58\" fill=\"none\" stroke=\"$ink\" stroke-width=\"3\"/>
  <rect x=\"70\" y=\"184\" width=\"44\" height=\"4\" rx=\"2\" fill=\"$ink\"/>
  <path d=\"M92 $((y + 2)) V182\" stroke=\"#9fb3cf\" stroke-width=\"6\" stroke-linecap=\"round\"/>
  <circle cx=\"92\" cy=\"$y\" r=\"11\" fill=\"#f2b134\" opacity=\"0.85\"/>
  $(laptop)"
    n=$((n + 1))
done
picture iDeviceWaiting8 "Unlock your iPhone" "<rect x=\"82\" y=\"58\" width=\"20\" height=\"16\" rx=\"3\" fill=\"$green\"/>
  <path d=\"M86 58 V52 A6 6 0 0 1 98 46\" fill=\"none\" stroke=\"$green\" stroke-width=\"3\"/>
  <circle cx=\"92\" cy=\"120\" r=\"22\" fill=\"$green\"/>
  <path d=\"M81 120 L89 129 L104 111\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"5\"/>
  $(laptop)"

# Step 3: the "Trust This Computer?" question, a finger on its way to "Trust", the tap.
dialog() { # fill of the Trust button
    echo "<rect x=\"54\" y=\"76\" width=\"76\" height=\"84\" rx=\"8\" fill=\"#ffffff\" stroke=\"#9fb3cf\" stroke-width=\"2\"/>
  <text x=\"92\" y=\"94\" font-family=\"DejaVu Sans\" font-size=\"8.5\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"#20344f\">Trust This</text>
  <text x=\"92\" y=\"105\" font-family=\"DejaVu Sans\" font-size=\"8.5\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"#20344f\">Computer?</text>
  <rect x=\"58\" y=\"114\" width=\"68\" height=\"18\" rx=\"4\" fill=\"$1\"/>
  <text x=\"92\" y=\"127\" font-family=\"DejaVu Sans\" font-size=\"9\" text-anchor=\"middle\" fill=\"#1a73e8\">Trust</text>
  <text x=\"92\" y=\"151\" font-family=\"DejaVu Sans\" font-size=\"9\" text-anchor=\"middle\" fill=\"#1a73e8\">Don't Trust</text>"
}
picture iDeviceWaiting9 "Tap 'Trust' on your iPhone" "$(dialog '#eef3fb') $(laptop)"
n=10
for x in 190 170 150 130 115 102; do
    y=$((200 - (200 - 124) * (n - 9) / 6))
    picture "iDeviceWaiting$n" "Tap 'Trust' on your iPhone" "$(dialog '#eef3fb') $(laptop)
  <circle cx=\"$x\" cy=\"$y\" r=\"11\" fill=\"#f2b134\" opacity=\"0.85\"/>"
    n=$((n + 1))
done
picture iDeviceWaiting16 "Tap 'Trust' on your iPhone" "$(dialog '#cfe0fa') $(laptop)
  <circle cx=\"92\" cy=\"123\" r=\"11\" fill=\"#f2b134\" opacity=\"0.85\"/>
  <circle cx=\"271\" cy=\"110\" r=\"20\" fill=\"$green\"/>
  <path d=\"M261 110 L268 118 L282 102\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"5\"/>"

# Passcode for the backup: the dots fill, then the backup starts.
for n in 1 2 3 4 5 6; do
    dots=""
    for i in 0 1 2 3 4 5; do
        fill="none"
        [ "$i" -lt "$n" ] && fill="$ink"
        dots="$dots<circle cx=\"$((67 + i * 10))\" cy=\"96\" r=\"3.5\" fill=\"$fill\" stroke=\"$ink\" stroke-width=\"1.5\"/>"
    done
    extra=""
    [ "$n" -eq 6 ] && extra="<circle cx=\"271\" cy=\"110\" r=\"20\" fill=\"$green\"/><path d=\"M261 110 L268 118 L282 102\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"5\"/>"
    picture "iDeviceWaitingTrustBackup$n" "Enter your passcode to start the backup" "<text x=\"92\" y=\"76\" font-family=\"DejaVu Sans\" font-size=\"9\" text-anchor=\"middle\" fill=\"#20344f\">Enter Passcode</text>
  $dots
  <g font-family=\"DejaVu Sans\" font-size=\"10\" text-anchor=\"middle\" fill=\"$ink\">
    <text x=\"70\" y=\"128\">1</text><text x=\"92\" y=\"128\">2</text><text x=\"114\" y=\"128\">3</text>
    <text x=\"70\" y=\"150\">4</text><text x=\"92\" y=\"150\">5</text><text x=\"114\" y=\"150\">6</text>
    <text x=\"70\" y=\"172\">7</text><text x=\"92\" y=\"172\">8</text><text x=\"114\" y=\"172\">9</text>
  </g>
  $(laptop) $extra"
done

# The program's icon: a speech bubble on a blue tile.
cat > "$here/pkrv.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">
  <defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#4d8fe0"/><stop offset="1" stop-color="#2a5fa8"/></linearGradient></defs>
  <rect x="6" y="6" width="116" height="116" rx="26" fill="url(#g)"/>
  <path d="M30 40 H98 A10 10 0 0 1 108 50 V78 A10 10 0 0 1 98 88 H58 L40 102 V88 H30 A10 10 0 0 1 20 78 V50 A10 10 0 0 1 30 40 Z" fill="#ffffff"/>
  <circle cx="46" cy="64" r="6" fill="#2a5fa8"/><circle cx="64" cy="64" r="6" fill="#2a5fa8"/><circle cx="82" cy="64" r="6" fill="#2a5fa8"/>
</svg>
SVG
QT_QPA_PLATFORM=offscreen "$tool" "$here/pkrv.svg" "$out/pkrv.icns"
