proc main {} {
  set base "ぽらんては日本語で書くスクリプト言語です。表計算やファイル処理、ウィンドウを使った道具も作れます。"
  set t [string repeat $base 8]
  set n 0
  for {set i 0} {$i < 10000} {incr i} {
    set u [string map {スクリプト プログラム} $t]
    incr n [expr {[string length $u] + [string first 道具 $u] + 1}]
  }
  puts $n
}
main
