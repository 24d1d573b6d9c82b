kel v2;
#N vpatcher 10 10 410 310;
#P newex 10 10 60 196617 tprobe first 1 1;
#P newex 10 40 60 196617 tprobe second 1 1;
#P hidden newex 10 80 60 196617 tprobe third 1 1;
#P connect 2 0 0 0;
#P hidden connect 1 0 2 1;
#P connect 9 0 0 0;
#P pop;
