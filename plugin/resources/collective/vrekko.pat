kel v2;
#N vpatcher 20 20 320 200;
#P newex 20 20 60 196617 loadbang;
#P newex 20 80 80 196617 print vrekko;
#P connect 1 0 0 0;
#P pop;
