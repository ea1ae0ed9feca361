#!/usr/bin/env bash
# Window tests: the runtime runs on a virtual display (Xvfb) and is driven from
# outside (xdotool, wm_close, import); its scripts report by appending to
# standard output. Every wait has a time limit, so a fault fails a test
# instead of hanging it.
#   gui_test.sh RUNTIME WM_CLOSE CASE
# Exit status 77: skipped (no virtual display to run on).
set -u
runtime=$1 wm_close=$2 case=$3

if [ -z "${POLANTE_GUI_INSIDE:-}" ]; then
    for tool in xvfb-run Xvfb xdotool xwininfo xprop import; do
        command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
    done
    export POLANTE_GUI_INSIDE=1
    # (a server number of its own, so tests running side by side do not meet)
    exec timeout 90 xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1024x768x24 -nolisten tcp" \
        bash "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() {
    echo "FAIL ($case): $*"
    failures=$((failures + 1))
}

# The script (UTF-8) is test.plw; it writes to standard output with
# out「TEXT」, which stands for 「TEXT」を、「/dev/stdout」へ、追加保存.
script() {
    sed 's|out「\([^」]*\)」|「\1」を、「/dev/stdout」へ、追加保存|' >test.plw
}
# start [OPTION…]: the runtime on test.plw
start() {
    "$runtime" -security low "$@" test.plw >out.raw 2>err.txt &
    pid=$!
}
# start_driver MODE: the part peers' driver (no part model) on the backend
# beside the runtime; it writes CP932 to out.raw.
start_driver() {
    "${POLANTE_PARTS_DRIVER:?}" "$(dirname "$runtime")/polante_wx.so" "$1" >out.raw 2>err.txt &
    pid=$!
}
# Waits until the output contains a line (at most 10 s).
await_line() {
    local limit=100
    while ! output | grep -qxF "$1" && [ "$limit" -gt 0 ]; do
        sleep 0.1
        limit=$((limit - 1))
    done
    output | grep -qxF "$1"
}
# The runtime's visible window (empty when none shows within the limit).
find_window() {
    window=$(timeout "${1:-10}" xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)
}
# The window (or the dialog) was found, or the case fails here.
have_window() {
    [ -n "$window" ] || { fail "no window appeared"; kill -9 "$pid"; exit 1; }
}
have_dialog() {
    [ -n "$dialog" ] || { fail "$1"; kill -9 "$pid"; exit 1; }
}
# Waits for the runtime to end; status holds its exit status (124: it did not).
finish() {
    local limit=$((${1:-10} * 10))
    while kill -0 "$pid" 2>/dev/null && [ "$limit" -gt 0 ]; do
        sleep 0.1
        limit=$((limit - 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid"
        wait "$pid" 2>/dev/null
        status=124
    else
        wait "$pid"
        status=$?
    fi
}
# A visible window of the runtime other than the main one (a dialog).
find_dialog() {
    dialog=
    local limit=100 w
    while [ -z "$dialog" ] && [ "$limit" -gt 0 ]; do
        for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
            [ "$w" != "$window" ] && dialog=$w
        done
        [ -n "$dialog" ] || sleep 0.1
        limit=$((limit - 1))
    done
}
# Keys (key …) or text (type …) sent to the dialog, once it has the focus.
answer_dialog() {
    xdotool windowfocus --sync "$dialog" 2>/dev/null
    sleep 0.2
    xdotool "$@"
}
# Waits until the dialog found last has left the screen.
wait_dialog_gone() {
    local limit=50
    while xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -qx "$dialog" &&
        [ "$limit" -gt 0 ]; do
        sleep 0.1
        limit=$((limit - 1))
    done
}
output() {
    iconv -f CP932 -t UTF-8 out.raw
}
# Waits until the output is TEXT (at most 10 s).
await_output() {
    local limit=100
    while [ "$(output)" != "$1" ] && [ "$limit" -gt 0 ]; do
        sleep 0.1
        limit=$((limit - 1))
    done
}
expect_output() {
    [ "$(output)" = "$1" ] || fail "output '$(output)', expected '$1'"
}
expect_status() {
    [ "$status" = "$1" ] || fail "exit status $status, expected $1; standard error: $(cat err.txt)"
}
# editor_waiting FIRST LAST: the editor's command tool (the runtime's socket in
# this test's folder) and a script that prints [FIRST], waits 30 s, then [LAST].
editor_waiting() {
    editor=$(dirname "$runtime")/polante-editor
    export XDG_RUNTIME_DIR=$work
    printf 'out「[%s]」\n30秒、待つ\nout「[%s]」\n' "$1" "$2" | script
}
# Waits for the line [FIRST] the script printed before it waits, or gives up.
await_waiting() {
    await_line "[$1]" || { fail "the script did not start"; kill -9 "$pid"; exit 1; }
    sleep 0.3
}
# The run ended within 3 s of $started and took its socket with it.
ended_promptly() {
    [ $(($(date +%s) - started)) -le 3 ] || fail "the script ended late"
    [ ! -e "$work/polante-$pid.sock" ] || fail "the socket was left behind"
}
close_window() {
    "$wm_close" "$window" || fail "the close request could not be sent"
}
# The number of colours in the window's client area on a screenshot of the
# display, and their mean (1: white).
window_colours() {
    local geometry
    geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h "+" x "+" y}')
    import -window root shot.png && convert shot.png -crop "$geometry" +repage -format '%k %[fx:mean]' info:
}

case $case in
window)
    # The main window: its client area, its place on the screen and its title;
    # closing it runs the close handler, and the program ends.
    script <<'S'
閉じたに、終了処理設定
out「[始め]」
待機
*閉じた
out「[閉じた]」
S
    start
    find_window
    have_window
    info=$(xwininfo -id "$window")
    size=$(echo "$info" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
    place=$(echo "$info" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x "," y}')
    [ "$size" = "640x400" ] || fail "client area $size, expected 640x400"
    # centred on the 1024 x 768 screen
    [ "$place" = "192,184" ] || fail "placed at $place, expected 192,184"
    title=$(xprop -id "$window" _NET_WM_NAME)
    [ "$title" = '_NET_WM_NAME(UTF8_STRING) = "ぽらんて"' ] || fail "title: $title"
    await_output "[始め]"
    close_window
    finish
    expect_status 0
    expect_output "[始め][閉じた]"
    ;;
refused)
    # The close handler arms another close handler, which keeps the window
    # open ("終了不可能" is then 1); the second close runs that one and ends.
    script <<'S'
一度目に、終了処理設定
待機
*一度目
out「[一度目]」
二度目に、終了処理設定
戻る
*二度目
out「[二度目]」
S
    start
    find_window
    have_window
    close_window
    await_output "[一度目]"
    sleep 0.3
    kill -0 "$pid" 2>/dev/null || fail "the refused close ended the program"
    [ -n "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null)" ] || fail "the refused close hid the window"
    close_window
    finish
    expect_status 0
    expect_output "[一度目][二度目]"
    ;;
ends)
    # A script that does not wait and made no parts ends by itself, as in the
    # console. (On the way, a text goes through the display's clipboard.)
    script <<'S'
「[写し]」を、コピー
クリップボード取得
それを、「/dev/stdout」へ、追加保存
out「[済]」
S
    start
    finish
    expect_status 0
    expect_output "[写し][済]"
    ;;
timer)
    # The label timer fires in the window while it waits; its label ends the program.
    script <<'S'
1秒後に、時へ飛ぶ、タイマー設定
out「[待機]」
待機
*時
out「[時]」
おわり
S
    start
    find_window
    [ -n "$window" ] || fail "no window appeared"
    finish
    expect_status 0
    expect_output "[待機][時]"
    ;;
wait)
    # The label timer fires inside "待つ": its label runs after the waiting
    # statement (the running statement is not left), then the script goes on.
    script <<'S'
0.1秒後に、時へ飛ぶ、タイマー設定
out「[前]」
0.6秒、待つ
out「[後]」
おわり
*時
out「[時]」
戻る
S
    start
    finish
    expect_status 0
    expect_output "[前][時][後]"
    ;;
wait_closed)
    # Closing the window during "待つ" runs the close handler and ends the wait
    # and the program at once.
    script <<'S'
閉じたに、終了処理設定
out「[待つ]」
30秒、待つ
out「[後]」
*閉じた
out「[閉じた]」
S
    start
    find_window
    have_window
    await_output "[待つ]"
    close_window
    finish 5
    expect_status 0
    expect_output "[待つ][閉じた]"
    ;;
say)
    # "言う" shows a message box; the label timer firing while it is up runs
    # its label after the statement, not inside the dialog.
    script <<'S'
0.2秒後に、時へ飛ぶ、タイマー設定
out「[前]」
「こんにちは」と、言う
out「[後]」
おわり
*時
out「[時]」
戻る
S
    start
    find_window
    find_dialog
    have_dialog "no message box appeared"
    sleep 0.5
    expect_output "[前]"
    "$wm_close" "$dialog"
    finish
    expect_status 0
    expect_output "[前][時][後]"
    ;;
console)
    # "-console" keeps a run on the console even where a display is offered.
    script <<'S'
「こんにちは」と、言う
0.5秒、待つ
S
    start -console
    sleep 0.3
    [ -z "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null)" ] || fail "a window was shown"
    finish
    expect_status 0
    # (the console writes UTF-8)
    [ "$(cat out.raw)" = "こんにちは" ] || fail "output '$(cat out.raw)', expected 'こんにちは'"
    ;;
packed)
    # A program made with its script appended takes no options: "-console"
    # on its command line is the script's, and the display decides.
    script <<'S'
閉じたに、終了処理設定
コマンドライン引数を、「/dev/stdout」へ、追加保存
待機
*閉じた
out「[閉じた]」
S
    printf '「test.plw」と、「test.plw」から、「prog」へ、ぽらんて実行ファイル作成\n' >make.plw
    "$runtime" -console make.plw >/dev/null 2>err.txt || fail "the program was not made: $(cat err.txt)"
    # (the window backend's module was copied beside the program)
    [ -e polante_wx.so ] || fail "the window module is not beside the made program"
    ./prog -console >out.raw 2>err.txt &
    pid=$!
    find_window
    have_window
    close_window
    finish
    expect_status 0
    expect_output "$(pwd -P)/prog"$'\r\n'"-console[閉じた]"
    ;;
shown)
    # The command shows a window its name kept hidden at start.
    script <<'S'
母艦浮上
0.8秒後に、締めへ飛ぶ、タイマー設定
待機
*締め
out「[締め]」
おわり
S
    start
    find_window
    [ -n "$window" ] || fail "the window was not shown"
    finish
    expect_status 0
    expect_output "[締め]"
    ;;
hidden)
    # A script that names the command showing the main window starts with it hidden.
    script <<'S'
Aは「母艦浮上」
0.8秒後に、締めへ飛ぶ、タイマー設定
待機
*締め
out「[締め]」
おわり
S
    start
    sleep 0.5
    [ -z "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null)" ] || fail "the window was shown"
    finish
    expect_status 0
    expect_output "[締め]"
    ;;
picture)
    # The client area is the window's white picture; printed text lands on it.
    script <<'S'
out「[白]」
2秒、待つ
「ぽらんて」を、表示
out「[表示]」
待機
S
    start
    find_window
    have_window
    await_output "[白]"
    sleep 0.3
    colours=$(window_colours)
    # (one colour, its mean 1: all white)
    [ "$colours" = "1 1" ] || fail "an empty window shows '$colours' (colours, mean), expected '1 1'"
    await_output "[白][表示]"
    sleep 0.3
    colours=$(window_colours)
    [ "${colours%% *}" -gt 1 ] || fail "printed text left no mark: '$colours'"
    close_window
    finish
    expect_status 0
    ;;
dialog_ask)
    # "尋ねる" takes what is typed into its field; "三択" closed with its close
    # box answers 2 (cancel).
    script <<'S'
「名前は？」と、尋ねる
out「[{それ}]」
「保存しますか」と、三択
out「[{それ}]」
おわり
S
    start
    find_window
    find_dialog
    have_dialog "no input dialog appeared"
    answer_dialog type abc42
    answer_dialog key Return
    await_output "[abc42]"
    expect_output "[abc42]"
    wait_dialog_gone
    find_dialog
    have_dialog "no question appeared"
    "$wm_close" "$dialog"
    finish
    expect_status 0
    expect_output "[abc42][2]"
    ;;
dialog_list)
    # "どれか尋ねる" takes typed text; "リストから選択" the item the cursor
    # keys pick in its list; "メモ記入" keeps its text when its window is closed.
    script <<'S'
「果物は？」が、「りんご|みかん」の、どれか尋ねる
out「[{それ}]」
「色は？」を、「赤|青|緑」の、リストから選択
out「[{それ}]」
「ab」の、メモ記入
out「[{それ}]」
おわり
S
    start
    find_window
    find_dialog
    have_dialog "no choice dialog appeared"
    answer_dialog type kiwi
    answer_dialog key Return
    await_output "[kiwi]"
    wait_dialog_gone
    find_dialog
    have_dialog "no list dialog appeared"
    answer_dialog key Home Down Return
    await_output "[kiwi][青]"
    wait_dialog_gone
    find_dialog
    have_dialog "no memo appeared"
    answer_dialog key End
    answer_dialog type cd
    "$wm_close" "$dialog"
    finish
    expect_status 0
    expect_output "[kiwi][青][abcd]"
    ;;
part_click)
    # A click on a button runs its label; a key typed into an edit box runs
    # the edit's key label with the key's number in 押されたキー.
    script <<'S'
ボタン1を、ボタンとして、作成
ボタン1の、テキストは、「押して」
ボタン1の、クリックした時は、押した
エディタ1を、エディタとして、作成
エディタ1の、キー押した時は、キー
out「[始め]」
待機
*押した
out「[押した:{エディタ1}]」
おわり
*キー
out「[{押されたキー}]」
戻る
S
    start
    find_window
    have_window
    await_output "[始め]"
    # (the button stands at 10,10 and the edit below it)
    xdotool mousemove --window "$window" 30 55 click 1
    sleep 0.2
    xdotool key a F1 Return
    await_output "[始め][65][112][13]"
    xdotool mousemove --window "$window" 20 20 click 1
    finish
    expect_status 0
    expect_output "[始め][65][112][13][押した:a]"
    ;;
grid_sort)
    # A grid sorted by a click on a heading shows what its control holds: a
    # cell emptied when the grid was given other columns is empty there too,
    # and the text set again after the sort is the text read back, also once
    # sorted again by a column of empty cells (which keeps the rows' order).
    script <<'S'
グリッド1を、グリッドとして、作成
グリッド1の、Xは、10
グリッド1の、Yは、10
グリッド1の、ソートは、1
グリッド1の、テキストは、「名,値{改行}c,1{改行}b,2{改行}a,3」
グリッド1の、テキストは、「名,値,備考{改行}c,1{改行}b」
ボタン1を、ボタンとして、作成
ボタン1の、Xは、10
ボタン1の、Yは、200
ボタン1の、クリックした時は、見る
N=0
out「[始め]」
待機
*見る
N=N+1
out「[{グリッド1の テキスト}]」
もし、N=1ならば(
  グリッド1の、テキストは、「名,値,備考{改行}c,1{改行}b」
  out「[{グリッド1の テキスト}]」
)違えば(
  おわり
)
戻る
S
    start
    find_window
    have_window
    await_output "[始め]"
    # (the first heading, then the button)
    xdotool mousemove --window "$window" 30 20 click 1
    sleep 0.3
    xdotool mousemove --window "$window" 30 210 click 1
    # (the grid's rows end in CR LF)
    n=$'\r\n'
    sorted="[名,値,備考${n}b,,${n}c,1,${n}]"
    unsorted="[名,値,備考${n}c,1,${n}b,,${n}]"
    await_output "[始め]$sorted$unsorted"
    # (the third heading: columns are 80 wide)
    xdotool mousemove --window "$window" 210 20 click 1
    sleep 0.3
    xdotool mousemove --window "$window" 30 210 click 1
    finish
    expect_status 0
    expect_output "[始め]$sorted$unsorted$unsorted"
    ;;
part_gone)
    # A click handler that destroys its own button (and then the rest): the
    # program goes on and ends normally.
    script <<'S'
ボタン1を、ボタンとして、作成
ボタン1の、クリックした時は、押した
メモ1を、メモとして、作成
out「[始め]」
待機
*押した
ボタン1の、部品破壊
out「[壊した]」
部品全破壊
0.3秒後に、締めへ飛ぶ、タイマー設定
戻る
*締め
out「[締め]」
おわり
S
    start
    find_window
    have_window
    await_output "[始め]"
    xdotool mousemove --window "$window" 20 20 click 1
    finish
    expect_status 0
    expect_output "[始め][壊した][締め]"
    ;;
part_kinds)
    # Every kind of part made in a real window; what is set is read back
    # through the controls (part_kinds.plw prints each property).
    cp "$(dirname "$0")/part_kinds.plw" test.plw
    start
    # (the web engine starts slowly in the address-checked build)
    finish 80
    expect_status 0
    output | diff -u "$(dirname "$0")/part_kinds.out" - || fail "properties read back differ"
    ;;
control_aspects)
    # Every kind's control: what is set is what is read back (through the
    # toolkit: texts converted both ways, scales, items, selections, pages,
    # tree paths, cells); a retired control is hidden at once.
    start_driver aspects
    finish 30
    expect_status 0
    output | diff -u "$(dirname "$0")/control_aspects.out" - || fail "aspects read back differ"
    ;;
control_events)
    # Clicks and keys on real controls reach the part: the mouse in the part's
    # own coordinates, keys as virtual-key numbers, typing changes the edit.
    start_driver events
    find_window
    have_window
    await_line ready
    xdotool mousemove --window "$window" 50 110 click 1
    sleep 0.2
    xdotool key a 1 F5 Return Left semicolon shift+a Escape
    sleep 0.2
    xdotool mousemove --window "$window" 60 40 click 1
    await_line "button slot 1 key 0 state 0 at 0,0"
    # (a change reports what is held when it is delivered, which may be later)
    got=$(output | grep -v "slot 8 " | sed 's/slot 7 key 0 state [0-9]*/slot 7 key 0 state -/')
    expected="ready
edit slot 3 key 0 state 8 at 30,10
edit slot 4 key 0 state 0 at 30,10
edit slot 1 key 0 state 0 at 0,0"
    for key in 65 49 116 13 37 186; do
        expected+=$'\n'"edit slot 5 key $key state 0 at 0,0"
        case $key in 65 | 49 | 186) expected+=$'\n'"edit slot 7 key 0 state - at 0,0" ;; esac
        expected+=$'\n'"edit slot 6 key $key state 0 at 0,0"
    done
    expected+="
edit slot 5 key 16 state 1 at 0,0
edit slot 5 key 65 state 1 at 0,0
edit slot 7 key 0 state - at 0,0
edit slot 6 key 16 state 0 at 0,0
edit slot 6 key 65 state 0 at 0,0
edit slot 5 key 27 state 0 at 0,0
edit slot 6 key 27 state 0 at 0,0
button slot 3 key 0 state 8 at 40,20
button slot 4 key 0 state 0 at 40,20
button slot 1 key 0 state 0 at 0,0"
    [ "$got" = "$expected" ] || fail "events:"$'\n'"$(diff <(echo "$expected") <(echo "$got"))"
    ;;
control_destroy)
    # A click handler that destroys its own part: hidden at once, freed after
    # the event, and the program goes on.
    start_driver destroy
    find_window
    have_window
    await_line ready
    xdotool mousemove --window "$window" 60 40 click 1
    await_line freed || fail "the part was not freed: $(output)"
    sleep 0.3
    kill -0 "$pid" 2>/dev/null || fail "the program ended: $(cat err.txt)"
    xdotool mousemove --window "$window" 60 40 click 1
    sleep 0.3
    [ "$(output)" = $'ready\nretired\nfreed' ] || fail "output '$(output)'"
    ;;
control_sample)
    # A window with one part of each kind: its screenshot is kept beside the
    # tests (control_sample.png) and must show more than a blank window.
    start_driver sample
    find_window
    have_window
    await_line ready || fail "the parts were not made: $(cat err.txt)"
    sleep 1
    geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h "+" x "+" y}')
    shot=${POLANTE_ARTEFACTS:-.}/control_sample.png
    import -window root -crop "$geometry" +repage "$shot" || fail "no screenshot"
    colours=$(identify -format %k "$shot")
    [ "${colours:-0}" -gt 50 ] || fail "the sample shows $colours colours"
    # where no part stands, the main window shows the program's picture
    corner=$(convert "$shot" -crop 1x1+600+350 -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:)
    [ "$corner" = "0,0,255" ] || fail "the main window's picture shows $corner, expected 0,0,255"
    grep -v "GL support\|^$\|WARNING" err.txt >&2
    ;;
fonts)
    # The project's font configuration gives the Windows font names scripts
    # use the Japanese fonts installed.
    conf=$(dirname "$0")/../../scripts/fonts/polante-fonts.conf
    for name in "ＭＳ ゴシック" "ＭＳ Ｐゴシック" "ＭＳ 明朝" "ＭＳ Ｐ明朝" "ＭＳ ＵＩ Gothic" "メイリオ" \
        "MS Gothic" "MS PGothic" "MS Mincho" "MS PMincho" "MS UI Gothic" "Meiryo"; do
        got=$(FONTCONFIG_FILE=$conf fc-match -f '%{family[0]}' "$name")
        case $got in IPA*) ;; *) fail "$name is $got" ;; esac
    done
    [ "$(FONTCONFIG_FILE=$conf fc-match -f '%{family[0]}' "ＭＳ 明朝")" = IPAMincho ] || fail "ＭＳ 明朝 is not IPAMincho"
    # the runtime points itself at it (here: the source tree's), so a script
    # that draws in ＭＳ 明朝 draws what IPAMincho draws and not IPAGothic
    fonts=("ＭＳ 明朝" IPAMincho IPAGothic)
    for n in 1 2 3; do
        font=${fonts[$((n - 1))]}
        printf 'イメージ1を、イメージとして、作成\nイメージ1の、幅は、60\nイメージ1の、高さは、30\n文字色=白色\n文字書体=「%s|20」\nイメージ1の「(2,2)」へ「永あ」と、文字表示\n「%s.png」へ、イメージ1を、イメージ保存\n' "$font" "$n" >font$n.plw
        env -u FONTCONFIG_FILE "$runtime" -console font$n.plw || fail "drawing in $font failed"
    done
    cmp -s 1.png 2.png || fail "ＭＳ 明朝 does not draw as IPAMincho"
    cmp -s 1.png 3.png && fail "ＭＳ 明朝 draws as IPAGothic"
    pid=0
    ;;
screenshot)
    # A drawing in the window is the picture a console run of the same script
    # saves: the window's screenshot equals it, and probes show the colours
    # drawn where they were drawn.
    script <<'S'
ペン色=黒色
塗り色=赤色
「(20,20)」から「(120,80)」へ、四角形
塗り色=「#0000FF」
「(200,20)」から「(300,120)」へ、円形
ペン色=「#00C000」
ペン太さ=5
「(20,200)」から「(300,200)」へ、線
ペン色=「#FFFF00」
ペン太さ=1
塗り色=「#FFFF00」
「(400,250)」から「(600,380)」へ、四角形
「drawn.png」へ、母艦を、イメージ保存
out「[描いた]」
待機
S
    "$runtime" -console test.plw >/dev/null 2>err.txt || fail "the console run failed: $(cat err.txt)"
    mv drawn.png console.png
    start
    find_window
    have_window
    await_output "[描いた]"
    sleep 0.5
    import -window "$window" png:window.png || fail "no screenshot"
    size=$(identify -format %wx%h window.png)
    [ "$size" = 640x400 ] || fail "the screenshot is $size, expected 640x400"
    differing=$(compare -metric AE window.png console.png null: 2>&1)
    [ "$differing" = 0 ] || fail "$differing pixels of the window differ from the console's picture"
    for probe in "70 50 255,0,0" "250 70 0,0,255" "160 200 0,192,0" "500 300 255,255,0" \
        "630 10 255,255,255" "20 50 0,0,0"; do
        read -r x y want <<<"$probe"
        got=$(convert window.png -crop "1x1+$x+$y" -format '%[fx:int(255*r+0.5)],%[fx:int(255*g+0.5)],%[fx:int(255*b+0.5)]' info:)
        [ "$got" = "$want" ] || fail "the window shows $got at $x,$y, expected $want"
    done
    close_window
    finish
    expect_status 0
    ;;
capture)
    # "窓キャプチャー" copies another program's window, found by its title
    # (the beginning of it, or a wildcard pattern), or the whole screen; a
    # title no window has changes nothing.
    cat >target.plw <<'S'
母艦の、タイトルは、「的の窓」
「#00C000」で、画面クリア
「[的]」を、「/dev/stdout」へ、追加保存
待機
S
    "$runtime" -security low target.plw >target.raw 2>target.err &
    target=$!
    target_window=$(timeout 10 xdotool search --sync --onlyvisible --pid "$target" 2>/dev/null | head -1)
    [ -n "$target_window" ] || { fail "the target window did not appear"; kill -9 "$target"; exit 1; }
    sleep 0.5
    # (the capturing program's own window stays hidden: the target is all there is to see)
    script <<'S'
A=「母艦浮上」
イメージ1を、イメージとして、作成
イメージ1の、幅は、100
イメージ1の、高さは、80
イメージ1へ、「的の」を、窓キャプチャー
イメージ1の「(50,40)」を、座標色取得
out「[{それ}]」
イメージ1へ、「何処にも無い窓」を、窓キャプチャー
イメージ1の「(50,40)」を、座標色取得
out「[{それ}]」
イメージ2を、イメージとして、作成
イメージ2の、幅は、30
イメージ2の、高さは、30
イメージ2へ、「*の窓」を、窓キャプチャー
「captured.png」へ、イメージ2を、イメージ保存
イメージ3を、イメージとして、作成
イメージ3の、幅は、1024
イメージ3の、高さは、768
イメージ3へ、「デスクトップ」を、窓キャプチャー
イメージ3の「(500,400)」を、座標色取得
out「[{それ}]」
おわり
S
    start
    finish 20
    expect_status 0
    expect_output "[49152][49152][49152]"
    got=$(convert captured.png -crop 1x1+15+15 -format '%[fx:int(255*r+0.5)],%[fx:int(255*g+0.5)],%[fx:int(255*b+0.5)]' info: 2>&1)
    [ "$got" = "0,192,0" ] || fail "the saved capture shows $got, expected 0,192,0"
    kill "$target" 2>/dev/null
    wait "$target" 2>/dev/null
    ;;
clipboard_picture)
    # A picture put on the display's clipboard is read back by its name.
    script <<'S'
イメージ1を、イメージとして、作成
イメージ1の、幅は、4
イメージ1の、高さは、3
ペン色=「#FF8000」
イメージ1の「(3,2)」へ、点描画
「クリップボード」へ、イメージ1を、イメージ保存
「(100,100)」へ、移動
「クリップボード」を、画像表示
母艦の「(103,102)」を、座標色取得
out「[{それ}]」
母艦の「(100,100)」を、座標色取得
out「[{それ}]」
おわり
S
    start
    finish
    expect_status 0
    expect_output "[33023][0]"
    ;;
debug_step)
    # "-linestop": the debug window opens at each line end; its step button
    # (its access key) runs one line at a time, in order.
    script <<'S'
out「[一]」
out「[二]」
out「[三]」
S
    start -linestop
    find_window
    have_window
    shown=
    for n in 1 2 3; do
        find_dialog
        [ -n "$dialog" ] || { fail "no debug window before line $n"; break; }
        title=$(xprop -id "$dialog" _NET_WM_NAME)
        [ "$title" = '_NET_WM_NAME(UTF8_STRING) = "デバッグダイアログ"' ] || fail "title: $title"
        answer_dialog key alt+l
        case $n in 1) shown="[一]" ;; 2) shown="[一][二]" ;; 3) shown="[一][二][三]" ;; esac
        await_output "$shown"
        expect_output "$shown"
    done
    finish
    expect_status 0
    expect_output "[一][二][三]"
    ;;
error_debug)
    # "-debug": the error window offers "デバッグする(&D)"; the debug window
    # it opens stops the run with "実行中断(&C)".
    script <<'S'
out「[前]」
存在しない命令
out「[後]」
S
    start -debug
    find_window
    have_window
    find_dialog
    have_dialog "no error window appeared"
    title=$(xprop -id "$dialog" _NET_WM_NAME)
    [ "$title" = '_NET_WM_NAME(UTF8_STRING) = "実行中にエラーが発生しました。"' ] || fail "title: $title"
    answer_dialog key alt+d
    wait_dialog_gone
    find_dialog
    have_dialog "no debug window appeared"
    title=$(xprop -id "$dialog" _NET_WM_NAME)
    [ "$title" = '_NET_WM_NAME(UTF8_STRING) = "デバッグダイアログ"' ] || fail "title: $title"
    answer_dialog key alt+c
    finish
    expect_status 1
    expect_output "[前]"
    ;;
editor_break|editor_line)
    # The editor's command service: "break" ends a script that waits in
    # "待つ"; "line dazerud" tells the editor (here polante-editor listening)
    # the running line, and "break dazerud" tells it before ending.
    editor_waiting 待つ 後
    start -debug
    await_waiting 待つ
    if [ "$case" = editor_line ]; then
        "$editor" listen 2 >rows.txt &
        listener=$!
        limit=50
        while [ ! -S "$work/dazerud.sock" ] && [ "$limit" -gt 0 ]; do sleep 0.1; limit=$((limit - 1)); done
        "$editor" "$pid" line dazerud || fail "line dazerud was not sent"
        "$editor" "$pid" break dazerud || fail "break dazerud was not sent"
        finish 5
        timeout 5 tail --pid="$listener" -f /dev/null
        kill "$listener" 2>/dev/null
        [ "$(cat rows.txt)" = $'row 2\nrow 2' ] || fail "the editor got '$(cat rows.txt)'"
    else
        started=$(date +%s)
        "$editor" "$pid" break || fail "break was not sent"
        finish 5
        [ $(($(date +%s) - started)) -le 3 ] || fail "the script ended late"
    fi
    expect_status 0
    expect_output "[待つ]"
    [ ! -e "$work/polante-$pid.sock" ] || fail "the socket was left behind"
    ;;
menu_click)
    # An item of a menu made from a path line is chosen from the menu bar:
    # its click runs, and it reads its own caption.
    script <<'S'
『ファイル\開く
ファイル\-
ファイル\終了』を、メニューパス作成
ファイル_開くメニューの、クリックした時は、選んだ
out「[始め]」
待機
*選んだ
out「[{ファイル_開くメニュー}]」
おわり
S
    start
    find_window
    have_window
    await_output "[始め]"
    # (no window manager: the menu bar is at the window's top edge)
    xdotool mousemove --window "$window" 20 10 click 1
    sleep 0.5
    xdotool key Down Return
    finish
    expect_status 0
    expect_output "[始め][開く]"
    ;;
modal_dialog)
    # A form shown as the script's dialog: its button's handler closes it,
    # its close handler runs, then the statement after the dialog.
    script <<'S'
フォーム1を、フォームとして、作成
フォーム1の、閉じた時は、閉じた
閉じるボタンを、ボタンとして、作成
閉じるボタンを、フォーム1の上へ、乗せる
閉じるボタンの、クリックした時は、押した
out「[始め]」
フォーム1を、ダイアログ表示
out「[後:{母艦の 有効}]」
おわり
*押した
out「[押した:{母艦の 有効}]」
フォーム1の、フォーム閉じる
戻る
*閉じた
out「[閉じた]」
戻る
S
    start
    find_window
    have_window
    await_output "[始め]"
    find_dialog
    have_dialog "the form did not appear"
    sleep 0.3
    # (the button stands at 10,10 on the form)
    xdotool mousemove --window "$dialog" 25 20 click 1
    finish
    expect_status 0
    expect_output "[始め][押した:0][閉じた][後:1]"
    ;;
popup_menu)
    # A right click on a part shows the pop-up menu attached to it; choosing
    # an item is its click.
    script <<'S'
右を、ポップアップとして、作成
「右」に、「複写メニュー」を、メニュー追加
「右」に、「貼付メニュー」を、メニュー追加
貼付メニューの、クリックした時は、選んだ
ボタン1を、ボタンとして、作成
ボタン1の、ポップアップは、「右」
out「[始め]」
待機
*選んだ
out「[{貼付メニュー}]」
おわり
S
    start
    find_window
    have_window
    await_output "[始め]"
    xdotool mousemove --window "$window" 30 20 click 3
    sleep 0.5
    xdotool key Down Down Return
    finish
    expect_status 0
    expect_output "[始め][貼付]"
    ;;
main_state)
    # The main window maximised takes the screen (no window manager: by
    # itself) and comes back to its size; the tray icon goes on and off on a
    # display without a notification area.
    script <<'S'
母艦最大化
母艦の、幅を、Wに、得る
母艦の、高さを、Hに、得る
out「[{W}x{H}]」
1を、タスクトレイへアイコン表示
母艦元のサイズ
母艦の、幅を、Wに、得る
母艦の、高さを、Hに、得る
out「[{W}x{H}]」
0を、タスクトレイへアイコン表示
母艦全画面化
母艦の、幅を、Wに、得る
out「[{W}]」
母艦元のサイズ
母艦の、幅を、Wに、得る
out「[{W}]」
おわり
S
    start
    finish
    expect_status 0
    expect_output "[1024x768][640x400][1024][640]"
    ;;
part_verbs)
    # The tab, tree, grid and editing commands on real controls, read back.
    script <<'S'
タブ1を、タブページとして、作成
タブ1の、テキストは、「一
二」
タブ1に、「三」の、タブ追加
X=タブ1の テキスト
out「[{行数(X)}]」
タブ1の、0を、タブ削除
X=タブ1の テキスト
out「[{行数(X)}]」
ツリー1を、ツリーとして、作成
ツリー1の、アイテムは、『果物\りんご
野菜\人参』
ツリー1に、『果物\みかん
魚』の、ツリーアイテム追加
ツリー1の、「」を、ツリー展開
ツリー1の、「」を、ツリー折りたたむ
ツリー1の、『野菜\』を、ツリーアイテム削除
ツリー1の、『ない』を、ツリーアイテム削除
X=ツリー1の アイテム
X=置換(X,改行,「|」)
out「[{X}]」
グリッド1を、グリッドとして、作成
グリッド1は、「名前,値
a,1」
グリッド1で、1に、グリッド一行選択変更
グリッド1の、値は、1
X=グリッド1の 値
out「[{X}]」
エディタ1を、エディタとして、作成
エディタ1は、「こんにちは」
エディタ1の、全て選択を実行
X=エディタ1の 選択文字数
out「[{X}]」
エディタ1の、選択文字列コピー
out「[{クリップボード取得}]」
エディタ1の、選択文字列切り取り
out「[{エディタ1}]」
エディタ1の、選択文字列貼り付け
エディタ1の、選択文字列貼り付け
out「[{エディタ1}]」
Tエディタ1を、Tエディタとして、作成
Tエディタ1は、「ソース」
Tエディタ1の、全て選択を実行
Tエディタ1の、選択文字列コピー
out「[{クリップボード取得}]」
エディタ1に、「14」と、メッセージ送信
out「[{それ}]」
おわり
S
    start
    finish
    expect_status 0
    expect_output "[3][2][果物|果物\りんご|果物\みかん|魚][1][5][こんにちは][][こんにちはこんにちは][ソース][20]"
    ;;
rich_edit_save)
    # A rich edit's selection takes the text settings, and is saved with them.
    script <<'S'
リッチ1を、リッチエディタとして、作成
リッチ1は、「ab」
リッチ1の、全て選択を実行
文字書体は、「ＭＳ 明朝｜太字｜12」
文字色は、「#FF0000」
リッチ1の、リッチエディタ選択属性変更
リッチ1を、「a.rtf」へ、リッチエディタ保存
Xに、「a.rtf」を、読む
out「{X}」
おわり
S
    start
    finish
    expect_status 0
    cat >expected.rtf <<'E'
{\rtf1\ansi\ansicpg932\deff0{\fonttbl{\f0\fnil\fcharset128 \'82\'6c\'82\'72 \'96\'be\'92\'a9;}}
{\colortbl;\red255\green0\blue0;}
\pard {\f0\fs24\cf1\b ab}}
E
    [ "$(output)" = "$(cat expected.rtf)" ] || fail "saved '$(output)'"
    ;;
dialog_folder)
    # "フォルダ拡張選択" shows only the folders under its root: the first
    # folder below the root is chosen with the cursor keys.
    mkdir -p root/alpha/inner root/beta
    script <<'S'
「root」の、フォルダ拡張選択
out「[{それ}]」
おわり
S
    start
    find_window
    find_dialog
    have_dialog "no folder dialog appeared"
    answer_dialog key Down Return
    await_output "[$work/root/alpha/]"
    expect_output "[$work/root/alpha/]"
    finish
    expect_status 0
    ;;
dialog_typeahead)
    # In a list dialog a typed character picks the first item beginning with
    # it; Enter confirms the item picked.
    script <<'S'
「果物は？」を、「apple|banana|cherry|coconut」の、リストから選択
out「[{それ}]」
おわり
S
    start
    find_window
    find_dialog
    have_dialog "no list dialog appeared"
    answer_dialog key c Return
    await_output "[cherry]"
    expect_output "[cherry]"
    finish
    expect_status 0
    ;;
dialog_font)
    # Our own dialogs show their message and field in the script's text
    # settings: at 文字サイズ 36 the question stands larger than at the
    # default size, and 文字色 red colours its message.
    sizes=
    for setting in "" $'文字サイズは、36\n文字色は、「#FF0000」'; do
        script <<S
$setting
「お名前を入力してください」と、尋ねる
out「[{それ}]」
おわり
S
        start
        find_window
        find_dialog
        have_dialog "no input dialog appeared"
        sleep 0.3
        geometry=$(xwininfo -id "$dialog" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
            /Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h "+" x "+" y}')
        sizes="$sizes ${geometry%%+*}"
        # (the share of red pixels in the dialog: none but the message's)
        import -window root shot.png
        red=$(convert shot.png -crop "$geometry" +repage -fuzz 25% -fill black +opaque '#FF0000' \
            -format '%[fx:mean>0?1:0]' info:)
        [ -n "$setting" ] && [ "$red" != 1 ] && fail "no red message in the larger dialog"
        [ -z "$setting" ] && [ "$red" != 0 ] && fail "red in the default dialog"
        answer_dialog key Escape
        finish
        expect_status 0
        expect_output "[]"
    done
    read -r small big <<<"$sizes"
    sw=${small%x*} sh=${small#*x} bw=${big%x*} bh=${big#*x}
    [ "$bh" -ge $((sh * 3 / 2)) ] && [ "$bw" -gt "$sw" ] ||
        fail "the dialog at size 36 is $big, at the default $small"
    ;;
input_modes)
    # The input-method modes of the text parts read back as set (anything
    # else than 1-4 is off), with no input method on the display; a question
    # asked with ダイアログIMEの状態 takes its answer; カーソル表示 0 and 1 pass.
    script <<'S'
入力を、エディタとして、作成
文章を、メモとして、作成
選ぶを、コンボとして、作成
源を、Tエディタとして、作成
書式を、リッチエディタとして、作成
入力の、IMEは、2
文章の、IMEは、0
選ぶの、IMEは、3
源の、IMEは、4
書式の、IMEは、1
out「[{(入力の IME)}{(文章の IME)}{(選ぶの IME)}{(源の IME)}{(書式の IME)}]」
入力の、IMEは、9
out「[{(入力の IME)}]」
カーソル表示(0)
カーソル表示(1)
ダイアログIMEの状態は、3
「名前は？」と、尋ねる
out「[{それ}]」
おわり
S
    start
    find_window
    find_dialog
    have_dialog "no input dialog appeared"
    answer_dialog type kana
    answer_dialog key Return
    finish
    expect_status 0
    expect_output "[20341][0][kana]"
    ;;
debug_break|pause_stop)
    # "break" from the editor while the debug window is up: the window closes
    # at once and the program ends cleanly (status 0, its socket gone). The
    # debug window "pause" opens ends the run with "実行中断(&C)" likewise.
    editor_waiting 一 二
    if [ "$case" = debug_break ]; then start -linestop; else start -debug; fi
    find_window
    have_window
    if [ "$case" = pause_stop ]; then
        await_waiting 一
        "$editor" "$pid" pause || fail "pause was not sent"
    fi
    find_dialog
    have_dialog "no debug window appeared"
    started=$(date +%s)
    if [ "$case" = debug_break ]; then
        "$editor" "$pid" break || fail "break was not sent"
    else
        answer_dialog key alt+c
    fi
    finish 5
    ended_promptly
    expect_status 0
    case $(output) in "" | "[一]") ;; *) fail "the script ran on: '$(output)'" ;; esac
    ;;
file_drop)
    # Files dropped by a drag source from outside (the drag-and-drop
    # protocol's messages and a text/uri-list selection): an edit without a
    # handler takes the name dropped on it; the main window's
    # ファイルドロップした時 gets both names, a Japanese one among them.
    drop=${POLANTE_XDND_DROP:?}
    touch a.txt 日本語.txt b.txt
    script <<'S'
入力を、エディタとして、作成
入力の、幅は、200
入力の、Xは、0
入力の、Yは、0
入力の、ファイルドロップは、1
母艦の、ファイルドロップは、1
母艦の、ファイルドロップした時は、落ちた
out「[始め]」
待機
*落ちた
out「[{イベントの値}][{(入力の テキスト)}]」
S
    start
    find_window
    have_window
    await_output "[始め]"
    "$drop" "$window" 20 10 b.txt || fail "the drop on the edit was not taken"
    "$drop" "$window" 40 200 a.txt 日本語.txt || fail "the drop on the window was not taken"
    want="[始め][$work/a.txt"$'\n'"$work/日本語.txt][$work/b.txt]"
    limit=50
    while [ "$(output | tr -d '\r')" != "$want" ] && [ "$limit" -gt 0 ]; do
        sleep 0.1
        limit=$((limit - 1))
    done
    [ "$(output | tr -d '\r')" = "$want" ] || fail "output '$(output | tr -d '\r')'"
    close_window
    finish
    expect_status 0
    ;;
tab_pages)
    # Pages added at the end; a click whose handler removes its own page (the
    # button stands on it) takes the button with the page, the other page's
    # button stays; the tabs then move to the left side.
    script <<'S'
タブ1を、タブページとして、作成
タブ1の、サイズは、「(0,0,300,200)」
タブ1に、「一」の、タブ追加
タブ1に、「二」の、タブ追加
タブ1の、値は、0
ボタン1を、ボタンとして、作成
ボタン1の、クリックした時は、消す
タブ1の、アイテムは、「ボタン1」
ボタン1の、サイズは、「(0,0,280,150)」
タブ1の、値は、1
ボタン2を、ボタンとして、作成
タブ1の、アイテムは、「ボタン2」
タブ1の、値は、0
out「[始め:{置換(タブ1の テキスト,改行,『|』)}]」
待機
*消す
タブ1の、0を、タブ削除
out「[{置換(タブ1の テキスト,改行,『|』)}{行数(タブ1の テキスト)}]」
ボタン1の、部品検索
out「[{それ}]」
ボタン2の、部品検索
out「[{それ}:{ボタン2の 可視}:{タブ1の 値}]」
タブ1で、「左」に、タブ位置変更
0.3秒後に、締めへ飛ぶ、タイマー設定
戻る
*締め
out「[締め]」
おわり
S
    start
    find_window
    have_window
    await_output "[始め:一|二|]"
    # (the button fills most of the first page, below the tabs; a click that
    # comes before the page is laid out is tried again)
    for _ in 1 2 3 4 5; do
        xdotool mousemove --window "$window" 120 110 click 1
        limit=20
        while [ "$(output)" = "[始め:一|二|]" ] && [ "$limit" -gt 0 ]; do
            sleep 0.1
            limit=$((limit - 1))
        done
        [ "$(output)" = "[始め:一|二|]" ] || break
    done
    finish
    expect_status 0
    expect_output "[始め:一|二|][二|1][][ボタン2:1:0][締め]"
    ;;
control_tabs)
    # A tab page's peer: pages added and removed by index, the parts on them
    # knowing their page as pages before them go, and the side of the tabs
    # moved on the live control.
    start_driver tabs
    finish 30
    expect_status 0
    expect_output "pages 一|二|三
on page 0 2
removed: pages 一|三 active 1
on page 0 1
side 0 1 2 3 0"
    ;;
edit_undo)
    # Typing undone in a single-line and a multi-line edit: a run of typed
    # characters is one step, a line break starts another; the text the
    # script set is where undoing stops.
    script <<'S'
エディタ1を、エディタとして、作成
エディタ1の、サイズは、「(10,10,210,40)」
エディタ1は、「始め」
メモ1を、メモとして、作成
メモ1の、サイズは、「(10,60,210,160)」
ボタン1を、ボタンとして、作成
ボタン1の、サイズは、「(10,200,110,230)」
ボタン1の、クリックした時は、押した
out「[用意]」
待機
*押した
エディタ1の、元に戻す実行
out「[{エディタ1}]」
エディタ1の、元に戻す実行
out「[{エディタ1}]」
X=メモ1
out「[{置換(X,改行,『|』)}]」
メモ1の、元に戻す実行
X=メモ1
out「[{置換(X,改行,『|』)}]」
メモ1の、元に戻す実行
X=メモ1
out「[{置換(X,改行,『|』)}]」
おわり
S
    start
    find_window
    have_window
    await_output "[用意]"
    xdotool mousemove --window "$window" 100 25 click 1
    sleep 0.2
    xdotool key End
    xdotool type --delay 30 abc
    xdotool mousemove --window "$window" 100 100 click 1
    sleep 0.2
    xdotool type --delay 30 ab
    xdotool key Return
    xdotool type --delay 30 cd
    sleep 0.2
    xdotool mousemove --window "$window" 50 215 click 1
    finish
    expect_status 0
    expect_output "[用意][始め][始め][ab|cd][ab][]"
    ;;
rich_wrap)
    # A rich edit's wrapping applied: the same long line takes several rows
    # in a box that wraps and one row in a box that does not (its rows of
    # ink counted on a screenshot); both read back as set.
    script <<'S'
リッチ1を、リッチエディタとして、作成
リッチ1の、サイズは、「(10,10,160,130)」
リッチ1の、折り返しは、1
リッチ1の、スクロールバーは、「縦」
リッチ1は、「aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk」
リッチ2を、リッチエディタとして、作成
リッチ2の、サイズは、「(200,10,350,130)」
リッチ2の、折り返しは、0
リッチ2の、スクロールバーは、「両方」
リッチ2は、「aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk」
out「[{リッチ1の 折り返し}{リッチ1の スクロールバー}{リッチ2の 折り返し}{リッチ2の スクロールバー}]」
待機
S
    start
    find_window
    have_window
    await_output "[1縦0両方]"
    sleep 0.5
    # rows with ink in the upper part of each box (below it a bar may show)
    inked() {
        import -window "$window" shot.png &&
            convert shot.png -crop "$1" +repage -colorspace gray -scale '1x!' -depth 8 txt:- |
            awk -F'[(,)]' 'NR > 1 && $3 + 0 < 250 { n++ } END { print n + 0 }'
    }
    wrapped=$(inked 130x90+15+14)
    single=$(inked 130x90+205+14)
    [ "$single" -gt 0 ] && [ "$wrapped" -ge $((single * 2)) ] ||
        fail "rows of ink: wrapping $wrapped, not wrapping $single"
    close_window
    finish
    expect_output "[1縦0両方]"
    ;;
source_colours)
    # The source editor colours the script: a comment in its green, a text
    # in its red and the expression inside it in purple (pixels of those
    # colours on a screenshot of the editor; ■ fills its square).
    script <<'S'
文字サイズは、28
T1を、Tエディタとして、作成
T1の、サイズは、「(10,10,400,200)」
T1は、『※ ■■■
「■{1+2}■」と、言う
もし、A=12ならば、戻る』
out「[用意]」
待機
S
    start
    find_window
    have_window
    await_output "[用意]"
    sleep 0.5
    import -window "$window" shot.png
    count() {
        convert shot.png -crop 390x190+10+10 +repage -fuzz 8% -fill black +opaque "$1" \
            -fill white -opaque "$1" -format '%[fx:round(mean*w*h)]' info:
    }
    comment=$(count 'rgb(0,128,0)')
    text=$(count 'rgb(163,21,21)')
    embedded=$(count 'rgb(128,0,160)')
    [ "$comment" -gt 300 ] || fail "comment colour on $comment pixels"
    [ "$text" -gt 300 ] || fail "text colour on $text pixels"
    [ "$embedded" -gt 30 ] || fail "embedded expression's colour on $embedded pixels"
    close_window
    finish
    ;;
caption_width)
    # A button's caption sets its width in the button's own font: a long
    # Japanese caption in a large font makes it the caption's measured
    # width (a label's, in the same font) + 10.
    script <<'S'
文字サイズは、24
ボタン1を、ボタンとして、作成
ラベル1を、ラベルとして、作成
ボタン1の、テキストは、「とても長い日本語の題名です」
ラベル1の、テキストは、「とても長い日本語の題名です」
W1=ボタン1の 幅
W2=ラベル1の 幅
もし、W1=W2+10ならば、out「[幅は測った通り]」
違えば、out「[幅{W1}、測った幅{W2}]」
おわり
S
    start
    finish
    expect_status 0
    expect_output "[幅は測った通り]"
    ;;
*)
    echo "no such case: $case"
    exit 2
    ;;
esac
if [ "$pid" != 0 ] && kill -0 "$pid" 2>/dev/null; then kill -9 "$pid"; fi
[ "$failures" -eq 0 ] && echo "ok ($case)"
[ "$failures" -eq 0 ]
