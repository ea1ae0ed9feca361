proc greeting {name title} {
  return "$name$title、こんにちは"
}

proc main {} {
  set total 0
  for {set i 1} {$i <= 200000} {incr i} {
    set text [greeting "利用者[expr {$i % 100}]" "さん"]
    incr total [string length $text]
  }
  puts "$total $text"
}
main
