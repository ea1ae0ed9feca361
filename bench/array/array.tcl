proc main {} {
  set text ""
  for {set i 1} {$i <= 1000000} {incr i} {
    append text $i "\r\n"
  }
  set s 0
  foreach line [split [string trimright $text "\r\n"] "\n"] {
    incr s [string trimright $line "\r"]
  }
  puts $s
}
main
