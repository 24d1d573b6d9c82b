kel v2;
#N vpatcher 40 40 340 200;
#P message 20 90 100 196617 \; kel quit;
#P newex 20 40 220 196617 say Hello from Kel! This patch now quits.;
#P connect 0 0 1 0;
#P pop;
