brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
image o, i, word;
o := empty_image; i := empty_image;
paint o stroked (0,-40) join (44,0) join (0,40) join (-44,0) join closed
  using round_nib xscale_by 16 yscale_by 5 rotate_by 30;
paint i filled (-9,-45) line (9,-45) line (9,45) line (-9,45) line closed;
paint i filled (-9,60) line (9,60) line (9,78) line (-9,78) line closed;
window 0 top_left (40, 40) bottom_right (240, 200) anchor (-80, 100);
view o onto 0;
window 1 top_left (40, 240) bottom_right (240, 320) anchor (-40, 100);
view i onto 1;
word := o + (i shift_by (80, 0)) + (o shift_by (160, 0));
window 2 top_left (280, 40) bottom_right (460, 600) anchor (-100, 90);
view word onto 2;
finish
