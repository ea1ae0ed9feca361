proc walk {path depth} {
  if {$depth == 0} {
    if {[string first "右左右" $path] >= 0} {
      return 1
    }
    return 0
  }
  incr depth -1
  return [expr {[walk "${path}左" $depth] + [walk "${path}右" $depth]}]
}

puts [walk "" 19]
