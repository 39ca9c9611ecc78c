#!/bin/sh
# Draws the Messenger import guide's pictures (our own artwork): a browser window with the
# control of each step marked and a pointer on it. Writes the SVG sources here and renders them
# into resources/images with the build's render tool.
# Usage: resources/artwork/messenger/render-messenger.sh <build folder>
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../../images"
tool=${1:-build}/tools/panels/pavrondel_render_artwork

ink="#20344f"
grey="#8a96a8"
blue="#1f6fe0"
mark="#f2b134"
font="font-family=\"DejaVu Sans\""

# picture name address caption body
picture() {
    cat > "$here/$1.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="440" height="260" viewBox="0 0 440 260">
  <rect width="440" height="260" rx="12" fill="#f3f6fa"/>
  <rect x="20" y="12" width="400" height="214" rx="8" fill="#ffffff" stroke="#c9d2de" stroke-width="2"/>
  <path d="M20 20 A8 8 0 0 1 28 12 H412 A8 8 0 0 1 420 20 V40 H20 Z" fill="#e6ebf2"/>
  <circle cx="36" cy="26" r="4" fill="#e0605a"/><circle cx="50" cy="26" r="4" fill="#e8b64c"/><circle cx="64" cy="26" r="4" fill="#5dbb63"/>
  <rect x="80" y="18" width="326" height="16" rx="8" fill="#ffffff"/>
  <text x="92" y="30" $font font-size="10" fill="$grey">$2</text>
  $4
  <text x="220" y="250" $font font-size="13" text-anchor="middle" fill="$ink">$3</text>
</svg>
SVG
    QT_QPA_PLATFORM=offscreen "$tool" "$here/$1.svg" "$out/$1.png"
}

# heading x y text
heading() { echo "<text x=\"$1\" y=\"$2\" $font font-size=\"14\" font-weight=\"bold\" fill=\"$ink\">$3</text>"; }
# row x y width text: a plain list row
row() { echo "<rect x=\"$1\" y=\"$2\" width=\"$3\" height=\"26\" rx=\"5\" fill=\"#f1f4f8\"/><text x=\"$(($1 + 10))\" y=\"$(($2 + 17))\" $font font-size=\"11\" fill=\"$ink\">$4</text>"; }
# marked x y width text: the row to click, outlined, with the pointer on it
marked() {
    echo "<rect x=\"$1\" y=\"$2\" width=\"$3\" height=\"26\" rx=\"5\" fill=\"#e7f0ff\" stroke=\"$mark\" stroke-width=\"3\"/><text x=\"$(($1 + 10))\" y=\"$(($2 + 17))\" $font font-size=\"11\" font-weight=\"bold\" fill=\"$blue\">$4</text>$(pointer $(($1 + $3 - 24)) $(($2 + 14)))"
}
# button x y width text: a blue button to click, with the pointer on it
button() {
    echo "<rect x=\"$1\" y=\"$2\" width=\"$3\" height=\"26\" rx=\"6\" fill=\"$blue\" stroke=\"$mark\" stroke-width=\"3\"/><text x=\"$(($1 + $3 / 2))\" y=\"$(($2 + 17))\" $font font-size=\"11\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"#ffffff\">$4</text>$(pointer $(($1 + $3 - 14)) $(($2 + 14)))"
}
# pointer x y: an arrow pointer whose tip is at x, y
pointer() { echo "<path d=\"M$1 $2 l0 20 l5 -5 l4 9 l4 -2 l-4 -9 l7 0 Z\" fill=\"#ffffff\" stroke=\"$ink\" stroke-width=\"1.5\" stroke-linejoin=\"round\"/>"; }
# logo x y: the social network's round mark, drawn as a plain blue disc with an f
logo() { echo "<circle cx=\"$1\" cy=\"$2\" r=\"12\" fill=\"$blue\"/><text x=\"$1\" y=\"$(($2 + 6))\" $font font-size=\"17\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"#ffffff\">f</text>"; }
# menu: the account centre's left column
menu() { echo "<rect x=\"30\" y=\"50\" width=\"110\" height=\"166\" rx=\"6\" fill=\"#f7f9fb\"/><text x=\"40\" y=\"70\" $font font-size=\"10\" font-weight=\"bold\" fill=\"$ink\">Accounts Center</text><rect x=\"40\" y=\"82\" width=\"80\" height=\"6\" rx=\"3\" fill=\"#dde3ec\"/><rect x=\"40\" y=\"96\" width=\"66\" height=\"6\" rx=\"3\" fill=\"#dde3ec\"/><rect x=\"40\" y=\"110\" width=\"86\" height=\"6\" rx=\"3\" fill=\"#c9d6ea\"/><rect x=\"40\" y=\"124\" width=\"58\" height=\"6\" rx=\"3\" fill=\"#dde3ec\"/>"; }
# check x y on: a check box
check() {
    if [ "$3" = on ]; then echo "<rect x=\"$1\" y=\"$2\" width=\"12\" height=\"12\" rx=\"2\" fill=\"$blue\"/><path d=\"M$(($1 + 3)) $(($2 + 6)) l3 3 l5 -6\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"2\"/>"
    else echo "<rect x=\"$1\" y=\"$2\" width=\"12\" height=\"12\" rx=\"2\" fill=\"#ffffff\" stroke=\"$grey\" stroke-width=\"1.5\"/>"; fi
}

centre="accountscenter.facebook.com/info_and_permissions"

# ---- the information download, 8 steps ----
picture facebooklogin15x "www.facebook.com" "Log into your account" "$(logo 220 70)
  <rect x=\"140\" y=\"96\" width=\"160\" height=\"24\" rx=\"5\" fill=\"#ffffff\" stroke=\"#c9d2de\"/><text x=\"150\" y=\"112\" $font font-size=\"10\" fill=\"$grey\">Email or phone number</text>
  <rect x=\"140\" y=\"128\" width=\"160\" height=\"24\" rx=\"5\" fill=\"#ffffff\" stroke=\"#c9d2de\"/><text x=\"150\" y=\"144\" $font font-size=\"10\" fill=\"$grey\">Password</text>
  $(button 140 162 160 'Log In')"
picture facebookmessengerdownloadyourinformation215x "$centre" "Download or transfer information" "$(menu)
  $(heading 156 68 'Your information and permissions')
  $(row 156 82 250 'Access your information')
  $(marked 156 114 250 'Download or transfer information')
  $(row 156 146 250 'Search history')
  $(row 156 178 250 'Specific ad settings')"
picture facebookmessengerdownloadyourinformation315x "$centre/dyi" "Specific types of information" "$(menu)
  $(heading 156 68 'How much information do you want?')
  $(row 156 90 250 'Available information')
  $(marked 156 126 250 'Specific types of information')"
picture facebookmessengerdownloadmessages115x "$centre/dyi" "Messages, then Next" "$(menu)
  $(heading 156 68 'Your activity')
  $(check 162 82 off)<text x=\"182\" y=\"93\" $font font-size=\"11\" fill=\"$ink\">Posts</text>
  $(check 162 104 off)<text x=\"182\" y=\"115\" $font font-size=\"11\" fill=\"$ink\">Comments</text>
  <rect x=\"156\" y=\"122\" width=\"150\" height=\"24\" rx=\"5\" fill=\"none\" stroke=\"$mark\" stroke-width=\"3\"/>
  $(check 162 128 on)<text x=\"182\" y=\"139\" $font font-size=\"11\" font-weight=\"bold\" fill=\"$blue\">Messages</text>
  $(check 162 154 off)<text x=\"182\" y=\"165\" $font font-size=\"11\" fill=\"$ink\">Groups</text>
  $(button 326 184 80 'Next')"
picture facebookmessengerdownloadmessages215x "$centre/dyi" "Download to device, then Next" "$(menu)
  $(heading 156 68 'Choose where to send')
  $(marked 156 86 250 'Download to device')
  $(row 156 120 250 'Transfer to destination')
  $(button 326 184 80 'Next')"
picture facebookmessengerdownloadmessages315x "$centre/dyi" "JSON format, then Create files" "$(menu)
  $(heading 156 68 'Create files to download')
  $(row 156 80 250 'Date range: All time')
  $(marked 156 112 250 'Format: JSON')
  $(row 156 144 250 'Media quality: Medium')
  $(button 306 184 100 'Create files')"
picture facebookmessengerdownloadmessages415x "$centre/dyi" "Wait while Facebook makes the files" "$(menu)
  $(heading 156 68 'Your files are being created')
  <circle cx=\"280\" cy=\"136\" r=\"34\" fill=\"#e7f0ff\" stroke=\"$blue\" stroke-width=\"4\"/>
  <path d=\"M280 112 V136 L296 146\" fill=\"none\" stroke=\"$blue\" stroke-width=\"4\" stroke-linecap=\"round\"/>
  <text x=\"280\" y=\"196\" $font font-size=\"11\" text-anchor=\"middle\" fill=\"$grey\">This may take several minutes</text>"
picture facebookmessengerdownloadmessages15x "$centre/dyi" "Download the ready files" "$(menu)
  $(heading 156 68 'Download your information')
  <rect x=\"156\" y=\"84\" width=\"250\" height=\"56\" rx=\"6\" fill=\"#f1f4f8\"/>
  <text x=\"166\" y=\"104\" $font font-size=\"11\" font-weight=\"bold\" fill=\"$ink\">Messages</text>
  <text x=\"166\" y=\"122\" $font font-size=\"10\" fill=\"$grey\">JSON, ready to download</text>
  $(button 316 98 80 'Download')"

# ---- the end-to-end-encrypted chats, 6 steps ----
bar() { echo "$(logo 44 60)<rect x=\"64\" y=\"50\" width=\"120\" height=\"20\" rx=\"10\" fill=\"#f1f4f8\"/>"; }
picture facebookmessengerdownloadencryptedmessages115x "www.facebook.com" "Messenger, the three dots, Privacy &amp; safety" "$(bar)
  <circle cx=\"392\" cy=\"60\" r=\"12\" fill=\"#e7f0ff\" stroke=\"$mark\" stroke-width=\"3\"/><path d=\"M386 64 l4 -6 l4 4 l4 -6\" fill=\"none\" stroke=\"$blue\" stroke-width=\"2\"/>
  <rect x=\"236\" y=\"80\" width=\"170\" height=\"136\" rx=\"8\" fill=\"#ffffff\" stroke=\"#c9d2de\"/>
  <text x=\"248\" y=\"100\" $font font-size=\"12\" font-weight=\"bold\" fill=\"$ink\">Chats</text>
  <text x=\"380\" y=\"100\" $font font-size=\"14\" font-weight=\"bold\" fill=\"$ink\">...</text>
  $(row 246 110 150 'Preferences')
  $(marked 246 142 150 'Privacy &amp; safety')"
picture facebookmessengerdownloadencryptedmessages215x "www.facebook.com" "End-to-end encrypted chats" "$(bar)
  $(heading 60 104 'Privacy &amp; safety')
  $(row 60 116 320 'Who can reach you')
  $(marked 60 148 320 'End-to-end encrypted chats')
  $(row 60 180 320 'Restricted accounts')"
picture facebookmessengerdownloadencryptedmessages315x "www.facebook.com" "Turn Secure storage on" "$(bar)
  $(heading 60 104 'End-to-end encrypted chats')
  <rect x=\"60\" y=\"118\" width=\"320\" height=\"30\" rx=\"5\" fill=\"#e7f0ff\" stroke=\"$mark\" stroke-width=\"3\"/>
  <text x=\"72\" y=\"137\" $font font-size=\"11\" font-weight=\"bold\" fill=\"$blue\">Secure storage</text>
  <rect x=\"334\" y=\"124\" width=\"34\" height=\"18\" rx=\"9\" fill=\"#2f9e5b\"/><circle cx=\"359\" cy=\"133\" r=\"7\" fill=\"#ffffff\"/>
  $(row 60 160 320 'Message storage')"
picture facebookmessengerdownloadencryptedmessages415x "www.facebook.com" "Download secure storage data" "$(bar)
  $(heading 60 104 'Message storage')
  $(row 60 116 320 'Turn off secure storage')
  $(marked 60 148 320 'Download secure storage data')"
picture facebookmessengerdownloadencryptedmessages615x "www.facebook.com" "Download file" "$(bar)
  <rect x=\"110\" y=\"82\" width=\"220\" height=\"126\" rx=\"10\" fill=\"#ffffff\" stroke=\"#c9d2de\" stroke-width=\"2\"/>
  <text x=\"220\" y=\"108\" $font font-size=\"12\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"$ink\">Download secure storage data</text>
  <rect x=\"130\" y=\"120\" width=\"180\" height=\"6\" rx=\"3\" fill=\"#dde3ec\"/><rect x=\"130\" y=\"134\" width=\"140\" height=\"6\" rx=\"3\" fill=\"#dde3ec\"/>
  $(button 150 164 140 'Download file')"
picture facebookmessengerdownloadencryptedmessages715x "www.facebook.com" "Download" "$(bar)
  <rect x=\"110\" y=\"82\" width=\"220\" height=\"126\" rx=\"10\" fill=\"#ffffff\" stroke=\"#c9d2de\" stroke-width=\"2\"/>
  <text x=\"220\" y=\"108\" $font font-size=\"12\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"$ink\">Your file is ready</text>
  <text x=\"220\" y=\"130\" $font font-size=\"10\" text-anchor=\"middle\" fill=\"$grey\">messages.zip</text>
  $(button 160 164 120 'Download')"
