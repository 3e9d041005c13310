brackets ( );
vector z[]; number u, v, w;
z1 + z2 = (4, 6); z1 - z2 = (2, 2);
u = 1/3 v; v + w = 5; w = 2u;
peek z1, z2, u, v, w;
peek_deps;
transform T; T = identity shift_by (1, 2) scale_by 3;
peek T, x_of T, xx_of T, (1, 1) map_by T;
peek is_known u, is_unknown t, 4095.99999, 1/0, 32767 * 32767;
a = a + 1;
finish
