# gnuplot script of scripts/fit_example.sh; measured, fitted, residuals and picture are set
# on its command line.
set datafile separator ","
set terminal pngcairo size 800,640 font "sans,11"
set output picture
set multiplot layout 2,1 margins 0.12,0.95,0.09,0.93 spacing 0,0.12
set title "Measured curve and fitted cell"
set ylabel "current, generator's way [mA]"
set grid
set key bottom left
set xrange [-0.22:0.62]
plot fitted using 1:2 with lines linewidth 2 linecolor rgb "#d62728" title "fitted cell", \
     measured using 1:2 every ::1 with points pointtype 7 pointsize 0.9 linecolor rgb "#1f77b4" title "measured"
set title "Residuals: measured minus fitted"
set xlabel "voltage [V]"
set ylabel "residual [µA]"
set key off
plot 0 with lines linecolor rgb "#888888", \
     residuals using 1:3 with impulses linewidth 2 linecolor rgb "#1f77b4", \
     residuals using 1:3 with points pointtype 7 pointsize 0.7 linecolor rgb "#1f77b4"
unset multiplot
