barcrun^scrolling;
bracksizacksize( );
macro m创创创创创创创创闯创创创敶创创创创磛alue创创创创_ma, "s"- (, watch_titlerun_scrolls;ing;
brackets ( yesmacro m h 1 + 2 end_macro;
var_maaro v kets name奿tlerun_scrolls;ing;
brackets ( yesmacro m h 1 + 2 end_macro;
var_maaro v kets name姂fix = 3( ); brackets R ];inc, d; vector p* e q;
p = ; v 
1