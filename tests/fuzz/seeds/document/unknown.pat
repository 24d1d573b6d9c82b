kel v2;
#N vpatcher 10 10 410 310;
#P newex 10 10 60 196617 tprobe src;
#P newex 10 40 80 196617 nosuchclass 1 2;
#P newex 10 80 60 196617 tprobe dst;
#P connect 1 2 0 0;
#P connect 2 0 1 3;
#P pop;
