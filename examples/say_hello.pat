kel v2;
#N vpatcher 40 40 340 240;
#P message 20 120 60 196617 \; kel quit;
#P newex 20 60 160 196617 say hello from an external;
#P connect 0 0 1 0;
#P pop;
