#!/bin/sh
# Draws the Full Disk Access guide's figures (our own artwork): a settings window in the
# older and the newer layout, the lock, the password request, the program chooser and the
# restart question. Writes the SVG sources here and renders them into resources/images with
# the build's render tool.
# Usage: resources/artwork/fda/render-fda.sh <build folder>
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../../images"
tool=${1:-build}/tools/panels/pavrondel_render_artwork

ink="#3b5b86"
soft="#e8eef6"
pick="#2e7dd7"
green="#2f9e5b"
font='font-family="DejaVu Sans"'

# picture name caption body
picture() {
    cat > "$here/$1.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="360" height="240" viewBox="0 0 360 240">
  <rect width="360" height="240" rx="14" fill="#f3f6fa"/>
  <rect x="20" y="12" width="320" height="196" rx="8" fill="#ffffff" stroke="$ink" stroke-width="2"/>
  <circle cx="34" cy="24" r="4" fill="#e0605a"/><circle cx="46" cy="24" r="4" fill="#e8b33c"/><circle cx="58" cy="24" r="4" fill="#5cb85c"/>
  $3
  <text x="180" y="230" $font font-size="13" text-anchor="middle" fill="$ink">$2</text>
</svg>
SVG
    QT_QPA_PLATFORM=offscreen "$tool" "$here/$1.svg" "$out/$1.png"
}

# A sidebar of rows, the row given highlighted with its label.
sidebar() {
    rows=""
    y=46
    n=1
    while [ $n -le 7 ]; do
        if [ $n -eq "$1" ]; then
            rows="$rows<rect x=\"26\" y=\"$((y - 9))\" width=\"98\" height=\"16\" rx=\"3\" fill=\"$pick\"/><text x=\"30\" y=\"$((y + 3))\" $font font-size=\"7.5\" fill=\"#ffffff\">$2</text>"
        else
            rows="$rows<rect x=\"30\" y=\"$((y - 3))\" width=\"$((40 + (n * 13) % 36))\" height=\"5\" rx=\"2\" fill=\"#b8c6d8\"/>"
        fi
        y=$((y + 22))
        n=$((n + 1))
    done
    echo "<rect x=\"21\" y=\"32\" width=\"100\" height=\"175\" fill=\"$soft\"/>$rows"
}

# An application row of the right-hand list: y, label, switch (on/off/none).
approw() {
    row="<rect x=\"136\" y=\"$1\" width=\"190\" height=\"22\" rx=\"3\" fill=\"#f6f8fb\"/><rect x=\"142\" y=\"$(($1 + 5))\" width=\"12\" height=\"12\" rx=\"3\" fill=\"#9fb3cf\"/><text x=\"160\" y=\"$(($1 + 15))\" $font font-size=\"9\" fill=\"$ink\">$2</text>"
    case "$3" in
        on) row="$row<rect x=\"298\" y=\"$(($1 + 5))\" width=\"22\" height=\"12\" rx=\"6\" fill=\"$green\"/><circle cx=\"314\" cy=\"$(($1 + 11))\" r=\"5\" fill=\"#ffffff\"/>" ;;
        off) row="$row<rect x=\"298\" y=\"$(($1 + 5))\" width=\"22\" height=\"12\" rx=\"6\" fill=\"#c9d2de\"/><circle cx=\"304\" cy=\"$(($1 + 11))\" r=\"5\" fill=\"#ffffff\"/>" ;;
    esac
    echo "$row"
}

pointer() {
    echo "<path d=\"M$1 $2 l0 18 l5 -5 l4 9 l3 -1.5 l-4 -9 l7 0 z\" fill=\"#222\" stroke=\"#ffffff\" stroke-width=\"1.2\"/>"
}

padlock() {
    echo "<rect x=\"$1\" y=\"$2\" width=\"14\" height=\"11\" rx=\"2\" fill=\"$ink\"/><path d=\"M$(($1 + 3)) $2 v-4 a4 4 0 0 1 8 0 v4\" fill=\"none\" stroke=\"$ink\" stroke-width=\"2\"/>"
}

# A sheet over the window: title, then its body.
sheet() {
    echo "<rect x=\"21\" y=\"32\" width=\"318\" height=\"175\" fill=\"#000000\" opacity=\"0.18\"/><rect x=\"90\" y=\"46\" width=\"180\" height=\"130\" rx=\"8\" fill=\"#ffffff\" stroke=\"$ink\" stroke-width=\"1.5\"/><text x=\"180\" y=\"70\" $font font-size=\"10\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"$ink\">$1</text>$2"
}

password() {
    sheet "$1" "<text x=\"104\" y=\"92\" $font font-size=\"8\" fill=\"$ink\">User name</text><rect x=\"104\" y=\"96\" width=\"152\" height=\"14\" rx=\"3\" fill=\"$soft\"/><text x=\"104\" y=\"124\" $font font-size=\"8\" fill=\"$ink\">Password</text><rect x=\"104\" y=\"128\" width=\"152\" height=\"14\" rx=\"3\" fill=\"#ffffff\" stroke=\"$pick\" stroke-width=\"1.5\"/><text x=\"110\" y=\"139\" $font font-size=\"10\" fill=\"$ink\">&#8226;&#8226;&#8226;&#8226;&#8226;&#8226;</text><rect x=\"196\" y=\"150\" width=\"60\" height=\"18\" rx=\"4\" fill=\"$pick\"/><text x=\"226\" y=\"162\" $font font-size=\"8\" text-anchor=\"middle\" fill=\"#ffffff\">$2</text>"
}

restart() {
    sheet "Quit 'Quillmere'?" "<text x=\"180\" y=\"96\" $font font-size=\"8\" text-anchor=\"middle\" fill=\"$ink\">'Quillmere' can read your folders</text><text x=\"180\" y=\"108\" $font font-size=\"8\" text-anchor=\"middle\" fill=\"$ink\">once it is opened again.</text><rect x=\"104\" y=\"140\" width=\"70\" height=\"20\" rx=\"4\" fill=\"$pick\"/><text x=\"139\" y=\"153\" $font font-size=\"8\" text-anchor=\"middle\" fill=\"#ffffff\">$1</text><rect x=\"186\" y=\"140\" width=\"70\" height=\"20\" rx=\"4\" fill=\"$soft\"/><text x=\"221\" y=\"153\" $font font-size=\"8\" text-anchor=\"middle\" fill=\"$ink\">Later</text>$(pointer 166 152)"
}

# The older layout: a tabbed "Security & Privacy" window with a list of privacy categories.
oldwindow() {
    echo "<text x=\"180\" y=\"27\" $font font-size=\"9\" text-anchor=\"middle\" fill=\"$ink\">Security &amp; Privacy</text><rect x=\"120\" y=\"34\" width=\"200\" height=\"16\" rx=\"3\" fill=\"$soft\"/><text x=\"134\" y=\"45\" $font font-size=\"7\" fill=\"$ink\">General   FileVault   Firewall</text><rect x=\"270\" y=\"35\" width=\"46\" height=\"14\" rx=\"3\" fill=\"$pick\"/><text x=\"293\" y=\"45\" $font font-size=\"7\" text-anchor=\"middle\" fill=\"#ffffff\">Privacy</text>$(sidebar 4 'Full Disk Access')"
}

picture trustmorvax3 "Fig 1  Privacy &gt; Full Disk Access" "$(oldwindow)$(approw 62 'Mail' none)$(approw 88 'Terminal' none)$(pointer 70 112)"
picture trustmorvax3.2 "Fig 2  Click the lock" "$(oldwindow)$(approw 62 'Mail' none)<rect x=\"21\" y=\"182\" width=\"318\" height=\"25\" fill=\"#f6f8fb\"/>$(padlock 32 190)<text x=\"52\" y=\"199\" $font font-size=\"8\" fill=\"$ink\">Click the lock to make changes.</text>$(pointer 40 194)"
picture trustmorvax4 "Fig 3  Enter your password" "$(oldwindow)$(password 'Security &amp; Privacy' 'Unlock')"
picture trustmorvax4.2 "Fig 4  Click the '+' button" "$(oldwindow)$(approw 62 'Mail' none)$(approw 88 'Terminal' none)<rect x=\"136\" y=\"118\" width=\"16\" height=\"14\" rx=\"2\" fill=\"#ffffff\" stroke=\"$ink\"/><text x=\"144\" y=\"129\" $font font-size=\"11\" text-anchor=\"middle\" fill=\"$ink\">+</text><rect x=\"152\" y=\"118\" width=\"16\" height=\"14\" rx=\"2\" fill=\"#ffffff\" stroke=\"$ink\"/><text x=\"160\" y=\"129\" $font font-size=\"11\" text-anchor=\"middle\" fill=\"$ink\">-</text>$(pointer 146 124)"
picture trustmorvax5 "Fig 5  Open 'Quillmere' in Applications" "<text x=\"180\" y=\"27\" $font font-size=\"9\" text-anchor=\"middle\" fill=\"$ink\">Applications</text>$(sidebar 2 'Applications')$(approw 40 'Notes' none)$(approw 64 'Photos' none)<rect x=\"136\" y=\"88\" width=\"190\" height=\"22\" rx=\"3\" fill=\"$pick\"/><rect x=\"142\" y=\"93\" width=\"12\" height=\"12\" rx=\"3\" fill=\"#ffffff\"/><text x=\"160\" y=\"103\" $font font-size=\"9\" fill=\"#ffffff\">Quillmere</text>$(approw 112 'Preview' none)<rect x=\"266\" y=\"180\" width=\"60\" height=\"18\" rx=\"4\" fill=\"$pick\"/><text x=\"296\" y=\"192\" $font font-size=\"8\" text-anchor=\"middle\" fill=\"#ffffff\">Open</text>$(pointer 314 190)"
picture trustmorvax6 "Fig 6  Quit and restart 'Quillmere'" "$(oldwindow)$(approw 62 'Quillmere' none)$(restart 'Quit Now')"

# The newer layout: a settings window with a sidebar and a detail pane.
newwindow() {
    echo "$(sidebar 5 'Privacy &amp; Security')<text x=\"136\" y=\"46\" $font font-size=\"10\" font-weight=\"bold\" fill=\"$ink\">$1</text>"
}

picture trustmorvax.13.1 "Fig 1  Privacy &amp; Security &gt; Full Disk Access" "$(newwindow 'Privacy &amp; Security')$(approw 56 'Location Services' none)<rect x=\"136\" y=\"80\" width=\"190\" height=\"22\" rx=\"3\" fill=\"$soft\" stroke=\"$pick\"/><text x=\"160\" y=\"95\" $font font-size=\"9\" fill=\"$ink\">Full Disk Access</text><text x=\"316\" y=\"95\" $font font-size=\"10\" fill=\"$ink\">&#8250;</text>$(approw 104 'Contacts' none)$(pointer 230 92)"
picture trustmorvax.13.2 "Fig 2  Turn on 'Quillmere'" "$(newwindow 'Full Disk Access')$(approw 56 'Mail' off)$(approw 80 'Quillmere' on)$(approw 104 'Terminal' off)$(pointer 312 88)"
picture trustmorvax.13.3 "Fig 3  Enter your password" "$(newwindow 'Full Disk Access')$(password 'Privacy &amp; Security' 'Modify Settings')"
picture trustmorvax.13.4 "Fig 4  Quit &amp; Reopen 'Quillmere'" "$(newwindow 'Full Disk Access')$(approw 80 'Quillmere' on)$(restart 'Quit &amp; Reopen')"
