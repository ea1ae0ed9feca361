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
    [ -n "$window" ] || { fail "no window appeared"; kill -9 "$pid"; exit 1; }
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
    [ -n "$window" ] || { fail "no window appeared"; kill -9 "$pid"; exit 1; }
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
    [ -n "$window" ] || { fail "no window appeared"; kill -9 "$pid"; exit 1; }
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
    [ -n "$dialog" ] || { fail "no message box appeared"; kill -9 "$pid"; exit 1; }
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
    # (the window backend's module lies beside the program, as beside the runtime)
    ln -s "$(dirname "$runtime")/polante_wx.so" polante_wx.so
    ./prog -console >out.raw 2>err.txt &
    pid=$!
    find_window
    [ -n "$window" ] || { fail "no window appeared"; kill -9 "$pid"; exit 1; }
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
    [ -n "$window" ] || { fail "no window appeared"; kill -9 "$pid"; exit 1; }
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
    [ -n "$dialog" ] || { fail "no input dialog appeared"; kill -9 "$pid"; exit 1; }
    answer_dialog type abc42
    answer_dialog key Return
    await_output "[abc42]"
    expect_output "[abc42]"
    wait_dialog_gone
    find_dialog
    [ -n "$dialog" ] || { fail "no question appeared"; kill -9 "$pid"; exit 1; }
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
    [ -n "$dialog" ] || { fail "no choice dialog appeared"; kill -9 "$pid"; exit 1; }
    answer_dialog type kiwi
    answer_dialog key Return
    await_output "[kiwi]"
    wait_dialog_gone
    find_dialog
    [ -n "$dialog" ] || { fail "no list dialog appeared"; kill -9 "$pid"; exit 1; }
    answer_dialog key Home Down Return
    await_output "[kiwi][青]"
    wait_dialog_gone
    find_dialog
    [ -n "$dialog" ] || { fail "no memo appeared"; kill -9 "$pid"; exit 1; }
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
    [ -n "$window" ] || { fail "no window appeared"; kill -9 "$pid"; exit 1; }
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
    [ -n "$window" ] || { fail "no window appeared"; kill -9 "$pid"; exit 1; }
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
    [ -n "$window" ] || { fail "no window appeared"; kill -9 "$pid"; exit 1; }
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
    [ -n "$window" ] || { fail "no window appeared"; kill -9 "$pid"; exit 1; }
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
    [ -n "$window" ] || { fail "no window appeared"; kill -9 "$pid"; exit 1; }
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
*)
    echo "no such case: $case"
    exit 2
    ;;
esac
if [ "$pid" != 0 ] && kill -0 "$pid" 2>/dev/null; then kill -9 "$pid"; fi
[ "$failures" -eq 0 ] && echo "ok ($case)"
[ "$failures" -eq 0 ]
