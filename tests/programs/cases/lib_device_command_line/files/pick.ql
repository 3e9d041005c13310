% The device named on the command line wins over the one the source asks for.
default_device("screen");
peek device, dpi, proof_level;
finish
