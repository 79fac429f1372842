# gnuplot script of scripts/plot_study.sh; the variables study, x, y and picture are set
# on its command line.
set datafile separator ","
set datafile missing ""
set terminal pngcairo size 800,500 font "sans,11"
set output picture
set title sprintf("%s against %s", y, x)
set xlabel x
set ylabel y
set grid
set key off
plot study using x:y with linespoints pointtype 7 pointsize 0.6 linewidth 1.5
