/* Two small translation units for a static library with long member names. */
int rectangle_area(int width, int height) { return width * height; }

static int square(int x) { return x * x; }

int square_area(int side) { return square(side); }
