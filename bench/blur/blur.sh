# The same blur by ImageMagick: a 1920x1080 picture with a rectangle, blurred
# with radius 10, the result thrown away (as the script keeps it in memory).
convert -size 1920x1080 xc:black -fill '#00FF00' -stroke white -draw 'rectangle 100,100 899,699' \
  -blur 10x5 -format '%wx%h\n' info:
