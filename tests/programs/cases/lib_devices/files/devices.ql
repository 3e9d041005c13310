% The named devices and the lengths they give; a device of our own, and one redefined.
use_device("lowres");
peek device, dpi, pt, inch, mm, cm, px;
peek px_per_pt_x, px_per_pt_y, proof_level, grid_fit;
use_device("proof");
peek device, dpi, proof_level, grid_fit;
use_device("screen");
peek dpi, proof_level, grid_fit;
use_device("highres");
peek dpi, proof_level, grid_fit;
add_device("unit", 72.27, 2, 0);
use_device("unit");
peek pt, inch, proof_level, grid_fit;
add_device("unit", 144.54, 0, 1);
use_device("unit");
peek pt, proof_level, grid_fit;
% A device is in use already: default_device keeps it. With none, it takes its own.
default_device("screen");
peek device;
device := "";
default_device("screen");
peek device, dpi;
finish
