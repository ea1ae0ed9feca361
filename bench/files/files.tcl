proc main {} {
  set b "0123456789abcdef"
  for {set i 0} {$i < 16} {incr i} { set b $b$b }
  set b $b$b
  set b $b$b
  set c $b$b
  set c $c$c
  set c $c$c
  set d $c$c
  set s $d$c$b
  set f [open big.tmp wb]
  puts -nonewline $f $s
  close $f
  set f [open big.tmp rb]
  set t [read $f]
  close $f
  puts [string length $t]
  file delete big.tmp
}
main
