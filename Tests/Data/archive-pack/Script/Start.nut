print("packed at build time\n");
