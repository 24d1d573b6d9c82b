kel v2;
#N vpatcher 10 10 410 310;
#P newex 10 10 60 196617 tprobe a;
#N vpatcher 20 20 220 220;
#P newex 10 10 60 196617 tprobe b;
