#!/bin/sh
# Turns a recorded pen session (lines of: time_s x y pressure, about 125 events a
# second) into a scripted session at 60 frames a second: an event at time t
# belongs to frame floor(t * 60); pressure above 0 holds the left button down.
#
#   bench/pen_session_to_script.sh painting30sec.dat > pen30.txt
exec awk '
  BEGIN { down = 0; print "# pen session converted at 60 frames a second" }
  NF >= 4 {
    f = int($1 * 60)
    printf "%d move %.2f %.2f\n", f, $2, $3
    printf "%d pen %.4f 0 0\n", f, $4
    if ($4 > 0 && !down) { printf "%d down left\n", f; down = 1 }
    else if ($4 <= 0 && down) { printf "%d up left\n", f; down = 0 }
  }
  END { if (down) printf "%d up left\n", f + 1 }
' "$@"
