#!/usr/bin/env bash
# Draws the app bundle's pictures into this folder with ImageMagick (Debian's imagemagick, and
# fonts-noto-cjk for the texts). Run it once after changing a picture and commit the PNGs: the
# build and the tests use the files as they are and need no ImageMagick.
#
#   app/resources/draw_images.sh
#
# Every picture is drawn at two pixels per point (NAME@2x.png), at the size the screen lays it
# out at. Flat shapes in the service's blues over the dark colours of the tab strip and keypad.
set -euo pipefail
cd "$(dirname "$0")"
command -v convert > /dev/null || { echo "draw_images: needs ImageMagick (apt-get install imagemagick)" >&2; exit 1; }

readonly blue='#2f74d1'       # the navigation bar, the typed number's banner
readonly sky='#4699e4'        # the in-call screen
readonly navy='#1b4a93'
readonly dark='#2a3440'       # the tab strip and the keypad
readonly line='#3a4756'       # between the keypad's keys
readonly grey='#96a2b2'
readonly bright='#5eb0f5'     # a chosen tab
readonly balance='#a4e1ab'    # the balance's title colour
readonly font='Noto-Sans-CJK-SC'
readonly bold='Noto-Sans-CJK-SC-Bold'

# Byte-stable files: no time stamps, no other metadata.
save() { convert "${@:1:$#-1}" -strip -define png:exclude-chunks=date,time,tIME "PNG32:${*: -1}"; }

# ---- glyphs: MVG primitives in a 100 by 100 box, filled with the current fill colour ----

glyph_handset() {
  echo "path 'M 82,84 A 66,66 0 0 1 16,18 L 34,18 A 48,48 0 0 0 82,66 Z'
        roundrectangle 10,6 38,40 11,11 roundrectangle 60,62 94,90 11,11"
}
glyph_person() { echo "circle 50,30 50,11 path 'M 14,94 C 14,64 32,52 50,52 C 68,52 86,64 86,94 Z'"; }
glyph_keypad() {
  local out="" x y
  for y in 14 38 62 86; do
    for x in 22 50 78; do
      [ "$y" = 86 ] && [ "$x" != 50 ] && continue
      out+="circle $x,$y $((x + 9)),$y "
    done
  done
  echo "$out"
}
glyph_speaker() { echo "path 'M 10,36 L 28,36 L 52,14 L 52,86 L 28,64 L 10,64 Z'"; }
# Two sound waves: bands of circles round the speaker's mouth (filled: this ImageMagick fills a
# stroked open arc).
glyph_waves() {
  echo "path 'M 67.6,34.4 A 22,22 0 0 1 67.6,65.6 L 62.6,60.6 A 15,15 0 0 0 62.6,39.4 Z'
        path 'M 78.9,23.1 A 38,38 0 0 1 78.9,76.9 L 73.9,71.9 A 31,31 0 0 0 73.9,28.1 Z'"
}
glyph_cross() { echo "fill none stroke-width 8 stroke-linecap round line 64,38 88,62 line 88,38 64,62"; }
glyph_coin() { echo "fill none stroke-width 8 circle 50,50 50,8 $(glyph_yuan)"; }
glyph_yuan() {
  echo "stroke-width 7 stroke-linecap round stroke-linejoin round
        polyline 36,28 50,48 64,28 line 50,48 50,76 line 37,54 63,54 line 37,65 63,65"
}
glyph_bubble() { echo "roundrectangle 6,10 94,70 18,18 polygon 24,62 18,92 48,68"; }
glyph_trash() {
  echo "roundrectangle 12,16 88,26 3,3 roundrectangle 38,6 62,20 4,4
        path 'M 20,32 L 80,32 L 74,94 L 26,94 Z'"
}
glyph_chevron() { echo "fill none stroke-width 13 stroke-linecap round stroke-linejoin round polyline 62,16 30,50 62,84"; }
glyph_magnifier() {
  echo "fill none stroke-width 11 circle 42,42 42,16 stroke-linecap round stroke-width 13 line 64,64 88,88"
}
glyph_tick() { echo "fill none stroke-width 13 stroke-linecap round stroke-linejoin round polyline 24,52 43,71 78,32"; }
glyph_backspace() {
  echo "fill none stroke-width 7 stroke-linejoin round path 'M 36,22 L 92,22 L 92,78 L 36,78 L 8,50 Z'
        stroke-linecap round line 52,38 76,62 line 76,38 52,62"
}
glyph_gear() {
  local out="" angle
  for angle in 0 45 90 135; do
    out+="push graphic-context translate 50,50 rotate $angle rectangle -9,-46 9,46 pop graphic-context "
  done
  echo "$out circle 50,50 50,16 fill 'HOLE' circle 50,50 50,37"
}
glyph_bank_card() { echo "roundrectangle 4,18 96,82 9,9 fill 'HOLE' rectangle 4,32 96,44 roundrectangle 14,56 38,68 3,3"; }
glyph_wallet() {
  echo "roundrectangle 6,24 90,88 12,12 fill 'HOLE' rectangle 6,36 90,40 roundrectangle 58,50 100,74 8,8
        fill 'INK' circle 72,62 77,62 polygon 16,24 62,6 70,24"
}

# The glyph `name` in colour `colour`, `size` pixels square, its centre at (x, y), turned by
# `angle` degrees, its holes in the colour `hole` (what lies behind it): one -draw argument.
# Glyphs name the two colours INK and HOLE.
place() {
  local name=$1 colour=$2 size=$3 x=$4 y=$5 angle=${6:-0} hole=${7:-none}
  local scale shape
  scale=$(awk "BEGIN { print $size / 100 }")
  shape=$(glyph_"$name")
  shape=${shape//INK/$colour}
  echo "push graphic-context fill '$colour' stroke '$colour' stroke-width 0
        translate $x,$y rotate $angle scale $scale,$scale translate -50,-50 ${shape//HOLE/$hole} pop graphic-context"
}

# A rounded rectangle of `width` by `height` pixels filled with a top-to-bottom gradient.
rounded_gradient() {
  local width=$1 height=$2 radius=$3 top=$4 bottom=$5 border=$6 out=$7
  save -size "${width}x${height}" "gradient:$top-$bottom" \
    \( -size "${width}x${height}" xc:black -fill white -draw "roundrectangle 0,0 $((width - 1)),$((height - 1)) $radius,$radius" \) \
    -alpha off -compose CopyOpacity -composite -compose Over \
    -fill none -stroke "$border" -strokewidth 2 -draw "roundrectangle 1,1 $((width - 2)),$((height - 2)) $radius,$radius" "$out"
}

# ---- the dial pad's keys: 106 by 51 points, the digit large and its letters small ----

readonly key_w=212 key_h=102

# The key's background in `face` (an array of convert's arguments), then the separators on its
# right and bottom edges.
key_face() {
  face=(-size "${key_w}x${key_h}" "xc:$1" -fill "$line"
    -draw "rectangle $((key_w - 2)),0 $((key_w - 1)),$((key_h - 1))"
    -draw "rectangle 0,$((key_h - 2)) $((key_w - 1)),$((key_h - 1))")
}

digit_key() {
  local tag=$1 digit=$2 letters=$3
  local state small face
  for state in "" d; do
    if [ -z "$state" ]; then key_face "$dark"; small=$grey; else key_face "$blue"; small="#d6e6fa"; fi
    save "${face[@]}" -font "$font" -fill white -gravity north -pointsize 56 -annotate +0+2 "$digit" \
      -fill "$small" -pointsize 17 -kerning 3 -annotate +0+70 "$letters" "j${tag}${state}@2x.png"
  done
}

call_key() {
  local state pill face
  key_face "$dark"
  for state in "" d; do
    if [ -z "$state" ]; then pill=$sky; else pill=$navy; fi
    save "${face[@]}" -fill "$pill" -draw "roundrectangle 40,16 171,85 34,34" \
      -draw "$(place handset white 48 106 51)" "j10${state}@2x.png"
  done
}

delete_key() {
  local state face
  for state in "" d; do
    if [ -z "$state" ]; then key_face "$dark"; else key_face "$blue"; fi
    save "${face[@]}" -draw "$(place backspace '#e4e9ef' 58 106 51)" "j12${state}@2x.png"
  done
}

draw_keypad() {
  local letters=("" "" ABC DEF GHI JKL MNO PQRS TUV WXYZ) digit
  for digit in 1 2 3 4 5 6 7 8 9; do digit_key "$digit" "$digit" "${letters[$digit]}"; done
  digit_key 11 0 ""
  call_key
  delete_key
}

# ---- the in-call screen: four 60-point round buttons (off: a ring, on: filled), the end-call icon ----

call_button() {
  local tag=$1 shape=$2
  # off
  save -size 120x120 xc:none -fill none -stroke white -strokewidth 4 -draw "circle 60,60 60,3" \
    -draw "$shape" "call${tag}@2x.png"
  # on: the glyphs drawn in blue on white
  save -size 120x120 xc:none -fill white -draw "circle 60,60 60,1" -draw "${shape//white/$blue}" "call${tag}d@2x.png"
}

draw_call_screen() {
  # Caller ID: off shows the person struck through, the stroke cut out of the person.
  save -size 120x120 xc:none -draw "$(place person white 58 60 58)" \
    \( -size 120x120 xc:none -stroke black -strokewidth 16 -draw "line 30,90 90,30" \) -compose DstOut -composite \
    -compose Over -fill none -stroke white -strokewidth 4 -draw "circle 60,60 60,3" \
    -strokewidth 6 -draw "stroke-linecap round line 34,86 86,34" "call1@2x.png"
  save -size 120x120 xc:none -fill white -draw "circle 60,60 60,1" -draw "$(place person "$blue" 58 60 58)" "call1d@2x.png"
  call_button 2 "$(place keypad white 56 60 60)"
  call_button 3 "$(place speaker white 60 60 60) $(place cross white 60 60 60)"
  call_button 4 "$(place speaker white 60 60 60) $(place waves white 60 60 60)"
  # The end-call button's icon: the handset laid down, 28 points.
  save -size 56x56 xc:none -draw "$(place handset white 50 28 31 135)" "guaduan@2x.png"
}

# ---- the tab strip: 28-point icons over the strip's dark, grey and bright blue when chosen ----

# The strip's buttons move the icon 13 points right and the label 10 left of their side-by-side
# places: the glyph sits at the icon's right edge so that it stands over its label.
tab_icon() {
  local name=$1 glyph=$2
  save -size 56x56 xc:none -draw "$(place "$glyph" "$grey" 44 34 28 0 "$dark")" "${name}@2x.png"
  save -size 56x56 xc:none -draw "$(place "$glyph" "$bright" 44 34 28 0 "$dark")" "${name}d@2x.png"
}

draw_tab_strip() {
  tab_icon ye1 keypad
  tab_icon ye2 person
  tab_icon ye3 coin
  tab_icon ye4 gear
  tab_icon ye bubble
}

# ---- the bars and lists ----

draw_bars_and_lists() {
  # The dial pad's bar: clear the recent calls (left), the balance (right, beside its title).
  save -size 48x48 xc:none -draw "$(place trash white 36 24 24)" "titleleft1@2x.png"
  save -size 36x36 xc:none -draw "$(place coin "$balance" 32 18 18)" "titleright1@2x.png"
  # Back: a chevron on a light frame, seen on the bar's blue and on the blue backgrounds.
  save -size 54x46 xc:none -fill '#ffffff2e' -stroke '#ffffff80' -strokewidth 2 -draw "roundrectangle 1,1 52,44 8,8" \
    -draw "$(place chevron white 26 26 23)" "btn_back_bg@2x.png"
  # A match row's call icon, 22 by 25 points.
  save -size 44x50 xc:none -draw "$(place handset "$blue" 40 22 25)" "telico@2x.png"
  # The separator: a faint dark line over a light one, seen on white rows and on the call screen's blue.
  save -size 4x4 xc:none -fill '#0000001f' -draw "rectangle 0,0 3,1" -fill '#ffffff8c' -draw "rectangle 0,2 3,3" "xian@2x.png"
  # The settings rows' icons: white glyphs on rounded squares of the service's blues, 30 points.
  list_icon setico "$blue" gear
  list_icon cellico "$blue" handset
  list_icon moeny "$sky" coin
  list_icon recharge_icon0 "$blue" bank_card
  list_icon recharge_icon1 "$sky" wallet
  card_icon recharge_icon2 移
  card_icon recharge_icon3 联
  card_icon recharge_icon4 电
  card_icon recharge_icon5 官
}

list_icon() {
  local name=$1 colour=$2 glyph=$3
  save -size 60x60 xc:none -fill "$colour" -draw "roundrectangle 0,0 59,59 12,12" \
    -draw "$(place "$glyph" white 40 30 30 0 "$colour")" "${name}@2x.png"
}

# A top-up card of a carrier: a white card with the carrier's first character.
card_icon() {
  local name=$1 character=$2
  save -size 60x60 xc:none -fill "$navy" -draw "roundrectangle 0,0 59,59 12,12" \
    -fill white -draw "roundrectangle 8,14 51,45 5,5" -font "$bold" -pointsize 24 -fill "$navy" -gravity center \
    -annotate +0+0 "$character" "${name}@2x.png"
}

# ---- forms: buttons, check box, search field, date box ----

draw_forms() {
  # Stretched over buttons of 96 to 280 points by 30 to 40: drawn at 240 by 40.
  rounded_gradient 480 80 10 '#5aa6ee' '#2f74d1' '#ffffff59' butbg2@2x.png
  rounded_gradient 480 80 10 '#56626f' "$dark" '#ffffff40' butbg1@2x.png
  rounded_gradient 480 80 10 "$navy" '#163d7a' '#ffffff40' butbg4@2x.png
  # The remember-password box on the login screen's blue, 20 points.
  save -size 40x40 xc:none -fill white -draw "roundrectangle 1,1 38,38 7,7" -draw "$(place tick "$blue" 30 20 20)" \
    "check_yes@2x.png"
  save -size 40x40 xc:none -fill '#ffffff33' -stroke white -strokewidth 3 -draw "roundrectangle 2,2 37,37 7,7" \
    "check_no@2x.png"
  # The search field's frame (300 by 38 points) and its magnifier (16 points).
  save -size 600x76 xc:none -fill white -stroke '#c9d1dc' -strokewidth 2 -draw "roundrectangle 1,1 598,74 14,14" \
    "editBg2@2x.png"
  save -size 32x32 xc:none -draw "$(place magnifier '#8e98a6' 28 16 16)" "sousuo@2x.png"
  # A date box while pressed (190 by 36 points): light, with the drop-down mark.
  save -size 380x72 xc:none -fill '#e6edf7' -stroke '#b6c3d4' -strokewidth 2 -draw "roundrectangle 1,1 378,70 10,10" \
    -stroke none -fill '#7d8a9c' -draw "polygon 344,30 364,30 354,44" "combobox@2x.png"
}

# ---- full screens: the login side's background and the start-up's cover ----

# The service's mark: a white ring holding the handset, `size` pixels wide, centred at (x, y).
mark() {
  local size=$1 x=$2 y=$3 r=$(($1 / 2))
  echo "push graphic-context fill white stroke none circle $x,$y $((x + r)),$y
        fill '$blue' circle $x,$y $((x + r - size / 14)),$y pop graphic-context
        $(place handset white $((size * 11 / 20)) "$x" "$y")"
}

screen_background() {  # height in pixels, output
  local height=$1 out=$2
  save -size "640x$height" "gradient:$navy-$sky" -draw "$(mark 76 235 144)" \
    -font "$bold" -fill white -pointsize 48 -gravity northwest -annotate +293+108 "Kavoro" "$out"
}

splash() {
  local height=$1 out=$2 centre=$(($1 / 2 - 60))
  save -size "640x$height" "gradient:$navy-$sky" -draw "$(mark 200 320 "$centre")" \
    -font "$bold" -fill white -pointsize 64 -gravity north -annotate "+0+$((centre + 130))" "Kavoro" \
    -font "$font" -fill '#d6e6fa' -pointsize 30 -annotate "+0+$((centre + 222))" "网络电话" "$out"
}

draw_screens() {
  screen_background 960 bj960@2x.png
  screen_background 1136 bj1136@2x.png
  splash 960 Default@2x.png
  splash 1136 Default-568h@2x.png
}

draw_keypad
draw_call_screen
draw_tab_strip
draw_bars_and_lists
draw_forms
draw_screens
